#include "runs/HookProcess.h"

#include "platform/ShellCommand.h"

#include <QProcess>

#include <algorithm>
#include <optional>

namespace cfgvault {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting hook looks at the run's cancel flag.
constexpr std::chrono::milliseconds PollInterval{200};
// A line longer than this is taken as it stands; the rest of it is dropped.
constexpr qsizetype MaxPendingBytes = HookProcess::KeptLineLength * 4;

// A line as the log can hold it: valid text, no control characters, no "|",
// which separates the log's fields, and no longer than KeptLineLength.
QString cleanedLine(const QByteArray& bytes) {
    QString line = QString::fromUtf8(bytes);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('|'))
            c = QChar(0x00A6); // broken bar
    }
    line = line.trimmed();
    if (line.size() > HookProcess::KeptLineLength)
        line = line.left(HookProcess::KeptLineLength) + QChar(0x2026); // ellipsis
    return line;
}

// The first lines of a stream of output, taken as it comes.
class FirstLines {
public:
    void take(const QByteArray& bytes) {
        for (const char byte : bytes) {
            if (full())
                return;
            if (byte == '\n') {
                endLine();
            } else if (!m_skippingToEnd) {
                m_pending.append(byte);
                if (m_pending.size() >= MaxPendingBytes) {
                    endLine();
                    m_skippingToEnd = true;
                }
            }
        }
    }
    QStringList finish() {
        if (!m_pending.isEmpty() && !full())
            endLine();
        return m_lines;
    }

private:
    bool full() const { return m_lines.size() >= HookProcess::KeptLines; }
    void endLine() {
        if (!m_skippingToEnd)
            m_lines << cleanedLine(m_pending);
        m_pending.clear();
        m_skippingToEnd = false;
    }

    QStringList m_lines;
    QByteArray m_pending;
    bool m_skippingToEnd = false;
};

bool cancelled(const HookLaunch& launch) {
    return launch.cancelled && launch.cancelled->load();
}

} // namespace

HookResult HookProcess::run(const HookLaunch& launch) {
    QProcess process;
    ShellCommand::prepare(process, launch.command);
    process.setProcessEnvironment(launch.environment);
    process.setWorkingDirectory(launch.folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        return HookResult{.end = HookResult::End::NotStarted,
                          .status = 0,
                          .firstLines = {},
                          .error = process.errorString()};
    }

    FirstLines output;
    std::optional<HookResult::End> killed;
    const Clock::time_point deadline = Clock::now() + launch.timeLimit;
    while (process.state() != QProcess::NotRunning) {
        if (cancelled(launch) || Clock::now() >= deadline) {
            killed = cancelled(launch) ? HookResult::End::Cancelled : HookResult::End::TimedOut;
            ShellCommand::killGroup(process);
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        process.waitForReadyRead(
            int(std::clamp(left, std::chrono::milliseconds(1), PollInterval).count()));
        output.take(process.readAll());
    }
    output.take(process.readAll());

    HookResult result;
    result.firstLines = output.finish();
    if (killed) {
        result.end = *killed;
    } else {
        // A shell ended by a signal reports the signal's number as its code.
        result.end = process.exitStatus() == QProcess::CrashExit ? HookResult::End::Signalled
                                                                 : HookResult::End::Exited;
        result.status = process.exitCode();
    }
    return result;
}

} // namespace cfgvault
