#pragma once

#include "platform/RunLock.h"
#include "runs/RunKind.h"
#include "schedule/ScheduleDecision.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace cfgvault {

// A scheduled run waiting for another program's run to let go of the run lock.
// While it waits it counts as a run in progress, so nothing else starts; the
// lock is looked at again at each turn of `poll`, until `deadline` or the end of
// the run's scheduled `minute`.
struct ScheduledLockWait {
    ScheduledLockWait(RunKind kind, const ScheduledMinute& minute) : kind(kind), minute(minute) {}

    RunKind kind;
    ScheduledMinute minute;
    std::unique_ptr<RunLock> lock = std::make_unique<RunLock>();
    QDeadlineTimer deadline;
    QTimer poll;
};

} // namespace cfgvault
