#pragma once

#include "platform/RunLock.h"
#include "runs/RunKind.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace cfgvault {

// A scheduled run waiting for another program's run to let go of the run lock.
// While it waits it counts as a run in progress, so nothing else starts; the
// lock is looked at again at each turn of `poll`.
struct ScheduledLockWait {
    explicit ScheduledLockWait(RunKind kind) : kind(kind) {}

    RunKind kind;
    std::unique_ptr<RunLock> lock = std::make_unique<RunLock>();
    QDeadlineTimer deadline;
    QTimer poll;
};

} // namespace cfgvault
