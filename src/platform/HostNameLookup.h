#pragma once

#include "platform/IpAddress.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cfgvault {

// Names to addresses through the system's resolver.
namespace HostNameLookup {

struct ResolvedHost {
    IpAddress address;
    // The name the resolver calls the host by; none for a numeric address or
    // when the resolver gives none.
    std::optional<QString> canonicalName;
};

// The first address of `name`, IPv4 or IPv6, in the order the system prefers
// them (the order connections to the name try them in). A numeric address
// stands for itself and is not looked up. Nothing, with the system's reason,
// when the name does not resolve.
std::optional<ResolvedHost> firstAddress(const QByteArray& name, QString& reason);

// The system's reason for a name it does not know.
QString unknownNameReason();

} // namespace HostNameLookup
} // namespace cfgvault
