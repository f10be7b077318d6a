/*
 * Gathers the successful downloads of a backup run and writes them as one history commit when the
 * run ends. The calls must come in the order of a run: runStarted empties the state, hostFinished
 * fills the list, runFinished commits it. The resulting commit stays readable until the next
 * runStarted, which lets sinks called later in the same run build on it.
 */
#include "runs/HistoryKeeper.h"

#include "history/HistoryError.h"
#include "history/HistoryLocks.h"
#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

void HistoryKeeper::runStarted(RunKind kind, int) {
    m_kind = kind;
    m_runTime = QDateTime::currentDateTime();
    m_downloaded.clear();
    // Without this reset, a run that commits nothing would still show the previous run's changed
    // hosts.
    m_commit = HistoryCommit{};
}

void HistoryKeeper::hostFinished(const HostOutcome& outcome) {
    if (m_kind == RunKind::Backup && outcome.succeeded && !outcome.backupFile.isEmpty())
        // A large download was not kept in memory: the history reads its day file.
        m_downloaded.append(
            HostConfiguration{outcome.host.alias, outcome.configuration,
                              outcome.configuration.isEmpty() ? outcome.backupFile : QString()});
}

void HistoryKeeper::runFinished(RunKind, const RunSummary&) {
    if (m_kind != RunKind::Backup || m_downloaded.isEmpty() || !m_settings.keepHistory())
        return;
    try {
        // Stands inside the try, so a HistoryError from the cleaning is reported like one from the
        // commit.
        removeStaleLocks();
        HistoryRepository history(m_settings.storePath());
        m_commit = history.commitRun(m_runTime, m_downloaded);
        // A refused Alias is told on its own; the commit just returned is kept.
        for (const QString& alias : m_commit.refusedAliases) {
            failed(
                QStringLiteral("the Alias \"%1\" cannot name a folder in the history").arg(alias));
        }
    } catch (const HistoryError& e) {
        failed(QString::fromUtf8(e.what()));
    }
    // Reached after a caught error too.
    m_downloaded.clear();
}

void HistoryKeeper::removeStaleLocks() {
    const QStringList removed =
        HistoryLocks::removeStale(HistoryRepository::folderIn(m_settings.storePath()));
    for (const QString& path : removed) {
        log(QStringLiteral("[Inf] History: removed the lock '%1' that a run cut short left behind")
                .arg(path));
        if (m_frontEnd)
            m_frontEnd->historyLockRemoved(path);
    }
}

void HistoryKeeper::failed(const QString& reason) {
    log(QStringLiteral("[Err] History: ") + reason);
    if (m_frontEnd)
        m_frontEnd->historyFailed(reason);
}

void HistoryKeeper::log(const QString& message) const {
    if (m_settings.loggingEnabled())
        appendLogLine(logEntryLine(message, m_settings.timeFormats()),
                      logFilePath(m_settings.storePath()));
}

} // namespace cfgvault
