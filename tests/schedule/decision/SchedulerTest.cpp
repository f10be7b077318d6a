#include "schedule/Scheduler.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace cfgvault {
namespace {

const QDate Monday(2024, 6, 3);

ScheduleValues everyDayAt(const char* hour, const char* minute) {
    ScheduleValues values;
    values.enabled = true;
    values.dayMode = QStringLiteral("Every day");
    values.hourText = QString::fromUtf8(hour);
    values.minuteText = QString::fromUtf8(minute);
    return values;
}

QDateTime at(int hour, int minute, int second) {
    return QDateTime(Monday, QTime(hour, minute, second));
}

// The main window's side of a tick: RunIdle and the two runs, which set RunIdle to 0 while
// they work and may see ticks of their own (their modal dialogs keep the timer going).
struct Window {
    Scheduler scheduler;
    ScheduleValues download;
    ScheduleValues reboot;
    bool runIdle = true;
    std::vector<std::string> events;
    std::vector<QDateTime> ticksDuringBackup;
    bool backupThrows = false;

    void tick(const QDateTime& moment) {
        scheduler.tick(
            moment, download, reboot, [this] { return runIdle; }, [this] { run("backup"); },
            [this] { run("reboot"); });
    }

    void run(const std::string& name) {
        events.push_back(name + (runIdle ? "" : " while busy"));
        runIdle = false;
        if (name == "backup") {
            for (const QDateTime& moment : ticksDuringBackup)
                tick(moment);
            if (backupThrows) {
                runIdle = true; // the run's guard
                throw std::runtime_error("backup failed");
            }
        }
        runIdle = true;
    }
};

TEST(Scheduler, BothDueInOneTickRunBackupFirstThenRebootWithRunIdleReadAfresh) {
    Window window;
    window.download = everyDayAt("10", "05");
    window.reboot = everyDayAt("10", "05");
    window.ticksDuringBackup = {at(10, 5, 1), at(10, 5, 2)}; // find RunIdle 0: start nothing
    window.tick(at(10, 5, 0));
    EXPECT_EQ(window.events, (std::vector<std::string>{"backup", "reboot"}));

    window.ticksDuringBackup.clear();
    window.tick(at(10, 5, 3));
    EXPECT_EQ(window.events.size(), 2u) << "a later tick of the minute starts nothing";
}

TEST(Scheduler, RebootMinuteThatPassesDuringABackupIsNotMadeUp) {
    Window window;
    window.download = everyDayAt("10", "05");
    window.reboot = everyDayAt("10", "06");
    for (int second = 0; second < 60; ++second)
        window.ticksDuringBackup.push_back(at(10, 6, second));
    window.tick(at(10, 5, 0));
    window.ticksDuringBackup.clear();
    window.tick(at(10, 7, 0));
    EXPECT_EQ(window.events, std::vector<std::string>{"backup"});
}

TEST(Scheduler, BackupFailureEndsTheTickBeforeTheRebootSchedule) {
    Window window;
    window.download = everyDayAt("10", "05");
    window.reboot = everyDayAt("10", "05");
    window.backupThrows = true;
    EXPECT_THROW(window.tick(at(10, 5, 0)), std::runtime_error);
    EXPECT_EQ(window.events, std::vector<std::string>{"backup"});

    // The next tick of the minute finds the reboot still due, the backup already done.
    window.backupThrows = false;
    window.tick(at(10, 5, 1));
    EXPECT_EQ(window.events, (std::vector<std::string>{"backup", "reboot"}));
}

TEST(Scheduler, ASchedulePutIntoTheCurrentMinuteStartsNothingUntilItsNextOccurrence) {
    Window window;
    window.download = everyDayAt("10", "05");
    window.reboot = everyDayAt("10", "05");
    // The download schedule was set long before; the reboot schedule is enabled at 10:05:09.
    window.reboot.enabled = false;
    window.scheduler.valuesChanged(window.download, window.reboot, at(9, 0, 0));
    window.tick(at(10, 5, 8)); // a late first tick: the backup still fires
    window.reboot.enabled = true;
    window.scheduler.valuesChanged(window.download, window.reboot, at(10, 5, 9));
    window.tick(at(10, 5, 10));
    EXPECT_EQ(window.events, std::vector<std::string>{"backup"});

    // The next day a reload inside the minute sets the same values again: both still fire.
    const QDate tuesday = Monday.addDays(1);
    window.scheduler.valuesChanged(window.download, window.reboot,
                                   QDateTime(tuesday, QTime(10, 5, 0)));
    window.tick(QDateTime(tuesday, QTime(10, 5, 1)));
    EXPECT_EQ(window.events, (std::vector<std::string>{"backup", "backup", "reboot"}));
}

} // namespace
} // namespace cfgvault
