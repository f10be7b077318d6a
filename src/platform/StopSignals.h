#pragma once

#include <atomic>
#include <chrono>

namespace cfgvault {

// The signals that ask a command to stop (SIGINT from the terminal, SIGTERM
// from systemd): once watched, they set a flag that a run reads as its cancel,
// instead of ending the process in the middle of a file.
namespace StopSignals {

// Starts watching both signals; the first one sets the flag.
void watch();
// Set once a watched signal came.
const std::atomic<bool>& stopRequested();
// Sleeps for `duration`, or less when a watched signal comes meanwhile: a
// service waiting for its next minute ends at once when systemd stops it.
// False when a signal came.
bool sleepUnlessStopped(std::chrono::milliseconds duration);
// A descriptor that becomes readable once a watched signal came, for an event
// loop to wait on (a QSocketNotifier); -1 before watch() or without a pipe.
int wakeDescriptor();
// The signal that came (SIGINT or SIGTERM), or 0.
int signalNumber();
// The exit status of a command stopped by that signal: 128 + its number
// (130 for SIGINT, 143 for SIGTERM).
int exitStatus();

} // namespace StopSignals
} // namespace cfgvault
