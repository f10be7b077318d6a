#pragma once

#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <chrono>

namespace cfgvault {

// A host's password command: run by /bin/sh -c at each attempt that needs the
// password, its first line of output is the password. Nothing it writes is
// kept, logged or shown: a command that fails is told by its exit status
// alone, since its output may be the secret or part of it. It runs in a
// process group of its own, killed whole at the time limit or when the run is
// cancelled; its input is empty and its errors go nowhere.
class PasswordCommand {
public:
    static constexpr std::chrono::seconds TimeLimit{60};
    // More than any password; the rest of a longer line is not read.
    static constexpr qsizetype MaxOutputBytes = 64 * 1024;

    // The password, or why there is none.
    static Result<QString> run(const QString& command, const std::atomic<bool>* cancelled = nullptr,
                               std::chrono::milliseconds timeLimit = TimeLimit);
};

} // namespace cfgvault
