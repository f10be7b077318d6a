#pragma once

#include "platform/DateTimeFormats.h"

#include <QDateTime>
#include <QString>

namespace cfgvault {

// The log file's name inside the store folder.
inline const QString LogFileName = QStringLiteral("cfgvault.log");

// The line that ends every run in the log: 18, 15 and 134 hyphens joined by "|".
QString logSeparatorLine();

// The log file of a store folder: StorePath + "/cfgvault.log".
QString logFilePath(const QString& storePath);

// An entry line: date + "|" + time + "|" + message, both taken at `moment` and
// written in the user's formats. The log is read by its "|", never by its
// dates: lines written in earlier formats read as they always did.
QString logEntryLine(const QString& message, const DateTimeFormats& formats,
                     const QDateTime& moment = QDateTime::currentDateTime());

// Appends the line and CR LF to the file, creating it (owner-only) when missing.
// Throws std::runtime_error with the reason when the file cannot be opened,
// written or closed, or when a symbolic link stands in its place: it is never
// followed.
void appendLogLine(const QString& line, const QString& path);

} // namespace cfgvault
