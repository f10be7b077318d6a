#include "platform/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace cfgvault::StopSignals {

namespace {

std::atomic<bool> stop{false};
std::atomic<int> received{0};
// The pipe a signal writes a byte into, so that an event loop can wait for it.
int wakePipe[2] = {-1, -1};

extern "C" void onStopSignal(int number) {
    // Only lock-free atomics and write(2) here: nothing else is safe in a
    // signal handler.
    int none = 0;
    received.compare_exchange_strong(none, number);
    stop.store(true);
    if (wakePipe[1] >= 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], "x", 1);
        errno = saved;
    }
}

} // namespace

void watch() {
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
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

int wakeDescriptor() {
    return wakePipe[0];
}

int signalNumber() {
    return received.load();
}

int exitStatus() {
    return 128 + received.load();
}

} // namespace cfgvault::StopSignals
