#pragma once

#include <QString>

namespace cfgvault {

// Where cfgvault keeps its files on this platform. $CFGVAULT_HOME, when set,
// holds everything (tests, benchmarks and portable installs use it).
namespace AppPaths {

// The per-user configuration folder: $CFGVAULT_HOME, else $XDG_CONFIG_HOME/cfgvault,
// else ~/.config/cfgvault. Not created here.
QString configDir();

// The store file, store.db in the configuration folder.
QString storeFile();

// The folder for per-session lock files: $XDG_RUNTIME_DIR, else the configuration folder.
// Under $CFGVAULT_HOME the lock lives there too, so that separate homes never meet.
QString runtimeDir();

// The folder of the desktop's autostart entries.
QString autostartDir();

// Creates the folder and its missing parents, the last one owner-only (0700).
// Returns false when it cannot be created.
bool ensurePrivateDir(const QString& dir);

} // namespace AppPaths
} // namespace cfgvault
