/*
 * Checks when a schedule fires by handing the decision functions fixed dates and times in place of
 * a running clock. decideSchedule takes the schedule, the moment, whether a run could start and a
 * memory, and returns its verdict with the memory for the next tick. The caller has to pass that
 * memory on, since it is what keeps one minute from firing twice. afterChange yields the memory to
 * go on with once the schedule has been edited. The other tests cover the settings texts, weekday
 * names, time fields and the waiting time until the next tick.
 */
#include "schedule/ScheduleDecision.h"
#include "platform/FieldText.h"

#include "log/ActivityLog.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace cfgvault {
namespace {

// The three dates lie in one week, from Monday 3 June to Sunday 9 June 2024. A row that ticks on
// Sunday and then on Monday therefore goes back six days.
const QDate Monday(2024, 6, 3);
const QDate Tuesday(2024, 6, 4);
const QDate Sunday(2024, 6, 9);

// The order is that of weekdayTicked, where index 0 is Monday and index 6 is Sunday. schedule()
// relies on both running in step.
const std::array<QString, 7> DayNames = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                         QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                         QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                         QStringLiteral("Sunday")};

// A schedule as the settings page would hold it; `ticked` names the ticked weekday boxes.
ScheduleValues schedule(const char* hour, const char* minute, const char* dayMode = "Every day",
                        std::set<QString> ticked = {}, bool enabled = true) {
    ScheduleValues values;
    values.enabled = enabled;
    values.dayMode = QString::fromUtf8(dayMode);
    values.hourText = QString::fromUtf8(hour);
    values.minuteText = QString::fromUtf8(minute);
    // Each box is set from its name. A name in `ticked` that matches no entry of DayNames ticks
    // nothing and raises no error, so spell the names exactly.
    for (size_t i = 0; i < DayNames.size(); ++i)
        values.weekdayTicked[i] = ticked.count(DayNames[i]) > 0;
    return values;
}

struct Tick {
    QDate date;
    QString time; // "hh:mm:ss"
    // Ticks are idle unless a row says otherwise, so the rows write out only the busy ones.
    bool runIdle = true;
};

// The ticks of one case share one memory, so what a tick is expected to do depends on the ticks
// before it.
struct Case {
    const char* name;
    ScheduleValues values;
    std::vector<Tick> ticks;
    std::vector<bool> fires; // one per tick
};

// Every second of 10:05 finds a run busy; the first ticks of 10:06 find none.
std::vector<Tick> wholeMinuteBusy() {
    std::vector<Tick> ticks;
    // Gives 60 busy ticks, and the two idle ones after them make 62, the number of false values
    // the row for this case expects.
    for (int second = 0; second < 60; ++second)
        ticks.push_back({Monday, QTime(10, 5, second).toString(QStringLiteral("hh:mm:ss")), false});
    ticks.push_back({Monday, QStringLiteral("10:06:00")});
    ticks.push_back({Monday, QStringLiteral("10:06:01")});
    return ticks;
}

