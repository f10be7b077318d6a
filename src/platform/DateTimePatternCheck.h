#pragma once

#include "platform/Result.h"

#include <QString>

namespace cfgvault {

// Why a pattern cannot be used in a log line or a file name, or nothing: it
// must write something, hold a day, month or year (a date) or an hour, minute
// or second (a time), and hold no "|", which separates the log's fields, and no
// line break or other control character.
Result<void> checkDatePattern(const QString& pattern);
Result<void> checkTimePattern(const QString& pattern);

} // namespace cfgvault
