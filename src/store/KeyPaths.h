#pragma once

#include <QString>

namespace cfgvault {

// The keys of the store, below the current user's root (HKEY_CURRENT_USER).
inline const QString RootKeyPath = QStringLiteral("Software\\CfgVault");
inline const QString HostsKeyPath = QStringLiteral("Software\\CfgVault\\Hosts");
inline const QString ConfKeyPath = QStringLiteral("Software\\CfgVault\\Conf");
inline const QString SysKeyPath = QStringLiteral("Software\\CfgVault\\Conf\\Sys");

// The name an export gives the root of the tree.
inline const QString CurrentUserRootName = QStringLiteral("HKEY_CURRENT_USER");

} // namespace cfgvault
