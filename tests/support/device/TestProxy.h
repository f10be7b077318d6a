#pragma once

#include "support/device/LoopbackListener.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

namespace cfgvault::test {

// A small HTTP proxy on 127.0.0.1 and an ephemeral port, as an office network
// puts between the administrator and the appliances: a CONNECT opens a tunnel
// (HTTPS, whose TLS then runs end to end), a request with an absolute URI is
// passed on to its server. It records what it was asked for, and takes only
// loopback destinations, so a test can never reach beyond this machine.
class TestProxy {
public:
    // One request the proxy received.
    struct Request {
        QByteArray method;             // "CONNECT", "POST"…
        QByteArray target;             // "127.0.0.1:4431", "http://127.0.0.1:8080/reboot.php"
        QByteArray proxyAuthorization; // the header's value, empty when absent
    };

    TestProxy();
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    quint16 port() const { return m_listener.port(); }
    // "http://127.0.0.1:port", with "user:password@" when given.
    QString url(const QString& userInfo = {}) const;

    QList<Request> requests() const;
    void clearRequests();

private:
    void handle(int client, int stopped);

    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    // Last, so that it starts once everything above is in place.
    LoopbackListener m_listener;
};

} // namespace cfgvault::test
