/*
 * Resolves names through Winsock's getaddrinfo, trying the text as a numeric address before asking
 * the resolver. Winsock is started ahead of the first lookup, and the first entry is copied into
 * the program's own address type before the list is freed.
 */
#include "platform/HostNameLookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace cfgvault::HostNameLookup {

namespace {

// Winsock answers only once a process has started it; once is enough.
void startWinsock() {
    // A local static is initialised once even when several threads arrive together, so WSAStartup
    // runs a single time per process.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    static_cast<void>(started);
}

QString reasonOf(int status) {
    // The system's message text can end in a line break, which trimming removes so that it fits
    // inside a sentence.
    return QString::fromWCharArray(gai_strerrorW(status)).trimmed();
}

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
    startWinsock();
    addrinfo* found = nullptr;
    int status = lookUp(name, AI_NUMERICHOST, found);
    const bool numeric = status == 0;
    if (!numeric)
        status = lookUp(name, AI_CANONNAME, found);
    if (status != 0 || found == nullptr) {
        // An empty list with status 0 is given the unknown-name reason, as 0 has no error text.
        reason = reasonOf(status != 0 ? status : EAI_NONAME);
        return std::nullopt;
    }
    ResolvedHost host;
    if (found->ai_family == AF_INET6) {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        host.address.family = IpAddress::Family::V6;
        std::memcpy(host.address.bytes.data(), &address->sin6_addr, sizeof address->sin6_addr);
        host.address.scope = address->sin6_scope_id;
    } else {
        // The address is stored in network order and fromIpv4 expects host order, hence ntohl.
        host.address = IpAddress::fromIpv4(
            ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr));
    }
    if (!numeric && found->ai_canonname)
        host.canonicalName = QString::fromUtf8(found->ai_canonname);
    ::freeaddrinfo(found);
    return host;
}

QString unknownNameReason() {
    return reasonOf(EAI_NONAME);
}

} // namespace cfgvault::HostNameLookup
