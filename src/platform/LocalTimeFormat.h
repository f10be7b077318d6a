#pragma once

#include <QDateTime>
#include <QString>

namespace cfgvault {

// Moments as the C library writes them in the user's locale.
namespace LocalTimeFormat {

// The moment in local time, written by strftime with `format` ("%x", "%X").
QString text(const QDateTime& moment, const char* format);

} // namespace LocalTimeFormat

// The date in the user's short date format (%x) and the time in the long time
// format (%X), as log lines and backup file names carry them.
QString shortDateText(const QDateTime& moment);
QString longTimeText(const QDateTime& moment);

} // namespace cfgvault
