#pragma once

namespace cfgvault {

// The two runs over the hosts: configuration backup and reboot.
enum class RunKind { Backup, Reboot };

} // namespace cfgvault
