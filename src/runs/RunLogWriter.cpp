/*
 * Turns the events of a run into lines of the activity log and appends them to the log file in the
 * store folder. runStarted must come first, as it keeps the run's kind, which hostCompleted needs
 * to word each host's line. The settings are asked again at every event, so logging switched off
 * halfway stops the lines from there on. The message builders are static and use only their
 * arguments.
 */
#include "runs/RunLogWriter.h"

#include "log/ActivityLog.h"
#include "model/HostFieldRules.h"
#include "runs/RunSettingsSource.h"

#include <QFileInfo>

namespace cfgvault {

QString RunLogWriter::hostMessage(RunKind kind, const HostOutcome& outcome) {
    const bool backup = kind == RunKind::Backup;
    const QString host = shownAddress(outcome.host.host);
    const QString& alias = outcome.host.alias;
    if (kind == RunKind::Restore) {
        if (outcome.succeeded)
            return QStringLiteral("[Inf] Restore host: ") + host + QStringLiteral(" (") + alias +
                   QStringLiteral(")  -  success.");
        // The device's own reason: a refused file is no matter of the host's settings.
        QString line = QStringLiteral("[Err] Restoring host: ") + host +
                       QStringLiteral(", check host configuration (") + alias +
                       QStringLiteral(").");
        // The reason follows the full stop as it came, so a refused restore to fw1 ends in "(fw1).
        // <reason>"; with no reason the line ends at the full stop.
        if (!outcome.failure.isEmpty())
            line += QLatin1Char(' ') + outcome.failure;
        return line;
    }
    if (outcome.succeeded) {
        return (backup ? QStringLiteral("[Inf] Download config from: ")
                       : QStringLiteral("[Inf] Reboot host: ")) +
               host + QStringLiteral(" (") + alias + QStringLiteral(")  -  success.");
    }
    // outcome.failure stays out of this line, unlike for a restore: a backup or reboot whose
    // attempts failed only points to the host's settings.
    QString line = (backup ? QStringLiteral("[Err] Download config from: ")
                           : QStringLiteral("[Err] Rebooting host: ")) +
                   host + QStringLiteral(", check host configuration (") + alias +
                   QStringLiteral(").");
    // The device did its part; the settings to check are the store's.
    if (!outcome.fileFailure.isEmpty())
        line += QLatin1Char(' ') + outcome.fileFailure;
    return line;
}

void RunLogWriter::runStarted(RunKind kind, int) {
    m_kind = kind;
}

QString RunLogWriter::repinMessage(const Host& host) {
    return QStringLiteral("[Inf] New certificate of: ") + shownAddress(host.host) +
           QStringLiteral(" (") + host.alias +
           QStringLiteral(")  -  trusted by the system, key pinned.");
}

void RunLogWriter::keyPinned(const Host& host, const QString&, bool verified) {
    // A first pin is what every new host goes through; a replaced one is news.
    if (verified && m_settings.loggingEnabled())
        append(logEntryLine(repinMessage(host), m_settings.timeFormats()));
}

void RunLogWriter::hostCompleted(const HostOutcome& outcome) {
    if (m_settings.loggingEnabled())
        append(logEntryLine(hostMessage(m_kind, outcome), m_settings.timeFormats()));
}

// Logging is tested once more here, so a run whose host lines were written gets no separator if
// logging was switched off before the end.
void RunLogWriter::runFinished(RunKind, const RunSummary& summary) {
    if (!m_settings.loggingEnabled())
        return;
    // Cancelled after 3 of 10 hosts, the run logs "[Inf] Run cancelled: 3 of 10 hosts done", and
    // the separator still follows.
    if (summary.cancelled) {
        append(logEntryLine(QStringLiteral("[Inf] Run cancelled: %1 of %2 hosts done")
                                .arg(summary.hostsDone)
                                .arg(summary.hosts),
                            m_settings.timeFormats()));
    }
    append(logSeparatorLine());
}

QString RunLogWriter::scheduledRunNotStartedMessage(RunKind kind) {
    return QStringLiteral("[Err] Scheduled %1 run not started: another run is in progress.")
        .arg(runName(kind));
}

void RunLogWriter::logScheduledRunNotStarted(const QString& storePath, bool logging,
                                             const DateTimeFormats& formats, RunKind kind) {
    // isDir() is false for a missing path and for a plain file, so nothing is written for either.
    if (logging && QFileInfo(storePath).isDir())
        appendLogLine(logEntryLine(scheduledRunNotStartedMessage(kind), formats),
                      logFilePath(storePath));
}

void RunLogWriter::append(const QString& line) {
    appendLogLine(line, logFilePath(m_settings.storePath()));
}

} // namespace cfgvault
