#pragma once

#include <QString>
#include <QtGlobal>

namespace cfgvault::test {

// A loopback port that refuses every connection: a socket bound to it and never
// listening, held for the object's life so that nobody else takes the port.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as a Host cell holds it.
    QString hostPort() const;

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace cfgvault::test