const std::vector<Case>& cases() {
    // Hour and minute are compared as numbers, so "7" and "07" both match 07:30, while "10h", "05
    // " and an empty text match no time. Only the exact text "Every day" ignores the weekday
    // boxes; "every day" falls back to them. A busy tick does not use up the minute: busy at
    // seconds 0 and 1, the run starts at second 2. Firing does use it up, even when the clock is
    // set back from 10:06:00 to 10:05:10.
    static const std::vector<Case> table = {
        {"due at second 0", schedule("10", "05"), {{Monday, "10:05:00"}}, {true}},
        {"not enabled",
         schedule("10", "05", "Every day", {}, false),
         {{Monday, "10:05:00"}},
         {false}},
        {"other hour", schedule("11", "05"), {{Monday, "10:05:00"}}, {false}},
        {"other minute", schedule("10", "06"), {{Monday, "10:05:00"}}, {false}},
        {"listed hour 07", schedule("07", "30"), {{Monday, "07:30:00"}}, {true}},
        {"typed hour 7", schedule("7", "30"), {{Monday, "07:30:00"}}, {true}},
        {"typed minute 5", schedule("10", "5"), {{Monday, "10:05:00"}}, {true}},
        {"midnight 00:00", schedule("00", "00"), {{Monday, "00:00:00"}}, {true}},
        {"empty hour", schedule("", "05"), {{Monday, "10:05:00"}}, {false}},
        {"empty minute", schedule("10", ""), {{Monday, "10:05:00"}}, {false}},
        {"hour not a number", schedule("10h", "05"), {{Monday, "10:05:00"}}, {false}},
        {"minute with trailing blank", schedule("10", "05 "), {{Monday, "10:05:00"}}, {false}},
        {"every day ignores the boxes",
         schedule("10", "05", "Every day", {"Friday"}),
         {{Monday, "10:05:00"}},
         {true}},
        {"selected day ticked",
         schedule("10", "05", "Only selected days", {"Monday"}),
         {{Monday, "10:05:00"}, {Tuesday, "10:05:00"}},
         {true, false}},
        {"selected Sunday",
         schedule("10", "05", "Only selected days", {"Sunday"}),
         {{Sunday, "10:05:00"}, {Monday, "10:05:00"}},
         {true, false}},
        {"the day before or after a ticked day",
         schedule("10", "05", "Only selected days", {"Saturday", "Tuesday"}),
         {{Sunday, "10:05:00"}, {Monday, "10:05:00"}},
         {false, false}},
        {"no weekday ticked",
         schedule("10", "05", "Only selected days"),
         {{Monday, "10:05:00"}, {Sunday, "10:05:00"}},
         {false, false}},
        {"other day mode text uses the boxes",
         schedule("10", "05", "every day", {"Tuesday"}),
         {{Monday, "10:05:00"}, {Tuesday, "10:05:00"}},
         {false, true}},
        {"first tick at second 1 fires once",
         schedule("10", "05"),
         {{Monday, "10:04:59"}, {Monday, "10:05:01"}, {Monday, "10:05:02"}},
         {false, true, false}},
        {"first tick at second 2 fires once",
         schedule("10", "05"),
         {{Monday, "10:05:02"}, {Monday, "10:05:03"}},
         {true, false}},
        {"second tick in the minute",
         schedule("10", "05"),
         {{Monday, "10:05:00"}, {Monday, "10:05:01"}, {Monday, "10:05:59"}},
         {true, false, false}},
        {"clock set back into the minute",
         schedule("10", "05"),
         {{Monday, "10:05:30"}, {Monday, "10:06:00"}, {Monday, "10:05:10"}},
         {true, false, false}},
        {"busy first, idle later in the minute",
         schedule("10", "05"),
         {{Monday, "10:05:00", false},
          {Monday, "10:05:01", false},
          {Monday, "10:05:02"},
          {Monday, "10:05:03"}},
         {false, false, true, false}},
        {"busy the whole minute: no run, none after", schedule("10", "05"), wholeMinuteBusy(),
         std::vector<bool>(62, false)},
        {"the next day fires again",
         schedule("10", "05"),
         {{Monday, "10:05:00"}, {Tuesday, "10:05:00"}},
         {true, true}},
    };
    return table;
}

// Times need two digits in each part to match the format. QDateTime turns an invalid time on a
// valid date into midnight, so a mistyped time would test 00:00:00.
QDateTime at(const QDate& date, const QString& time) {
    return QDateTime(date, QTime::fromString(time, QStringLiteral("hh:mm:ss")));
}

TEST(ScheduleDecision, Table) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The expectations are read with the index of the ticks, so a row with lists of different
        // length must not get as far as the loop.
        ASSERT_EQ(c.ticks.size(), c.fires.size());
        // Each row starts with an empty memory, so no row depends on the one before.
        ScheduleMemory memory;
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            const Tick& tick = c.ticks[i];
            const ScheduleDecision decision =
                decideSchedule(c.values, at(tick.date, tick.time), tick.runIdle, memory);
            EXPECT_EQ(decision.fire, c.fires[i])
                << "tick " << i << " at " << tick.time.toStdString();
            // Carried into the next tick as the caller has to do it. With a fresh memory each
            // time, the row "second tick in the minute" would fire at 10:05:01 again.
            memory = decision.memory;
        }
    }
}

