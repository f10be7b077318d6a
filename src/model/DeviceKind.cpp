/*
 * Converts between device kinds and their names; parsing compares against deviceKindName(), so
 * each spelling is written in one place.
 */
#include "model/DeviceKind.h"

namespace cfgvault {

QString deviceKindName(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::PfSense:
        return QStringLiteral("pfSense");
    case DeviceKind::OpnSense:
        return QStringLiteral("OPNsense");
    case DeviceKind::M0n0wall:
        // Shares the return after the switch, which also answers for a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("m0n0wall");
}

QStringList deviceKindNames() {
    return {deviceKindName(DeviceKind::M0n0wall), deviceKindName(DeviceKind::PfSense),
            deviceKindName(DeviceKind::OpnSense)};
}

std::optional<DeviceKind> parseDeviceKind(const QString& text) {
    for (DeviceKind kind : {DeviceKind::M0n0wall, DeviceKind::PfSense, DeviceKind::OpnSense}) {
        if (text.compare(deviceKindName(kind), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return std::nullopt;
}

DeviceKind deviceKindOf(const QString& stored) {
    return parseDeviceKind(stored).value_or(DeviceKind::M0n0wall);
}

} // namespace cfgvault
