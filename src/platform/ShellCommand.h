#pragma once

#include <QString>

class QProcess;

namespace cfgvault {

// A user's command line (a hook, a password command) run by the system's
// shell, in a process group of its own, so that ending it ends what it
// started too.
namespace ShellCommand {

// Sets `process` up to run `command` through the shell; start() then starts it.
void prepare(QProcess& process, const QString& command);
// Kills the command and everything in its group at once, and waits for the shell.
void killGroup(QProcess& process);

} // namespace ShellCommand

} // namespace cfgvault
