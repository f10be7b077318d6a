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

// The store folder (backups, log, history) until the user chooses one:
// $CFGVAULT_HOME/data, else $XDG_DATA_HOME/cfgvault, else
// ~/.local/share/cfgvault. Never the working folder: a start from the desktop
// menu, a shell elsewhere and the timer each have another. Not created here.
QString defaultStoreFolder();

// The folder of the window's single-instance lock and activation socket:
// $XDG_RUNTIME_DIR/cfgvault, else the configuration folder. Under $CFGVAULT_HOME
// they live there too, so that separate homes never meet. Not created here
// (ensurePrivateDir creates it owner-only).
QString runtimeDir();

// The folder of the desktop's autostart entries.
QString autostartDir();

// Creates the folder and its missing parents, the last one owner-only (0700).
// Returns false when it cannot be created.
bool ensurePrivateDir(const QString& dir);

} // namespace AppPaths
} // namespace cfgvault
