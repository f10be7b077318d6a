#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cfgvault {

// What a host is, which decides how it is talked to: m0n0wall, or one of its
// successors. The store keeps it as the host value "Kind", in the text shown;
// absent means m0n0wall, as for every host before the successors came.
enum class DeviceKind { M0n0wall, PfSense, OpnSense };

// "m0n0wall", "pfSense", "OPNsense".
QString deviceKindName(DeviceKind kind);
// The three names, in that order.
QStringList deviceKindNames();
// The kind a name gives, without regard to case; nothing for any other text.
std::optional<DeviceKind> parseDeviceKind(const QString& text);
// The kind of a stored "Kind" value: absent or unknown text is m0n0wall, so a
// host is never sent another kind's requests by a typo.
DeviceKind deviceKindOf(const QString& stored);

} // namespace cfgvault
