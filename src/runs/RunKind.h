#pragma once

#include <QString>

namespace cfgvault {

// The two runs over the hosts: configuration backup and reboot.
enum class RunKind { Backup, Reboot };

// The run's name in messages and in the schedules' records: "backup", "reboot".
inline QString runName(RunKind kind) {
    return kind == RunKind::Backup ? QStringLiteral("backup") : QStringLiteral("reboot");
}

} // namespace cfgvault
