#pragma once

#include <QString>

namespace cfgvault {

// The runs over the hosts: configuration backup and reboot; and the restore of
// a kept version to one host.
enum class RunKind { Backup, Reboot, Restore };

// The run's name in messages and in the schedules' records: "backup",
// "reboot", "restore".
inline QString runName(RunKind kind) {
    switch (kind) {
    case RunKind::Backup:
        return QStringLiteral("backup");
    case RunKind::Reboot:
        return QStringLiteral("reboot");
    case RunKind::Restore:
        return QStringLiteral("restore");
    }
    return QStringLiteral("backup");
}

} // namespace cfgvault
