#include "runs/HostResultKeeper.h"

#include "history/HistoryError.h"
#include "history/HistoryRepository.h"
#include "model/HostResults.h"
#include "runs/HistoryKeeper.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

void HostResultKeeper::runStarted(RunKind kind, int) {
    m_kind = kind;
    m_succeeded.clear();
}

void HostResultKeeper::hostFinished(const HostOutcome& outcome) {
    if (m_kind != RunKind::Backup)
        return;
    HostResults::recordAttempt(outcome.host.alias, QDateTime::currentDateTimeUtc(),
                               outcome.succeeded ? QString() : outcome.failure);
    if (outcome.succeeded)
        m_succeeded << outcome.host.alias;
}

void HostResultKeeper::runFinished(RunKind, const RunSummary&) {
    if (m_kind != RunKind::Backup || !m_settings.keepHistory())
        return;
    recordChanges();
    recordKnownVersions();
}

void HostResultKeeper::recordChanges() const {
    const HistoryCommit& commit = m_history.lastCommit();
    for (const QString& alias : commit.changedAliases)
        HostResults::recordVersion(alias, m_history.lastRunTime(), commit.commitId);
}

// A host the history knew before its results were kept (a store older than
// them) has its newest version told at its next good backup, not only at its
// next change, which may be months away.
void HostResultKeeper::recordKnownVersions() const {
    QStringList unknown;
    for (const QString& alias : m_succeeded) {
        if (HostResults::read(alias).version.isEmpty())
            unknown << alias;
    }
    if (unknown.isEmpty() || !HistoryRepository::existsIn(m_settings.storePath()))
        return;
    try {
        HistoryRepository history(m_settings.storePath());
        for (const QString& alias : unknown) {
            const QList<HistoryVersion> versions = history.versions(alias);
            if (!versions.isEmpty())
                HostResults::recordVersion(alias, versions.first().runTime,
                                           versions.first().commitId);
        }
    } catch (const HistoryError&) {
        // The history's troubles are told by the history's own side of the run.
    }
}

} // namespace cfgvault
