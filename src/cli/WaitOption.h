#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <chrono>

namespace cfgvault::WaitOption {

// --wait SECONDS of the commands that run on devices: how long to wait for
// another run to end before giving up (none unless given).
QCommandLineOption option();
// The wait it asks for; a CommandError for a text that is no number of seconds
// between 0 and a day.
std::chrono::milliseconds waitTime(const QCommandLineParser& parser);

} // namespace cfgvault::WaitOption
