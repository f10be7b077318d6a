#include "runs/RunIdle.h"

#include <atomic>

namespace cfgvault {

namespace {
// Atomic so that claiming a run is one step even when a command line runs one
// on another thread.
std::atomic<int> runIdleFlag{1};

bool claimRun() {
    int idle = 1;
    return runIdleFlag.compare_exchange_strong(idle, 0);
}
} // namespace

int RunIdle() {
    return runIdleFlag.load();
}

void setRunIdle(int value) {
    runIdleFlag.store(value);
}

bool runIdle() {
    return RunIdle() == 1;
}

RunIdleGuard::RunIdleGuard() : m_claimed(claimRun()) {}

RunIdleGuard::~RunIdleGuard() {
    release();
}

void RunIdleGuard::release() {
    if (m_claimed)
        setRunIdle(1);
    m_claimed = false;
}

} // namespace cfgvault
