/*
 * Carries each schedule's memory from tick to tick and turns a due decision into a call of the
 * matching start function. Changed settings must be reported through valuesChanged, since tick
 * does not compare its values with earlier ones.
 */
#include "schedule/Scheduler.h"

namespace cfgvault {

void Scheduler::tick(const QDateTime& moment, const ScheduleValues& download,
                     const ScheduleValues& reboot, const std::function<bool()>& runIdle,
                     const std::function<void()>& startBackup,
                     const std::function<void()>& startReboot) {
    runWhenDue(m_download, download, moment, runIdle, startBackup);
    runWhenDue(m_reboot, reboot, moment, runIdle, startReboot);
}

void Scheduler::valuesChanged(const ScheduleValues& download, const ScheduleValues& reboot,
                              const QDateTime& moment) {
    // Both comparisons need the previous values, so these are replaced only afterwards.
    m_download = afterChange(m_downloadValues, download, moment, m_download);
    m_reboot = afterChange(m_rebootValues, reboot, moment, m_reboot);
    m_downloadValues = download;
    m_rebootValues = reboot;
}

void Scheduler::runWhenDue(ScheduleMemory& memory, const ScheduleValues& values,
                           const QDateTime& moment, const std::function<bool()>& runIdle,
                           const std::function<void()>& start) {
    const ScheduleDecision decision = decideSchedule(values, moment, runIdle(), memory);
    // Stored before start(), so the minute stays taken even when the run throws.
    memory = decision.memory;
    if (decision.fire)
        start();
}

} // namespace cfgvault
