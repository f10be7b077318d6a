#pragma once

#include <QString>

namespace cfgvault {

// The "start with the session" entry: a desktop autostart entry named after the
// application id, whose Exec is the running executable. Its TryExec names the
// same file, so that the desktop skips the entry once that program is removed.
namespace Autostart {

inline const QString EntryName = QStringLiteral("io.github.cfgvault.cfgvault");
// The name the entry had before it took the application id's.
inline const QString OldEntryName = QStringLiteral("cfgvault.exe");
// The start-up value's name, which the write's error message names.
inline const QString ValueName = QStringLiteral("cfgvault.exe");

// The entry's file: <autostart folder>/io.github.cfgvault.cfgvault.desktop.
QString entryFile();
// The entry's file under its old name: <autostart folder>/cfgvault.exe.desktop.
QString oldEntryFile();

// Writes the entry for the executable, and removes one under the old name.
// Throws std::runtime_error "Failed to set data for 'cfgvault.exe'" when it
// cannot be written.
void write(const QString& executablePath);

// An entry under the old name becomes the entry under the new name, for the
// executable. Nothing happens without an old entry; a failure is silent (the
// old entry then stays, and still starts the program).
void moveOldEntry(const QString& executablePath);

// Removes the entry, under either name; a missing entry or folder is no error,
// and a failure is silent.
void remove();

// The entry's Exec line for the executable, quoted as desktop entries require.
QString execLine(const QString& executablePath);
// The entry's TryExec value for the executable: a string value, escaped.
QString tryExecValue(const QString& executablePath);

} // namespace Autostart
} // namespace cfgvault
