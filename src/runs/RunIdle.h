#pragma once

namespace cfgvault {

// `RunIdle`: process-wide, 1 while no backup or reboot run is in progress and 0
// during one. The scheduler starts nothing and the run buttons do nothing while
// it is 0, since error boxes and folder choosers of a run run nested event loops.
int RunIdle();
void setRunIdle(int value);

// RunIdle() == 1: a run may start now.
bool runIdle();

// Claims the run: sets RunIdle from 1 to 0, or claims nothing when it is already
// 0 (another run is in progress). A claimed guard sets RunIdle back to 1 however
// the run ends, an exception included.
class RunIdleGuard {
public:
    RunIdleGuard();
    ~RunIdleGuard();
    RunIdleGuard(const RunIdleGuard&) = delete;
    RunIdleGuard& operator=(const RunIdleGuard&) = delete;

    bool claimed() const { return m_claimed; }
    // Sets RunIdle back to 1 before the guard's scope ends (a run does so before
    // it writes its closing log line); later calls do nothing.
    void release();

private:
    bool m_claimed;
};

} // namespace cfgvault
