#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

namespace cfgvault {

// An IPv4 or IPv6 address as the system's socket calls take it.
struct IpAddress {
    enum class Family { V4, V6 };

    Family family = Family::V4;
    // Network byte order: four bytes for IPv4, sixteen for IPv6; the rest zero.
    std::array<quint8, 16> bytes{};
    // IPv6: the interface a link-local address is reached through ("%eth0"), else 0.
    quint32 scope = 0;

    static IpAddress fromIpv4(quint32 hostOrder);
    // The address as the system writes it: dotted ("192.168.1.1"), or IPv6's
    // shortest form ("::1", "fd00::2").
    QString text() const;

    bool operator==(const IpAddress&) const = default;
};

} // namespace cfgvault
