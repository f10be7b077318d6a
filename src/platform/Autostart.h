#pragma once

#include <QString>

namespace cfgvault {

// The "start with the session" entry: a desktop autostart entry named after the
// value "cfgvault.exe" whose Exec is the running executable.
namespace Autostart {

inline const QString EntryName = QStringLiteral("cfgvault.exe");

// The entry's file: <autostart folder>/cfgvault.exe.desktop.
QString entryFile();

// Writes the entry for the executable. Throws std::runtime_error
// "Failed to set data for 'cfgvault.exe'" when it cannot be written.
void write(const QString& executablePath);

// Removes the entry; a missing entry or folder is no error, and a failure is silent.
void remove();

// The entry's Exec line for the executable, quoted as desktop entries require.
QString execLine(const QString& executablePath);

} // namespace Autostart
} // namespace cfgvault
