#pragma once

#include "model/Settings.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace cfgvault {

// The English name of the date's weekday ("Sunday" … "Saturday"), whatever the regional
// settings; the weekday boxes carry the same captions. Empty for an invalid date.
QString weekdayName(const QDate& date);

// One schedule as the settings page holds it at this moment.
struct ScheduleValues {
    bool enabled = false;                // "Enable Scheduling option" ticked
    QString dayMode;                     // exactly "Every day", or the ticked weekdays only
    std::array<bool, 7> weekdayTicked{}; // the weekday boxes, Monday to Sunday
    QString hourText;                    // read as a whole number
    QString minuteText;                  // read as a whole number
    friend bool operator==(const ScheduleValues&, const ScheduleValues&) = default;
};

// The schedule of settings texts, read as the settings page reads them: a flag
// counts when it is the whole number 1 ("1", "01").
ScheduleValues scheduleValuesOf(const ScheduleSettings& schedule);

// A minute of local wall-clock time: the date, hour and minute of a moment.
struct ScheduledMinute {
    QDate date;
    int hour = 0;
    int minute = 0;
    friend bool operator==(const ScheduledMinute&, const ScheduledMinute&) = default;
};

// The minute of `moment`.
ScheduledMinute minuteOf(const QDateTime& moment);

// What a schedule remembers between ticks: the scheduled minute in which it last fired, or
// that a change of the schedule took (see afterChange). This keeps it to one start per
// scheduled minute whatever the second of the ticks, also when the clock is set back into a
// minute in which it already fired.
struct ScheduleMemory {
    std::optional<ScheduledMinute> lastFired;
    friend bool operator==(const ScheduleMemory&, const ScheduleMemory&) = default;
};

struct ScheduleDecision {
    bool fire = false;
    ScheduleMemory memory; // the memory to keep for the next tick
};

// The weekday name, hour, minute and second of one clock value; the time is written as
// "hh:mm:ss" (24-hour clock) and its fields taken with getField.
struct TickMoment {
    QDate date;
    QString weekday;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
TickMoment readTickMoment(const QDateTime& moment);

// Whether the schedule starts its run in this tick. It fires at the first tick of the
// scheduled minute, whatever its second, that finds it enabled, the day matching and
// `runIdle` true (RunIdle is 1); never twice in one minute, and a minute missed because
// a run was busy is not made up later. An hour or minute text that is not a whole number
// matches no time.
ScheduleDecision decideSchedule(const ScheduleValues& values, const QDateTime& moment, bool runIdle,
                                const ScheduleMemory& memory);

// The memory of a schedule whose values went from `before` to `after` at `moment`. When
// the new values name that very minute (enabled, its hour and minute, its day), the minute
// counts as taken: a schedule enabled or edited during its minute (a box ticked, a time
// half typed, a store loaded) starts at its next occurrence, not at once. The tolerance of
// decideSchedule for a late tick is for a minute that was due before it began. Values that
// did not change keep the memory as it is.
ScheduleMemory afterChange(const ScheduleValues& before, const ScheduleValues& after,
                           const QDateTime& moment, const ScheduleMemory& memory);

// Milliseconds from `now` to the start of the next wall-clock second (1 to 1000), for a
// timer that re-arms itself to tick just after each second begins instead of drifting.
int msecsToNextSecond(const QDateTime& now);

// Whether the schedule is enabled and its hour and minute are those of `moment` (the
// day is not looked at): inside such a minute the tick comes every second, since a run
// that is busy now may end while the minute lasts.
bool namesMinute(const ScheduleValues& values, const QDateTime& moment);

// The longest wait between two ticks outside a scheduled minute: short enough that a
// machine waking from suspend is noticed within seconds.
inline constexpr int MaxIdleTickMsecs = 10'000;

// When the next tick is due: the next second inside a scheduled minute; otherwise the
// start of the next minute, or MaxIdleTickMsecs later at most (still on a second's
// start). So an idle program wakes a few times a minute, and the first tick of a
// scheduled minute still lands on its second 0.
int msecsToNextTick(const QDateTime& now, bool inScheduledMinute);

} // namespace cfgvault
