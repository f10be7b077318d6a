#include "platform/ShellCommand.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace cfgvault::ShellCommand {

void prepare(QProcess& process, const QString& command) {
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command});
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killGroup(QProcess& process) {
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.waitForFinished(-1); // its shell at least is gone: SIGKILL cannot be ignored
}

} // namespace cfgvault::ShellCommand
