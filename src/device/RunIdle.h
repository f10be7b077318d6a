#pragma once

namespace cfgvault {

// `RunIdle`: process-wide, 1 while no backup or reboot run is in progress and 0
// during one. The scheduler starts nothing and the run buttons do nothing while
// it is 0, since error boxes and folder choosers of a run run nested event loops.
int RunIdle();
void setRunIdle(int value);

// RunIdle() == 1: a run may start now.
bool runIdle();

// Holds RunIdle at 0 for the length of a run and sets it back to 1 however the
// run ends, an exception included.
class RunIdleGuard {
public:
    RunIdleGuard();
    ~RunIdleGuard();
    RunIdleGuard(const RunIdleGuard&) = delete;
    RunIdleGuard& operator=(const RunIdleGuard&) = delete;

    // Sets RunIdle back to 1 before the end of the guard's scope (a run does so
    // before it writes its closing log line).
    void release();
};

} // namespace cfgvault
