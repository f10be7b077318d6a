/*
 * Decides whether a schedule starts its run at a clock moment, and how long a timer should wait
 * before the next look. Settings texts become ScheduleValues, the moment is split into date, hour
 * and minute, and decideSchedule weighs both against the caller's ScheduleMemory. Nothing is
 * remembered here: the caller must keep the returned memory and pass it to the next tick, or one
 * minute would fire again and again. afterChange reuses the same decision to mark a minute as
 * taken.
 */
#include "schedule/ScheduleDecision.h"

#include "platform/FieldText.h"
#include "store/WholeNumber.h"

namespace cfgvault {

namespace {

const QString EveryDay = QStringLiteral("Every day");

bool numberEquals(const QString& text, int value) {
    // "07" and "7" are both 7; a text that is no whole number matches no time.
    const std::optional<qint64> number = parseWholeNumber(text);
    return number && *number == value;
}

bool dayMatches(const ScheduleValues& values, const QDate& date) {
    if (values.dayMode == EveryDay)
        return true;
    // Qt counts Monday 1 to Sunday 7, the order of the weekday boxes.
    return date.isValid() && values.weekdayTicked[size_t(date.dayOfWeek() - 1)];
}

bool convertsToOne(const QString& text) {
    // A text that is no whole number gives an empty optional, which never equals 1, so it counts
    // as unticked.
    return parseWholeNumber(text) == 1;
}

} // namespace

QString weekdayName(const QDate& date) {
    // Counted with 1 for Sunday, as the weekday boxes are looked up.
    static const std::array<QString, 7> names = {
        QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
        QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
        QStringLiteral("Saturday")};
    if (!date.isValid())
        return {};
    // Sunday: 7 % 7 + 1 = 1, index 0; Monday: 1 % 7 + 1 = 2, index 1.
    const int sundayFirst = date.dayOfWeek() % 7 + 1; // Qt counts Monday 1 … Sunday 7
    return names[size_t(sundayFirst - 1)];
}

ScheduleValues scheduleValuesOf(const ScheduleSettings& schedule) {
    ScheduleValues values;
    values.enabled = convertsToOne(schedule.scheduling);
    values.dayMode = schedule.dayMode;
    for (size_t d = 0; d < values.weekdayTicked.size(); ++d)
        values.weekdayTicked[d] = convertsToOne(schedule.days[d]);
    values.hourText = schedule.hours;
    values.minuteText = schedule.minutes;
    return values;
}

TickMoment readTickMoment(const QDateTime& moment) {
    const QString time = moment.time().toString(QStringLiteral("hh:mm:ss"));
    const QChar colon(QLatin1Char(':'));
    return TickMoment{moment.date(), weekdayName(moment.date()), getField(time, colon, 1).toInt(),
                      getField(time, colon, 2).toInt(), getField(time, colon, 3).toInt()};
}

ScheduledMinute minuteOf(const QDateTime& moment) {
    const TickMoment now = readTickMoment(moment);
    return {now.date, now.hour, now.minute};
}

ScheduleDecision decideSchedule(const ScheduleValues& values, const QDateTime& moment, bool runIdle,
                                const ScheduleMemory& memory) {
    const TickMoment now = readTickMoment(moment);
    const ScheduledMinute minute{now.date, now.hour, now.minute};
    const bool due = values.enabled && numberEquals(values.hourText, now.hour) &&
                     numberEquals(values.minuteText, now.minute) && memory.lastFired != minute &&
                     runIdle && dayMatches(values, now.date);
    // The memory stays untouched, so a minute refused because a run was busy can still fire at a
    // later tick within it.
    if (!due)
        return {.fire = false, .memory = memory};
    return {.fire = true, .memory = ScheduleMemory{minute}};
}

ScheduleMemory afterChange(const ScheduleValues& before, const ScheduleValues& after,
                           const QDateTime& moment, const ScheduleMemory& memory) {
    if (after == before)
        return memory;
    // Whether the new values would fire now, were the minute still free.
    const ScheduleDecision now = decideSchedule(after, moment, true, ScheduleMemory{});
    // Edited at 02:30:20 to name 02:30, the schedule gets that minute as its last fired one, and
    // the following ticks do not start it.
    return now.fire ? now.memory : memory;
}

int msecsToNextSecond(const QDateTime& now) {
    // At exactly 0 ms this gives 1000, not 0, so a timer armed with it cannot fire again at once.
    return 1000 - now.time().msec();
}

bool namesMinute(const ScheduleValues& values, const QDateTime& moment) {
    const QTime time = moment.time();
    return values.enabled && numberEquals(values.hourText, time.hour()) &&
           numberEquals(values.minuteText, time.minute());
}

int msecsToNextTick(const QDateTime& now, bool inScheduledMinute) {
    if (inScheduledMinute)
        return msecsToNextSecond(now);
    const QTime time = now.time();
    // At 12:00:55.250 this is 4 * 1000 + 750 = 4750, within the limit. At 12:00:20.250 it is
    // 39750, so the wait becomes 750 + 10000 - 1000 = 9750 and ends at 12:00:30.
    const int toNextMinute = (59 - time.second()) * 1000 + msecsToNextSecond(now);
    return toNextMinute <= MaxIdleTickMsecs ? toNextMinute
                                            : msecsToNextSecond(now) + MaxIdleTickMsecs - 1000;
}

} // namespace cfgvault
