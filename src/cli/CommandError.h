#pragma once

#include <QString>

#include <stdexcept>

namespace cfgvault {

// The exit codes of a command: everything done; a host failed; a usage or
// set-up error (bad arguments, no store folder, a file that cannot be read); a
// backup whose versions the history did not keep.
enum ExitCode : int { ExitDone = 0, ExitHostFailed = 1, ExitUsage = 2, ExitHistoryFailed = 3 };

// A usage or set-up error: the command ends with ExitUsage and the message as
// one line on standard error.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace cfgvault
