#include "platform/IcmpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket has something to read or the deadline passes; false
// when the wait itself failed.
bool waitReadable(int fd, Clock::duration left, bool& readable) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{time_t(seconds.count()),
                        long(std::chrono::nanoseconds(left - seconds).count())};
    pollfd socket{fd, POLLIN, 0};
    const int ready = ::ppoll(&socket, 1, &wait, nullptr);
    readable = ready > 0;
    return ready >= 0 || errno == EINTR;
}

} // namespace

IcmpSocket::~IcmpSocket() {
    close();
}

void IcmpSocket::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool IcmpSocket::open(Kind kind, QString& reason) {
    close();
    const int type = kind == Kind::Raw ? SOCK_RAW : SOCK_DGRAM;
    m_fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return m_fd >= 0;
}

bool IcmpSocket::send(quint32 target, QByteArrayView message) {
    if (m_fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);
    ssize_t sent;
    do {
        sent = ::sendto(m_fd, message.data(), size_t(message.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent == message.size();
}

std::optional<IcmpSocket::Datagram> IcmpSocket::receive(Clock::time_point deadline) {
    if (m_fd < 0)
        return std::nullopt;
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return std::nullopt;
        bool readable = false;
        if (!waitReadable(m_fd, left, readable))
            return std::nullopt;
        if (!readable)
            continue;
        QByteArray buffer(4096, Qt::Uninitialized);
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return std::nullopt;
        }
        buffer.truncate(n);
        return Datagram{buffer, ntohl(from.sin_addr.s_addr)};
    }
}

} // namespace cfgvault
