#pragma once

#include "schedule/ScheduleDecision.h"

#include <functional>

namespace cfgvault {

// The two schedules of the main window's once-a-second tick and the little each of them
// remembers. The window gathers the settings controls and calls tick(); the decisions and
// their order live here.
class Scheduler {
public:
    // One tick at `moment`, taken once when the tick began. The backup schedule is decided
    // and run first; the reboot schedule is decided when that run is over, at the same
    // moment but with RunIdle read afresh. Both runs are synchronous. An exception from the
    // backup run ends the tick: the reboot schedule is not looked at in it.
    // Ticks may arrive inside a run (its modal dialogs keep the timer going); they find
    // RunIdle false and start nothing.
    void tick(const QDateTime& moment, const ScheduleValues& download, const ScheduleValues& reboot,
              const std::function<bool()>& runIdle, const std::function<void()>& startBackup,
              const std::function<void()>& startReboot);

    // The settings page's schedules as they are after a change at `moment`: a schedule
    // changed into that very minute waits for its next occurrence (afterChange). Values
    // set again unchanged (a reload of the same store) change nothing.
    void valuesChanged(const ScheduleValues& download, const ScheduleValues& reboot,
                       const QDateTime& moment);

private:
    // Decides one schedule and, when it is due, records the start before running it, so
    // that a tick inside the run already knows this minute is taken.
    static void runWhenDue(ScheduleMemory& memory, const ScheduleValues& values,
                           const QDateTime& moment, const std::function<bool()>& runIdle,
                           const std::function<void()>& start);

    ScheduleMemory m_download;
    ScheduleMemory m_reboot;
    // The values of the last change; a window starts with both schedules off.
    ScheduleValues m_downloadValues;
    ScheduleValues m_rebootValues;
};

} // namespace cfgvault
