#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace cfgvault {

// The Qt patterns ("yyyy-MM-dd", "HH:mm:ss") that log lines and day file names
// write a moment with. They are the user's, stored once, never the process's
// locale: on this platform each process has its own, and a cron job, a timer
// and the window each wrote their own names for the same day.
//
// Texts are written in the C locale: ASCII digits and English month and day
// names, the same in every process whatever its language, so a pattern with
// "MMM" names one file for one day too.
struct DateTimeFormats {
    QString date;
    QString time;

    // The day of `moment`. Time fields in a date pattern stay letters: a day
    // file is one per day.
    QString dateText(const QDateTime& moment) const;
    QString timeText(const QDateTime& moment) const;

    // The short date and long time formats of `locale`. The C locale is no one's
    // choice but what cron and services start in: it gets the patterns that
    // reproduce what strftime's %x and %X wrote there, so a store used from cron
    // keeps its file names.
    static DateTimeFormats ofLocale(const QLocale& locale);
    // Those of the C locale: for a stored pattern that cannot be used.
    static DateTimeFormats fallback();

    // Each pattern that cannot be used (DateTimePatternCheck) replaced by the
    // fallback's.
    DateTimeFormats usable() const;

    bool operator==(const DateTimeFormats&) const = default;
};

} // namespace cfgvault
