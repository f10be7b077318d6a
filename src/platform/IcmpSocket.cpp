/*
 * Exchanges ICMP messages over a Linux socket, translating between the program's address type and
 * the system's socket structures. open() has to succeed before send() or receive() does anything,
 * and it fixes the address family that send() accepts. receive() alternates between waiting and
 * reading without blocking, measuring the time left anew in each round so that interruptions do
 * not extend the deadline.
 */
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
    // The nanosecond part must stay below one second, so the time is split: 1.5 s becomes 1 s and
    // 500'000'000 ns.
    const timespec wait{time_t(seconds.count()),
                        long(std::chrono::nanoseconds(left - seconds).count())};
    pollfd socket{fd, POLLIN, 0};
    const int ready = ::ppoll(&socket, 1, &wait, nullptr);
    readable = ready > 0;
    // An interrupted wait counts as "nothing yet" rather than a failure, so receive() goes round
    // again with the time that is left.
    return ready >= 0 || errno == EINTR;
}

IpAddress addressOf(const sockaddr_storage& from) {
    IpAddress address;
    if (from.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
        address.family = IpAddress::Family::V6;
        std::memcpy(address.bytes.data(), &v6->sin6_addr, sizeof v6->sin6_addr);
        address.scope = v6->sin6_scope_id;
    } else if (from.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
        // Both sides hold network byte order, so the bytes are copied unswapped.
        std::memcpy(address.bytes.data(), &v4->sin_addr, sizeof v4->sin_addr);
    }
    return address;
}

} // namespace

IcmpSocket::~IcmpSocket() {
    close();
}

void IcmpSocket::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor makes a second close() harmless, as when the destructor follows a
    // failed open().
    m_fd = -1;
}

bool IcmpSocket::open(Kind kind, IpAddress::Family family, QString& reason) {
    close();
    m_family = family;
    const int type = kind == Kind::Raw ? SOCK_RAW : SOCK_DGRAM;
    const bool v6 = family == IpAddress::Family::V6;
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
    m_fd =
        ::socket(v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, v6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP);
    if (m_fd < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return m_fd >= 0;
}

bool IcmpSocket::send(const IpAddress& target, QByteArrayView message) {
    if (m_fd < 0 || target.family != m_family)
        return false;
    // Zeroing the storage leaves the fields not set below, such as port and flow information, at
    // 0.
    sockaddr_storage to{};
    socklen_t toSize = 0;
    if (target.family == IpAddress::Family::V6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, target.bytes.data(), sizeof v6->sin6_addr);
        v6->sin6_scope_id = target.scope;
        toSize = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, target.bytes.data(), sizeof v4->sin_addr);
        toSize = sizeof *v4;
    }
    ssize_t sent;
    // A signal can interrupt the call before anything is sent, so only that error is retried.
    do {
        sent = ::sendto(m_fd, message.data(), size_t(message.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to), toSize);
    } while (sent < 0 && errno == EINTR);
    return sent == message.size();
}

std::optional<IcmpSocket::Datagram> IcmpSocket::receive(Clock::time_point deadline) {
    if (m_fd < 0)
        return std::nullopt;
    for (;;) {
        const auto left = deadline - Clock::now();
        // Checked before each wait, because ppoll rejects a negative timeout.
        if (left <= Clock::duration::zero())
            return std::nullopt;
        bool readable = false;
        if (!waitReadable(m_fd, left, readable))
            return std::nullopt;
        if (!readable)
            continue;
        // A datagram longer than 4096 bytes is cut to that size, the rest being discarded by the
        // system.
        QByteArray buffer(4096, Qt::Uninitialized);
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        // Readiness is no promise that a message is still there, so the read must not block;
        // otherwise it could wait past the deadline.
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return std::nullopt;
        }
        // Drops the uninitialised tail beyond the bytes received.
        buffer.truncate(n);
        return Datagram{buffer, addressOf(from)};
    }
}

} // namespace cfgvault
