#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace cfgvault {

// How a hook's command ended, and the start of what it wrote.
struct HookResult {
    enum class End {
        Exited,     // on its own, with `status`
        Signalled,  // by the signal `status`
        TimedOut,   // killed with its process group at the time limit
        Cancelled,  // killed with its process group because the run was cancelled
        NotStarted, // /bin/sh could not be started; `error` says why
    };
    End end = End::Exited;
    int status = 0;
    QStringList firstLines; // its standard output and error, merged, cleaned for the log
    QString error;
};

// What a hook runs, and where.
struct HookLaunch {
    QString command; // given to /bin/sh -c as it is
    QProcessEnvironment environment;
    QString folder; // its working folder
    std::chrono::milliseconds timeLimit{0};
    const std::atomic<bool>* cancelled = nullptr;
};

// One hook command, run by /bin/sh -c to its end, and at most for its time
// limit. It runs in a process group of its own, so that at the limit the whole
// of it goes, a pipe's other commands and whatever it left in the background
// included, and so that a terminal's Ctrl+C meant for us does not reach it
// first. Its input is empty. Of its output only the first lines are kept, each
// cut short; the rest is read and dropped, so a hook that writes without end
// neither stalls on a full pipe nor fills our memory.
class HookProcess {
public:
    static constexpr int KeptLines = 5;
    static constexpr int KeptLineLength = 200;

    // Blocks until the hook ends, is killed at its limit, or the run is
    // cancelled; to be called off the window's thread.
    static HookResult run(const HookLaunch& launch);
};

} // namespace cfgvault
