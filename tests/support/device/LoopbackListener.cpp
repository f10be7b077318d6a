/*
 * Accepts connections on one thread and hands each to a detached thread that runs the handler. A
 * pipe links them for shutdown: stop writes one byte that nobody reads, so the read end stays
 * readable and wakes the accept loop and every handler wait watching it. Detached threads cannot
 * be joined, so a counter under m_mutex tells stop when the last has ended.
 */
#include "support/device/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault::test {

LoopbackListener::LoopbackListener(const QByteArray& address, Handler handler)
    : m_handler(std::move(handler)) {
    const bool v6 = address.contains(':');
    // Close-on-exec keeps child processes started by a test from inheriting the socket and holding
    // the port open.
    m_socket = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.constData(), &a->sin6_addr);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, address.constData(), &a->sin_addr);
        length = sizeof *a;
    }
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    if (m_socket < 0 || ::bind(m_socket, any, length) != 0 || ::listen(m_socket, 64) != 0 ||
        ::getsockname(m_socket, any, &length) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // errno is saved before close can change it. A throwing constructor runs no destructor, so
        // the socket is closed here; the pipe comes last in the chain and has nothing to close
        // when a step fails.
        const int error = errno;
        if (m_socket >= 0)
            ::close(m_socket);
        throw std::runtime_error(std::string("cannot listen on ") + address.constData() + ": " +
                                 std::strerror(error));
    }
    // The port was left at 0 for bind, so the system picked one and getsockname filled it in.
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    m_thread = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener() {
    stop();
    ::close(m_socket);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LoopbackListener::stop() {
    if (!m_thread.joinable())
        return;
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
    // Joining first ensures that no further connection can be counted, so zero is final once the
    // wait below sees it.
    m_thread.join();
    std::unique_lock lock(m_mutex);
    m_connectionEnded.wait(lock, [this] { return m_activeConnections == 0; });
}

void LoopbackListener::serve() {
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int socket = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            // Counted before the thread starts; otherwise stop could see zero while a handler is
            // about to run.
            std::lock_guard lock(m_mutex);
            ++m_activeConnections;
        }
        std::thread([this, socket] {
            m_handler(socket, m_wake[0]);
            std::lock_guard lock(m_mutex);
            --m_activeConnections;
            // Notifying under the lock keeps stop from returning, and the condition variable from
            // being destroyed, before this call is done.
            m_connectionEnded.notify_all();
        }).detach();
    }
}

} // namespace cfgvault::test
