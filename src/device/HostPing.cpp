#include "device/HostPing.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault {

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint8 IcmpEchoReply = 0;
constexpr quint8 IcmpEchoRequest = 8;
constexpr int IcmpHeaderSize = 8;

const QString CallError = QStringLiteral("Error in call to ");

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString dottedAddress(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

// The Internet checksum over the ICMP message.
quint16 internetChecksum(const QByteArray& bytes) {
    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(quint8(bytes[i]) << 8 | quint8(bytes[i + 1]));
    if (bytes.size() % 2)
        sum += quint32(quint8(bytes.back()) << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

QByteArray echoRequest(quint16 identifier, quint16 sequence, QByteArrayView data) {
    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(IcmpEchoRequest);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xff);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xff);
    packet.append(data.data(), data.size());
    const quint16 checksum = internetChecksum(packet);
    packet[2] = char(checksum >> 8);
    packet[3] = char(checksum & 0xff);
    return packet;
}

quint16 readBigEndian16(const unsigned char* bytes) {
    return quint16(bytes[0] << 8 | bytes[1]);
}

// An ICMP socket opened for one ping and closed with the object.
class IcmpSocketTransport final : public EchoTransport {
public:
    explicit IcmpSocketTransport(IcmpSocketKind kind) : m_kind(kind) {}
    ~IcmpSocketTransport() override { close(); }
    IcmpSocketTransport(const IcmpSocketTransport&) = delete;
    IcmpSocketTransport& operator=(const IcmpSocketTransport&) = delete;

    bool open(QString& reason) override {
        close();
        int error = 0;
        if (m_kind != IcmpSocketKind::Raw) {
            m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            error = errno;
            m_raw = false;
        }
        if (m_fd < 0 && m_kind != IcmpSocketKind::Datagram) {
            m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            error = errno;
            m_raw = true;
        }
        if (m_fd < 0)
            reason = QStringLiteral("ICMP socket: ") + systemReason(error);
        return m_fd >= 0;
    }

    std::optional<EchoReply> echo(quint32 target, QByteArrayView data,
                                  std::chrono::milliseconds timeout) override {
        if (m_fd < 0)
            return std::nullopt;
        // A datagram socket's identifier is its port, set by the system, which also hands it
        // only the replies that carry it; a raw socket sees every ICMP message of the host.
        const quint16 identifier = m_raw ? quint16(::getpid()) : 0;
        const quint16 sequence = nextSequence();
        if (!send(target, echoRequest(identifier, sequence, data)))
            return std::nullopt;
        const Clock::time_point sentAt = Clock::now();
        return awaitReply(identifier, sequence, sentAt, sentAt + timeout);
    }

private:
    static quint16 nextSequence() {
        static std::atomic<quint16> counter{0};
        return ++counter;
    }

    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(quint32 target, const QByteArray& packet) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(target);
        ssize_t sent;
        do {
            sent = ::sendto(m_fd, packet.constData(), size_t(packet.size()), 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
        } while (sent < 0 && errno == EINTR);
        return sent == packet.size();
    }

    // Waits for the matching reply until the deadline, skipping everything else that
    // arrives meanwhile (on loopback a raw socket first sees the request itself).
    std::optional<EchoReply> awaitReply(quint16 identifier, quint16 sequence,
                                        Clock::time_point sentAt,
                                        Clock::time_point deadline) const {
        for (;;) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return std::nullopt;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec wait{time_t(seconds.count()),
                                long(std::chrono::nanoseconds(left - seconds).count())};
            pollfd readable{m_fd, POLLIN, 0};
            const int ready = ::ppoll(&readable, 1, &wait, nullptr);
            if (ready < 0 && errno != EINTR)
                return std::nullopt;
            if (ready <= 0)
                continue;
            unsigned char buffer[4096];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return std::nullopt; // an error the system reported for the echo
            }
            if (matches(buffer, size_t(n), identifier, sequence)) {
                const auto elapsed = Clock::now() - sentAt;
                return EchoReply{
                    ntohl(from.sin_addr.s_addr),
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()};
            }
        }
    }

    bool matches(const unsigned char* packet, size_t size, quint16 identifier,
                 quint16 sequence) const {
        if (m_raw) { // a raw socket hands over the IP header too
            if (size < 1)
                return false;
            const size_t headerSize = size_t(packet[0] & 0x0f) * 4;
            if (size < headerSize)
                return false;
            packet += headerSize;
            size -= headerSize;
        }
        if (size < size_t(IcmpHeaderSize) || packet[0] != IcmpEchoReply)
            return false;
        if (m_raw && readBigEndian16(packet + 4) != identifier)
            return false;
        return readBigEndian16(packet + 6) == sequence;
    }

    IcmpSocketKind m_kind;
    int m_fd = -1;
    bool m_raw = false;
};

struct ResolvedHost {
    QString officialName;
    quint32 address = 0; // host byte order
};

// Names under the reserved top-level domain "invalid" never resolve (RFC 6761); they are
// answered here so that no query for them leaves the machine.
bool isReservedInvalidName(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"));
}

QString lookupReason(int status) {
    return status == EAI_SYSTEM ? systemReason(errno)
                                : QString::fromLocal8Bit(gai_strerror(status));
}

// The first IPv4 address of the name and its official name. A dotted address is its own
// official name and needs no lookup.
std::optional<ResolvedHost> resolveIPv4(const QString& host, QString& reason) {
    const QByteArray name = host.toUtf8();
    if (name.contains('\0') || isReservedInvalidName(host)) {
        reason = lookupReason(EAI_NONAME);
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    const bool numeric = status == 0;
    if (!numeric) {
        hints.ai_flags = AI_CANONNAME;
        status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    }
    if (status != 0 || found == nullptr) {
        reason = lookupReason(status != 0 ? status : EAI_NONAME);
        return std::nullopt;
    }
    ResolvedHost resolved;
    resolved.address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    resolved.officialName =
        !numeric && found->ai_canonname ? QString::fromUtf8(found->ai_canonname) : host;
    ::freeaddrinfo(found);
    return resolved;
}

} // namespace

std::unique_ptr<EchoTransport> MakeIcmpEchoTransport(IcmpSocketKind kind) {
    return std::make_unique<IcmpSocketTransport>(kind);
}

std::optional<QString> PingHost(const QString& host) {
    if (host.isEmpty())
        return std::nullopt;
    const std::unique_ptr<EchoTransport> transport = MakeIcmpEchoTransport();
    return PingHost(host, *transport);
}

std::optional<QString> PingHost(const QString& host, EchoTransport& transport,
                                std::chrono::milliseconds timeout) {
    if (host.isEmpty())
        return std::nullopt;
    QString reason;
    if (!transport.open(reason))
        return CallError + reason;
    const std::optional<ResolvedHost> resolved = resolveIPv4(host, reason);
    if (!resolved)
        return CallError + host + QStringLiteral(": ") + reason;
    const QByteArray data(PingDataSize, '\0');
    const std::optional<EchoReply> reply = transport.echo(resolved->address, data, timeout);
    if (!reply)
        return CallError + resolved->officialName + QStringLiteral(" [") +
               dottedAddress(resolved->address) + QLatin1Char(']');
    return QStringLiteral("Reply from:  ") + host + QStringLiteral("  [") +
           dottedAddress(reply->source) + QStringLiteral("]  with  time = ") +
           QString::number(reply->roundTripMs) + QStringLiteral(" ms");
}

} // namespace cfgvault
