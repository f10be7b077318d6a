#pragma once

#include "support/device/DeviceReply.h"
#include "support/device/LoopbackListener.h"
#include "support/device/RecordedRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cfgvault::test {

// A stand-in for an appliance's web interface on a loopback address and an
// ephemeral port: records every request byte for byte and answers by script.
// Every connection is served on a thread of its own.
//
// The answer to a request comes from the handler when one is set (modes that
// look at the request, such as a form token check), else from the queue of
// scripted replies, else from the default reply (a small configuration).
class DeviceServer {
public:
    enum class Transport {
        Http,        // plain HTTP
        Https,       // TLS, any version the server's OpenSSL offers
        LegacyTls10, // TLS 1.0 only, with the RSA-kex CBC ciphers of old appliances
    };
    using Handler = std::function<DeviceReply(const RecordedRequest&)>;

    explicit DeviceServer(Transport transport = Transport::Http,
                          const QByteArray& address = "127.0.0.1");
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    quint16 port() const { return m_listener->port(); }
    // The Host cell that reaches this server: "127.0.0.1:port" or "[::1]:port".
    QString hostPort() const;

    void enqueue(const DeviceReply& reply);
    void setDefaultReply(const DeviceReply& reply);
    void setHandler(Handler handler);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    // Whether any request since the last clearRequests carried credentials.
    bool sawAuthorization() const;

    // TLS: serves `certificate` with its `key` from the next connection on, on
    // the same port, as the device restarted with a new key would.
    void useCertificate(EVP_PKEY* key, X509* certificate);
    // TLS: the pin of the key served now ("sha256//…").
    QString pin() const;

private:
    class Connection;

    void handle(int socket, int stopped);
    DeviceReply replyTo(const RecordedRequest& request);
    void answer(Connection& connection, const DeviceReply& reply);

    Transport m_transport;
    QByteArray m_address;
    SSL_CTX* m_tls = nullptr; // guarded by m_mutex once serving

    mutable std::mutex m_mutex;
    std::deque<DeviceReply> m_queue;
    DeviceReply m_default = DeviceReply::ok();
    Handler m_handler;
    QList<RecordedRequest> m_requests;

    // Last, so that it starts once everything above is in place.
    std::optional<LoopbackListener> m_listener;
};

} // namespace cfgvault::test
