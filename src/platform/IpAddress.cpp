/*
 * Converts addresses between a host-order number, network-order bytes and the system's text form.
 */
#include "platform/IpAddress.h"

#include "platform/SocketApi.h"

namespace cfgvault {

IpAddress IpAddress::fromIpv4(quint32 hostOrder) {
    IpAddress address;
    // The highest byte goes first: 0xC0A80101 is shifted by 24, 16, 8 and 0 to give 192, 168, 1,
    // 1.
    for (int i = 0; i < 4; ++i)
        address.bytes[size_t(i)] = quint8(hostOrder >> (24 - 8 * i));
    return address;
}

QString IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int family = this->family == Family::V6 ? AF_INET6 : AF_INET;
    if (!::inet_ntop(family, bytes.data(), buffer, sizeof buffer))
        return {};
    return QString::fromLatin1(buffer);
}

} // namespace cfgvault
