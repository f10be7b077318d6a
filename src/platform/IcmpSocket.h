#pragma once

#include "platform/IpAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace cfgvault {

// An ICMP socket, over IPv6 an ICMPv6 one, open from open() until it is
// destroyed or opened again. A datagram socket needs no privilege where the
// system lets the user's group ping (net.ipv4.ping_group_range, for both
// families); the system sets the identifier of its echo requests and hands it
// only the replies to them. A raw socket needs the privilege and receives every
// ICMP message of its family, over IPv4 each with its IP header in front. Over
// IPv6 the system computes the checksum, which covers the addresses.
class IcmpSocket {
public:
    enum class Kind { Datagram, Raw };

    // A message that arrived and the address it came from.
    struct Datagram {
        QByteArray bytes;
        IpAddress source;
    };

    IcmpSocket() = default;
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Opens a socket of the kind for the family; false, with the system's
    // reason, when the system refuses it.
    bool open(Kind kind, IpAddress::Family family, QString& reason);
    bool isOpen() const { return m_fd >= 0; }

    // Sends one ICMP message to an address of the socket's family; whether all
    // of it went out.
    bool send(const IpAddress& target, QByteArrayView message);

    // The next message that arrives before the deadline; nothing when none came
    // in time or the system reported an error for the socket (an unreachable
    // host, for one).
    std::optional<Datagram> receive(std::chrono::steady_clock::time_point deadline);

private:
    void close();

    int m_fd = -1;
    IpAddress::Family m_family = IpAddress::Family::V4;
    // Windows: the echo request send() was given, sent by the next receive().
    IpAddress m_pendingTarget;
    QByteArray m_pendingRequest;
};

} // namespace cfgvault
