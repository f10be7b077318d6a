/*
 * Runs a command through the shell and takes the first line it prints as the password. One loop
 * both collects the output and watches the time limit and the cancel flag; the exit status is
 * judged once the process has ended, and the line is cut out last. A failure after the start wipes
 * the collected bytes, and its message carries none of them.
 */
#include "runs/PasswordCommand.h"

#include "platform/SecretWiping.h"
#include "platform/ShellCommand.h"

#include <QProcess>

#include <algorithm>

namespace cfgvault {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting command looks at the run's cancel flag.
constexpr std::chrono::milliseconds PollInterval{200};

} // namespace

Result<QString> PasswordCommand::run(const QString& command, const std::atomic<bool>* cancelled,
                                     std::chrono::milliseconds timeLimit) {
    QProcess process;
    ShellCommand::prepare(process, command);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return Failure{QStringLiteral("the password command could not be started: %1")
                           .arg(process.errorString())};

    QByteArray output;
    bool lineEnded = false;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    // Empties the pipe even when the line is complete or the limit is reached, so that a talkative
    // command can still run to its end; the surplus is wiped, not kept.
    auto take = [&] {
        QByteArray piece = process.readAll();
        if (!lineEnded && output.size() < MaxOutputBytes)
            output += piece.left(MaxOutputBytes - output.size());
        lineEnded = lineEnded || output.contains('\n');
        wipeSecret(piece);
    };
    while (process.state() != QProcess::NotRunning) {
        const bool isCancelled = cancelled && cancelled->load();
        if (isCancelled || Clock::now() >= deadline) {
            ShellCommand::killGroup(process);
            wipeSecret(output);
            if (isCancelled)
                return Failure{QStringLiteral("the password command was stopped: the run was "
                                              "cancelled")};
            return Failure{
                QStringLiteral("the password command did not end within %1 seconds")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count())};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Waits 200 ms with 5 seconds left, 50 ms with 50 left. The lower bound matters: the
        // deadline may pass after the check above, and Qt takes a wait of -1 as one without limit.
        process.waitForReadyRead(
            int(std::clamp(left, std::chrono::milliseconds(1), PollInterval).count()));
        take();
    }
    take();

    // Comes before the exit code, which is not valid after a crash.
    if (process.exitStatus() == QProcess::CrashExit) {
        wipeSecret(output);
        return Failure{QStringLiteral("the password command was ended by a signal")};
    }
    if (process.exitCode() != 0) {
        wipeSecret(output);
        return Failure{QStringLiteral("the password command ended with exit status %1")
                           .arg(process.exitCode())};
    }
    // "abc\r\nnote" gives "abc"; without a newline the whole output is the line. An empty first
    // line ends as a failure below, whatever follows it.
    const qsizetype lineEnd = output.indexOf('\n');
    QByteArray line = lineEnd < 0 ? output : output.left(lineEnd);
    wipeSecret(output);
    if (line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromUtf8(line);
    wipeSecret(line);
    if (password.isEmpty())
        return Failure{QStringLiteral("the password command printed no password")};
    return password;
}

} // namespace cfgvault
