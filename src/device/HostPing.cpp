#include "device/HostPing.h"

#include "platform/HostNameLookup.h"
#include "platform/IcmpSocket.h"

#include <QByteArray>
#include <QCoreApplication>

#include <atomic>

namespace cfgvault {

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint8 IcmpEchoReply = 0;
constexpr quint8 IcmpEchoRequest = 8;
constexpr quint8 Icmpv6EchoRequest = 128;
constexpr quint8 Icmpv6EchoReply = 129;
constexpr int IcmpHeaderSize = 8;

const QString CallError = QStringLiteral("Error in call to ");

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

// ICMPv6's checksum covers the addresses too; the system fills it in.
QByteArray echoRequest(IpAddress::Family family, quint16 identifier, quint16 sequence,
                       QByteArrayView data) {
    const bool v6 = family == IpAddress::Family::V6;
    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(v6 ? Icmpv6EchoRequest : IcmpEchoRequest);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xff);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xff);
    packet.append(data.data(), data.size());
    if (v6)
        return packet;
    const quint16 checksum = internetChecksum(packet);
    packet[2] = char(checksum >> 8);
    packet[3] = char(checksum & 0xff);
    return packet;
}

quint16 readBigEndian16(const char* bytes) {
    return quint16(quint8(bytes[0]) << 8 | quint8(bytes[1]));
}

// An ICMP socket opened for one ping and closed with the object.
class IcmpSocketTransport final : public EchoTransport {
public:
    explicit IcmpSocketTransport(IcmpSocketKind kind) : m_kind(kind) {}

    bool open(IpAddress::Family family, QString& reason) override {
        QString error;
        m_raw = false;
        m_family = family;
        bool opened = m_kind != IcmpSocketKind::Raw &&
                      m_socket.open(IcmpSocket::Kind::Datagram, family, error);
        if (!opened && m_kind != IcmpSocketKind::Datagram) {
            m_raw = true;
            opened = m_socket.open(IcmpSocket::Kind::Raw, family, error);
        }
        if (!opened)
            reason = QStringLiteral("ICMP socket: ") + error;
        return opened;
    }

    std::optional<EchoReply> echo(const IpAddress& target, QByteArrayView data,
                                  std::chrono::milliseconds timeout) override {
        if (!m_socket.isOpen() || target.family != m_family)
            return std::nullopt;
        // A datagram socket's identifier is its port, set by the system, which also hands it
        // only the replies that carry it; a raw socket sees every ICMP message of the host.
        const quint16 identifier = m_raw ? quint16(QCoreApplication::applicationPid()) : 0;
        const quint16 sequence = nextSequence();
        if (!m_socket.send(target, echoRequest(m_family, identifier, sequence, data)))
            return std::nullopt;
        const Clock::time_point sentAt = Clock::now();
        return awaitReply(identifier, sequence, sentAt, sentAt + timeout);
    }

private:
    static quint16 nextSequence() {
        static std::atomic<quint16> counter{0};
        return ++counter;
    }

    // Waits for the matching reply until the deadline, skipping everything else that
    // arrives meanwhile (on loopback a raw socket first sees the request itself).
    std::optional<EchoReply> awaitReply(quint16 identifier, quint16 sequence,
                                        Clock::time_point sentAt, Clock::time_point deadline) {
        while (const std::optional<IcmpSocket::Datagram> datagram = m_socket.receive(deadline)) {
            if (matches(datagram->bytes, identifier, sequence)) {
                const auto elapsed = Clock::now() - sentAt;
                return EchoReply{
                    datagram->source,
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()};
            }
        }
        return std::nullopt;
    }

    bool matches(QByteArrayView packet, quint16 identifier, quint16 sequence) const {
        const bool v6 = m_family == IpAddress::Family::V6;
        if (m_raw && !v6) { // a raw IPv4 socket hands over the IP header too
            if (packet.isEmpty())
                return false;
            const qsizetype headerSize = qsizetype(quint8(packet[0]) & 0x0f) * 4;
            if (packet.size() < headerSize)
                return false;
            packet = packet.sliced(headerSize);
        }
        const quint8 reply = v6 ? Icmpv6EchoReply : IcmpEchoReply;
        if (packet.size() < IcmpHeaderSize || quint8(packet[0]) != reply)
            return false;
        if (m_raw && readBigEndian16(packet.data() + 4) != identifier)
            return false;
        return readBigEndian16(packet.data() + 6) == sequence;
    }

    IcmpSocketKind m_kind;
    IcmpSocket m_socket;
    IpAddress::Family m_family = IpAddress::Family::V4;
    bool m_raw = false;
};

struct ResolvedHost {
    QString officialName;
    IpAddress address;
};

// Names under the reserved top-level domain "invalid" never resolve (RFC 6761); they are
// answered here so that no query for them leaves the machine.
bool isReservedInvalidName(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"));
}

// The first address of the name and its official name. A numeric address is its own
// official name and needs no lookup.
std::optional<ResolvedHost> resolve(const QString& host, QString& reason) {
    const QByteArray name = host.toUtf8();
    if (name.contains('\0') || isReservedInvalidName(host)) {
        reason = HostNameLookup::unknownNameReason();
        return std::nullopt;
    }
    const std::optional<HostNameLookup::ResolvedHost> found =
        HostNameLookup::firstAddress(name, reason);
    if (!found)
        return std::nullopt;
    return ResolvedHost{found->canonicalName.value_or(host), found->address};
}

} // namespace

std::unique_ptr<EchoTransport> makeIcmpEchoTransport(IcmpSocketKind kind) {
    return std::make_unique<IcmpSocketTransport>(kind);
}

std::optional<QString> pingHost(const QString& host) {
    if (host.isEmpty())
        return std::nullopt;
    const std::unique_ptr<EchoTransport> transport = makeIcmpEchoTransport();
    return pingHost(host, *transport);
}

std::optional<QString> pingHost(const QString& host, EchoTransport& transport,
                                std::chrono::milliseconds timeout) {
    if (host.isEmpty())
        return std::nullopt;
    QString reason;
    // The socket's family is the address's, so the name is looked up first.
    const std::optional<ResolvedHost> resolved = resolve(host, reason);
    if (!resolved)
        return CallError + host + QStringLiteral(": ") + reason;
    if (!transport.open(resolved->address.family, reason))
        return CallError + reason;
    const QByteArray data(PingDataSize, '\0');
    const std::optional<EchoReply> reply = transport.echo(resolved->address, data, timeout);
    if (!reply)
        return CallError + resolved->officialName + QStringLiteral(" [") +
               resolved->address.text() + QLatin1Char(']');
    return QStringLiteral("Reply from:  ") + host + QStringLiteral("  [") + reply->source.text() +
           QStringLiteral("]  with  time = ") + QString::number(reply->roundTripMs) +
           QStringLiteral(" ms");
}

} // namespace cfgvault