// The schedule of settings texts: a flag counts when it reads as the number 1.
TEST(ScheduleDecision, SettingsTextsAreReadAsTheLoaderReadsThem) {
    ScheduleSettings settings;
    // "01" reads as the number 1 and switches the schedule on; the "2" set further down is a
    // number too, but not 1.
    settings.scheduling = QStringLiteral("01");
    settings.dayMode = QStringLiteral("Only selected days");
    // Fills all seven days first, so that just the two set below differ from "0".
    settings.days.fill(QStringLiteral("0"));
    settings.days[6] = QStringLiteral("1"); // Sunday
    settings.days[0] = QStringLiteral("2"); // Monday: not ticked
    settings.hours = QStringLiteral("7");
    settings.minutes = QStringLiteral("05");
    const ScheduleValues values = scheduleValuesOf(settings);
    EXPECT_TRUE(values.enabled);
    // The empty memory lets each call be judged alone. The hour "7" matches 07:05 here as a typed
    // hour does in the table.
    EXPECT_TRUE(decideSchedule(values, at(Sunday, "07:05:00"), true, {}).fire);
    EXPECT_FALSE(decideSchedule(values, at(Monday, "07:05:00"), true, {}).fire);
    settings.scheduling = QStringLiteral("2");
    EXPECT_FALSE(scheduleValuesOf(settings).enabled);
}

// Works on its own copy, so a row can hold the disabled schedule beside the enabled one.
ScheduleValues disabled(ScheduleValues values) {
    values.enabled = false;
    return values;
}

