#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace cfgvault {

// Names to IPv4 addresses through the system's resolver.
namespace HostNameLookup {

struct Ipv4Host {
    quint32 address = 0; // host byte order
    // The name the resolver calls the host by; none for a dotted address or
    // when the resolver gives none.
    std::optional<QString> canonicalName;
};

// The first IPv4 address of `name`. A dotted address stands for itself and
// is not looked up. Nothing, with the system's reason, when the name does not
// resolve to an IPv4 address.
std::optional<Ipv4Host> firstIpv4(const QByteArray& name, QString& reason);

// The system's reason for a name it does not know.
QString unknownNameReason();

} // namespace HostNameLookup
} // namespace cfgvault
