/*
 * Resolves a name in up to two passes, first as a numeric address and then through the resolver,
 * and copies the first entry into the program's own address type. Both the address and the
 * canonical name are copied out before the resolver's list is freed.
 */
#include "platform/HostNameLookup.h"

#include "platform/SocketApi.h"

#include <cstring>

namespace cfgvault::HostNameLookup {

namespace {

// One lookup with the given flags; the list is the resolver's, freed by the caller.
int lookUp(const QByteArray& name, int flags, addrinfo*& found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address
    hints.ai_flags = flags;
    found = nullptr;
    return ::getaddrinfo(name.constData(), nullptr, &hints, &found);
}

} // namespace

std::optional<ResolvedHost> firstAddress(const QByteArray& name, QString& reason) {
    SocketApi::start();
    addrinfo* found = nullptr;
    // AI_NUMERICHOST keeps this pass from querying any name service; its failure only means that
    // the name is not a numeric address.
    int status = lookUp(name, AI_NUMERICHOST, found);
    const bool numeric = status == 0;
    if (!numeric)
        status = lookUp(name, AI_CANONNAME, found);
    if (status != 0 || found == nullptr) {
        // A successful status with an empty list has no error of its own, so it is reported as an
        // unknown name.
        reason = SocketApi::lookupFailure(status != 0 ? status : EAI_NONAME);
        return std::nullopt;
    }
    ResolvedHost host;
    if (found->ai_family == AF_INET6) {
        const sockaddr_in6* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        host.address.family = IpAddress::Family::V6;
        std::memcpy(host.address.bytes.data(), &address->sin6_addr, sizeof address->sin6_addr);
        host.address.scope = address->sin6_scope_id;
    } else {
        // fromIpv4 takes host order, while the socket structure holds network order.
        host.address = IpAddress::fromIpv4(
            ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr));
    }
    // After the numeric pass no canonical name was asked for, so the field stays empty.
    if (!numeric && found->ai_canonname)
        host.canonicalName = QString::fromUtf8(found->ai_canonname);
    ::freeaddrinfo(found);
    return host;
}

QString unknownNameReason() {
    return SocketApi::lookupFailure(EAI_NONAME);
}

} // namespace cfgvault::HostNameLookup
