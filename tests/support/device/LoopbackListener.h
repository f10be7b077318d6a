#pragma once

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace cfgvault::test {

// A listening socket on a loopback address and an ephemeral port, for the
// test servers: each connection is handled on a thread of its own, as a real
// server answers several clients at once. Stopping wakes every wait of those
// threads and returns once the last of them has ended.
class LoopbackListener {
public:
    // Gets the connection's socket, which it then owns, and a descriptor that
    // becomes readable when the listener stops: every wait of the handler
    // watches it too.
    using Handler = std::function<void(int socket, int stopped)>;

    // Listens on `address` ("127.0.0.1", "::1") and starts serving at once.
    LoopbackListener(const QByteArray& address, Handler handler);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    quint16 port() const { return m_port; }
    // Ends serving; the owner calls it before it takes away what the handler
    // uses. Calling it again does nothing.
    void stop();

private:
    void serve();

    Handler m_handler;
    int m_socket = -1;
    int m_wake[2] = {-1, -1}; // written once to stop every wait
    quint16 m_port = 0;
    std::thread m_thread;

    std::mutex m_mutex;
    int m_activeConnections = 0; // guarded by m_mutex
    std::condition_variable m_connectionEnded;
};

} // namespace cfgvault::test
