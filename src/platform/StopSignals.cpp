#include "platform/StopSignals.h"

#include <csignal>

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

int signalNumber() {
    return received.load();
}

int exitStatus() {
    return 128 + received.load();
}

} // namespace cfgvault::StopSignals
