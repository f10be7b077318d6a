/*
 * Turns moments into text by a pair of Qt patterns and picks that pair from a locale. A locale's
 * patterns pass through the pattern check before they are handed out, and a refused one gives way
 * to the C locale's constant.
 */
#include "platform/DateTimeFormats.h"

#include "platform/DateTimePatternCheck.h"

namespace cfgvault {

namespace {

// What strftime's %x and %X write in the C locale.
const QString CDate = QStringLiteral("MM/dd/yy");
const QString CTime = QStringLiteral("HH:mm:ss");

} // namespace

QString DateTimeFormats::dateText(const QDateTime& moment) const {
    return QLocale::c().toString(moment.date(), date);
}

QString DateTimeFormats::timeText(const QDateTime& moment) const {
    return QLocale::c().toString(moment, time);
}

DateTimeFormats DateTimeFormats::ofLocale(const QLocale& locale) {
    const QLocale c = QLocale::c();
    const DateTimeFormats given{.date = locale.dateFormat(QLocale::ShortFormat),
                                .time = locale.timeFormat(QLocale::LongFormat)};
    // Both patterns must equal C's; a locale that shares just one of them keeps its own.
    if (given.date == c.dateFormat(QLocale::ShortFormat) &&
        given.time == c.timeFormat(QLocale::LongFormat))
        return fallback();
    return given.usable();
}

DateTimeFormats DateTimeFormats::fallback() {
    return {.date = CDate, .time = CTime};
}

DateTimeFormats DateTimeFormats::usable() const {
    // Date and time are judged apart, so one bad pattern does not cost the other.
    return {.date = checkDatePattern(date) ? date : CDate,
            .time = checkTimePattern(time) ? time : CTime};
}

} // namespace cfgvault
