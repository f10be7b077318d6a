#pragma once

#include "platform/RunLock.h"
#include "runs/RunKind.h"
#include "schedule/Scheduler.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace cfgvault {

class Console;
class RunNoticeSender;
struct RunNotice;

// The stored schedules without a window: each tick reads both schedules from
// the store and hands them to the same Scheduler the window ticks, so a change
// made by "cfgvault set" or the Settings page counts from the next tick, and a
// schedule changed into its own minute waits for its next occurrence there too.
// A due run takes the run lock, claims its minute in the store and runs as a
// command's run does (the log, the history, the hooks, the results), so a window
// open on the same store never runs the same minute again.
class ScheduleService {
public:
    explicit ScheduleService(Console& console);
    ~ScheduleService();

    // Ticks until SIGTERM or SIGINT; a run in progress then is cancelled as the
    // window's Cancel does.
    void run();

    // For tests: the clock the ticks read.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    enum class LockWait { Acquired, RunElsewhere, NotStarted, Stopped };

    // One tick; returns how long to sleep until the next one.
    int tick();
    void runScheduled(RunKind kind, const ScheduledMinute& minute);
    LockWait waitForLock(RunLock& lock, RunKind kind, const ScheduledMinute& minute);
    void runHoldingLock(RunKind kind);
    void sayWhenChanged(const ScheduleValues& backup, const ScheduleValues& reboot);
    void sayError(const QString& message);
    void sendNotice(const RunNotice& notice);
    // Waits for the next tick with the event loop going, so that a notice's
    // action is served meanwhile; a stop signal ends the wait at once.
    void waitForNextTick(int msecs);

    Console& m_console;
    std::unique_ptr<RunNoticeSender> m_notices;
    Scheduler m_scheduler;
    std::optional<std::pair<ScheduleValues, ScheduleValues>> m_said;
    QDateTime m_lastTick; // invalid before the first
    QString m_lastError;
};

} // namespace cfgvault
