#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace cfgvault {

// An IPv4 ICMP socket, open from open() until it is destroyed or opened again.
// A datagram socket needs no privilege where the system lets the user's group
// ping; the system sets the identifier of its echo requests and hands it only
// the replies to them. A raw socket needs the privilege and receives every
// ICMP message of the host, each with its IP header in front.
class IcmpSocket {
public:
    enum class Kind { Datagram, Raw };

    // A message that arrived and the IPv4 address (host byte order) it came from.
    struct Datagram {
        QByteArray bytes;
        quint32 source = 0;
    };

    IcmpSocket() = default;
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Opens a socket of the kind; false, with the system's reason, when the
    // system refuses it.
    bool open(Kind kind, QString& reason);
    bool isOpen() const { return m_fd >= 0; }

    // Sends one ICMP message to the IPv4 address (host byte order); whether all
    // of it went out.
    bool send(quint32 target, QByteArrayView message);

    // The next message that arrives before the deadline; nothing when none came
    // in time or the system reported an error for the socket (an unreachable
    // host, for one).
    std::optional<Datagram> receive(std::chrono::steady_clock::time_point deadline);

private:
    void close();

    int m_fd = -1;
};

} // namespace cfgvault
