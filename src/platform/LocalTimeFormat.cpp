/*
 * Converts a moment, in whole seconds, to local time and has strftime write it.
 */
#include "platform/LocalTimeFormat.h"

#include <ctime>

namespace cfgvault::LocalTimeFormat {

QString text(const QDateTime& moment, const char* format) {
    const time_t seconds = time_t(moment.toSecsSinceEpoch());
    struct tm local {};
    localtime_r(&seconds, &local);
    char buffer[128];
    // Returns 0 when the text does not fit the buffer; the result is then empty.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

} // namespace cfgvault::LocalTimeFormat
