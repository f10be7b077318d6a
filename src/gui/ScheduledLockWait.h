#pragma once

#include "runs/RunIdle.h"
#include "runs/RunKind.h"
#include "platform/RunLock.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace cfgvault {

// A scheduled run waiting for another program's run to let go of the run lock.
// While it waits it counts as a run in progress (it holds RunIdle), so nothing
// else starts; the lock is looked at again at each turn of `poll`.
struct ScheduledLockWait {
    explicit ScheduledLockWait(RunKind kind) : kind(kind) {}

    RunKind kind;
    RunLock lock;
    RunIdleGuard idle;
    QDeadlineTimer deadline;
    QTimer poll;
};

} // namespace cfgvault
