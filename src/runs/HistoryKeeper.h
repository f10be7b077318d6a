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
// on) and to the front end as historyFailed (whatever the logging), and the
// next run tries again.
//
// It works under the user's run lock, which every run holds: no other writer
// of ours is at work then, so a lock file in the history is one that a run cut
// short left behind. It is removed before the commit (historyLockRemoved, and
// "[Inf] History: ..." while logging is on); left there, it would keep every
// later version out.
class HistoryKeeper : public RunSink {
public:
    // `frontEnd`, when given, hears of the history's events: a lock removed, a
    // failure.
    explicit HistoryKeeper(const RunSettingsSource& settings, RunSink* frontEnd = nullptr)
        : m_settings(settings), m_frontEnd(frontEnd) {}

    void runStarted(RunKind kind, int hosts) override;
    void hostFinished(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

    // What the last run committed: the changed hosts, nothing when none changed
    // or the history is off or failed.
    const HistoryCommit& lastCommit() const { return m_commit; }
    // The time the last run started, which its commit carries.
    const QDateTime& lastRunTime() const { return m_runTime; }

private:
    void failed(const QString& reason);
    void removeStaleLocks();
    void log(const QString& message) const;

    const RunSettingsSource& m_settings;
    RunSink* m_frontEnd;
    RunKind m_kind = RunKind::Backup;
    QDateTime m_runTime;
    QList<HostConfiguration> m_downloaded;
    HistoryCommit m_commit;
};

} // namespace cfgvault
