#include "platform/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace cfgvault::StopSignals {

namespace {

std::atomic<bool> stop{false};
std::atomic<int> received{0};

extern "C" void onStopSignal(int number) {
    // Only lock-free atomics here: nothing else is safe in a signal handler.
    int none = 0;
    received.compare_exchange_strong(none, number);
    stop.store(true);
}

} // namespace

void watch() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& stopRequested() {
    return stop;
}

bool sleepUnlessStopped(std::chrono::milliseconds duration) {
    // nanosleep, unlike std::this_thread::sleep_for, returns when the signal
    // interrupts it (the handler is installed without SA_RESTART).
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec remaining{.tv_sec = time_t(seconds.count()),
                       .tv_nsec = long((duration - seconds).count()) * 1'000'000};
    while (!stop.load()) {
        if (nanosleep(&remaining, &remaining) == 0)
            return true;
        if (errno != EINTR)
            return !stop.load();
    }
    return false;
}

int signalNumber() {
    return received.load();
}

int exitStatus() {
    return 128 + received.load();
}

} // namespace cfgvault::StopSignals
