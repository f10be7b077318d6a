#pragma once

#include "history/HistoryCommit.h"
#include "history/HostConfiguration.h"
#include "runs/RunSink.h"

#include <QDateTime>
#include <QList>

namespace cfgvault {

class RunSettingsSource;

// The history's side of a backup run: what the hosts' downloads were, kept as
// one commit in the store folder's history when the run ends (while "Keep
// every version" is on). A history that cannot be written never fails the run:
// the reason goes into the log as "[Err] History: <reason>" (while logging is
// on), and the next run tries again.
class HistoryKeeper : public RunSink {
public:
    explicit HistoryKeeper(const RunSettingsSource& settings) : m_settings(settings) {}

    void runStarted(RunKind kind, int hosts) override;
    void hostFinished(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

    // What the last run committed: the changed hosts, nothing when none changed
    // or the history is off or failed.
    const HistoryCommit& lastCommit() const { return m_commit; }

private:
    void logError(const QString& reason) const;

    const RunSettingsSource& m_settings;
    RunKind m_kind = RunKind::Backup;
    QDateTime m_runTime;
    QList<HostConfiguration> m_downloaded;
    HistoryCommit m_commit;
};

} // namespace cfgvault
