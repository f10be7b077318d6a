#include "platform/ShellCommand.h"

#include <QProcess>

#include <windows.h>

namespace cfgvault::ShellCommand {

// cmd.exe reads the line as typed, quotes and all (/S), without the user's
// AutoRun commands (/D), in a console process group of its own and without a
// window of its own.
void prepare(QProcess& process, const QString& command) {
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/D /S /C \"%1\"").arg(command));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    });
}

// The shell ends at once; what it started ends with it only where it reads its
// console (a job object around the command would take the rest too).
void killGroup(QProcess& process) {
    process.kill();
    process.waitForFinished(-1);
}

} // namespace cfgvault::ShellCommand
