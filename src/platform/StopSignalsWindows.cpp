#include "platform/StopSignals.h"

#include <windows.h>

#include <csignal>

namespace cfgvault::StopSignals {

namespace {

std::atomic<bool> stop{false};
std::atomic<int> received{0};
// Set by the first stop, for a wait to end at once.
HANDLE stopEvent = nullptr;

// Windows calls this on a thread of its own for the console's events: Ctrl+C
// stands for SIGINT, and Ctrl+Break, the console's closing, the user's signing
// off and the system's shutdown for SIGTERM. Handled, they do not end the
// process; the run sees its cancel and ends it in its own time (Windows gives
// a closing console a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    received.compare_exchange_strong(none, number);
    stop.store(true);
    if (stopEvent)
        SetEvent(stopEvent);
    return TRUE;
}

} // namespace

void watch() {
    if (!stopEvent)
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

const std::atomic<bool>& stopRequested() {
    return stop;
}

bool sleepUnlessStopped(std::chrono::milliseconds duration) {
    if (stop.load())
        return false;
    if (!stopEvent) {
        Sleep(DWORD(duration.count()));
        return !stop.load();
    }
    WaitForSingleObject(stopEvent, DWORD(duration.count()));
    return !stop.load();
}

// No descriptor to wait on: the service's loop looks at the flag between its
// waits instead.
int wakeDescriptor() {
    return -1;
}

int signalNumber() {
    return received.load();
}

int exitStatus() {
    return 128 + received.load();
}

} // namespace cfgvault::StopSignals
