#pragma once

#include <QDateTime>
#include <QString>

namespace cfgvault {

// Moments as the C library writes them in the user's locale.
namespace LocalTimeFormat {

// The moment in local time, written by strftime with `format` ("%x", "%X").
QString text(const QDateTime& moment, const char* format);

} // namespace LocalTimeFormat

} // namespace cfgvault