// A change of the schedule at 10:05:09 on a Monday, then a tick later in the same minute:
// does it fire? The next Monday at 10:05 it fires in every case.
TEST(ScheduleDecision, AChangeIntoTheCurrentMinuteWaitsForTheNextOccurrence) {
    // A real change whose new values name the current minute uses that minute up. This holds even
    // if the old values named it too: adding Friday to a ticked Monday still stops the run of this
    // Monday. Only setting equal values again leaves the minute free, so a reload does not lose a
    // run.
    const struct {
        const char* name;
        ScheduleValues before;
        ScheduleValues after;
        bool firesLaterThisMinute;
    } cases[] = {
        {"enabled during its minute", disabled(schedule("10", "05")), schedule("10", "05"), false},
        {"hour typed into the minute", schedule("1", "05"), schedule("10", "05"), false},
        {"minute typed into the minute", schedule("10", "0"), schedule("10", "05"), false},
        {"day mode switched to every day", schedule("10", "05", "Only selected days"),
         schedule("10", "05"), false},
        {"today's box ticked", schedule("10", "05", "Only selected days"),
         schedule("10", "05", "Only selected days", {"Monday"}), false},
        {"the same values set again", schedule("10", "05"), schedule("10", "05"), true},
        {"another day's box ticked", schedule("10", "05", "Only selected days", {"Monday"}),
         schedule("10", "05", "Only selected days", {"Monday", "Friday"}), false},
        {"moved from another minute into this one", schedule("10", "06"), schedule("10", "05"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The memory handed in is empty, so nothing has fired in this minute yet. If the tick one
        // second later stays quiet, that is due to the change alone.
        const ScheduleMemory changed =
            afterChange(c.before, c.after, at(Monday, "10:05:09"), ScheduleMemory{});
        EXPECT_EQ(decideSchedule(c.after, at(Monday, "10:05:10"), true, changed).fire,
                  c.firesLaterThisMinute);
        // What was used up is the minute of that one date. The same minute seven days later is
        // free again, with the very memory the change left behind.
        EXPECT_TRUE(decideSchedule(c.after, at(Monday.addDays(7), "10:05:00"), true, changed).fire);
    }

    // A change made before the minute leaves the minute free.
    const ScheduleMemory early = afterChange(disabled(schedule("10", "05")), schedule("10", "05"),
                                             at(Monday, "10:04:59"), ScheduleMemory{});
    // At 10:04:59 the new schedule does not name the current minute yet, so nothing is used up and
    // 10:05:00 fires.
    EXPECT_TRUE(decideSchedule(schedule("10", "05"), at(Monday, "10:05:00"), true, early).fire);
}

TEST(ScheduleDecision, WeekdayNamesAreEnglishFromSunday) {
    // The names are compared with fixed English texts, so weekdayName must not follow the language
    // of the system it runs on.
    const std::vector<std::pair<QDate, QString>> days = {{Sunday, "Sunday"},
                                                         {Monday, "Monday"},
                                                         {Tuesday, "Tuesday"},
                                                         {QDate(2024, 6, 5), "Wednesday"},
                                                         {QDate(2024, 6, 6), "Thursday"},
                                                         {QDate(2024, 6, 7), "Friday"},
                                                         {QDate(2024, 6, 8), "Saturday"}};
    for (const auto& [date, name] : days)
        EXPECT_EQ(weekdayName(date), name) << date.toString(Qt::ISODate).toStdString();
    // An invalid date has no weekday and gives an empty text.
    EXPECT_EQ(weekdayName(QDate()), QString());
}

TEST(ScheduleDecision, TimeFieldsComeFromOneClockValue) {
    // getField counts its fields from 1, not from 0: field 1 of "12:05:00" is "12".
    const QChar colon(QLatin1Char(':'));
    EXPECT_EQ(getField(QStringLiteral("12:05:00"), colon, 1), QStringLiteral("12"));
    EXPECT_EQ(getField(QStringLiteral("12:05:00"), colon, 2), QStringLiteral("05"));
    EXPECT_EQ(getField(QStringLiteral("12:05:00"), colon, 3), QStringLiteral("00"));

    struct Expected {
        const char* time;
        int hour, minute, second;
    };
    // Midnight and the last second of the day are the edges: at both, the date and the weekday
    // must still be those of the moment handed in.
    for (const Expected& e : {Expected{"10:05:00", 10, 5, 0}, Expected{"00:00:00", 0, 0, 0},
                              Expected{"23:59:59", 23, 59, 59}}) {
        const TickMoment moment = readTickMoment(at(Sunday, QString::fromUtf8(e.time)));
        EXPECT_EQ(moment.hour, e.hour) << e.time;
        EXPECT_EQ(moment.minute, e.minute) << e.time;
        EXPECT_EQ(moment.second, e.second) << e.time;
        EXPECT_EQ(moment.weekday, QStringLiteral("Sunday"));
        EXPECT_EQ(moment.date, Sunday);
    }
}

TEST(ScheduleDecision, DelayToTheNextWallClockSecond) {
    // The delay is what is left of the current second: 1000 less its milliseconds. Exactly on a
    // second it is the full 1000 and not 0, since a zero delay would tick again at the same
    // moment.
    const auto delayAt = [](int msec) {
        return msecsToNextSecond(QDateTime(Monday, QTime(10, 5, 0, msec)));
    };
    EXPECT_EQ(delayAt(0), 1000);
    EXPECT_EQ(delayAt(1), 999);
    EXPECT_EQ(delayAt(999), 1);
}

TEST(ScheduleDecision, IdleTicksLandOnMinuteStartsAndNeverWaitLong) {
    // Inside a scheduled minute the next tick comes at the next second: 30.250 waits 750 ms.
    // Outside one it may be up to 10 seconds away, but it neither passes the start of the next
    // minute nor lands between seconds. From 55.000 it waits 5000 ms, to 10:06:00. From 49.400 a
    // wait of 10 seconds would end at 59.400, so it is cut to 9600 ms and ends at 59.000.
    const struct {
        QTime now;
        bool inScheduledMinute;
        int delay;
    } cases[] = {
        {QTime(10, 5, 0, 0), true, 1000},     {QTime(10, 5, 30, 250), true, 750},
        {QTime(10, 5, 55, 0), false, 5000},   {QTime(10, 5, 50, 400), false, 9600},
        {QTime(10, 5, 49, 400), false, 9600}, {QTime(10, 5, 0, 0), false, 10000},
        {QTime(10, 5, 59, 999), false, 1},
    };
    for (const auto& c : cases) {
        const int delay = msecsToNextTick(QDateTime(Monday, c.now), c.inScheduledMinute);
        EXPECT_EQ(delay, c.delay) << c.now.toString("hh:mm:ss.zzz").toStdString();
        // Checks the aim of the delay apart from the numbers in the table: added to the current
        // time, it has to end on a whole second.
        const QTime next = c.now.addMSecs(delay);
        EXPECT_EQ(next.msec(), 0); // always on a second's start
    }
    ScheduleValues values;
    values.enabled = true;
    values.hourText = "7";
    values.minuteText = "05";
    // The seconds play no part, so 07:05:31 still belongs to 07:05, and the typed "7" matches as
    // in the decision itself.
    EXPECT_TRUE(namesMinute(values, QDateTime(Monday, QTime(7, 5, 31))));
    EXPECT_FALSE(namesMinute(values, QDateTime(Monday, QTime(7, 6, 0))));
    // A disabled schedule names no minute, even the one in its fields.
    values.enabled = false;
    EXPECT_FALSE(namesMinute(values, QDateTime(Monday, QTime(7, 5, 31))));
}

} // namespace
} // namespace cfgvault
