#include "device/RunIdle.h"

#include <atomic>

namespace cfgvault {

namespace {
// Atomic so that a run on a worker thread (a command line) and the scheduler never race.
std::atomic<int> runIdleFlag{1};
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

RunIdleGuard::RunIdleGuard() {
    setRunIdle(0);
}

RunIdleGuard::~RunIdleGuard() {
    release();
}

void RunIdleGuard::release() {
    setRunIdle(1);
}

} // namespace cfgvault
