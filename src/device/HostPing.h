#pragma once

#include "platform/IpAddress.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

namespace cfgvault {

// How long the host editor waits for the echo reply.
inline constexpr std::chrono::milliseconds PingTimeout{5000};

// The echoed data: 32 zero bytes.
inline constexpr int PingDataSize = 32;

// What the ping needs of a reply: who answered and after how long.
struct EchoReply {
    IpAddress source;       // the replying host
    qint64 roundTripMs = 0; // whole milliseconds from sending the request to the reply
};

// One ICMP echo exchange. The real one is an ICMP socket; tests put in others.
class EchoTransport {
public:
    virtual ~EchoTransport() = default;
    // Opens what echoes to the family go through; false with `reason` set when the system
    // refuses.
    virtual bool open(IpAddress::Family family, QString& reason) = 0;
    // Sends one echo request carrying `data` to `target` and waits at most `timeout` for its
    // reply; nothing when no reply came or the request could not be sent.
    virtual std::optional<EchoReply> echo(const IpAddress& target, QByteArrayView data,
                                          std::chrono::milliseconds timeout) = 0;
};

// Which ICMP socket the real transport uses.
enum class IcmpSocketKind {
    Automatic, // datagram where net.ipv4.ping_group_range allows it, raw otherwise
    Datagram,  // unprivileged ICMP socket (SOCK_DGRAM, IPPROTO_ICMP or IPPROTO_ICMPV6)
    Raw,       // raw ICMP socket (needs CAP_NET_RAW)
};

// The transport over a real ICMP socket of the given kind.
std::unique_ptr<EchoTransport>
makeIcmpEchoTransport(IcmpSocketKind kind = IcmpSocketKind::Automatic);

// Pings the host named by the Host field's text, as typed, at the first address it resolves
// to, IPv4 or IPv6, and returns the result line:
//   "Reply from:  <host>  [a.b.c.d]  with  time = N ms"   a reply came
//   "Error in call to <official name> [a.b.c.d]"          no reply within the timeout
//   "Error in call to <host>: <reason>"                    the name does not resolve
//   "Error in call to <reason>"                            no ICMP socket could be opened
// An IPv6 address stands where a.b.c.d does as the system writes it ("::1").
// Nothing for an empty text: no request is sent and the line keeps what it shows.
// Blocks for the name lookup and up to `timeout` for the reply.
std::optional<QString> pingHost(const QString& host);
std::optional<QString> pingHost(const QString& host, EchoTransport& transport,
                                std::chrono::milliseconds timeout = PingTimeout);

} // namespace cfgvault
