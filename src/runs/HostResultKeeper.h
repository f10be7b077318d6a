#pragma once

#include "runs/RunSink.h"

#include <QDateTime>
#include <QStringList>

namespace cfgvault {

class HistoryKeeper;
class RunSettingsSource;

// The store's record of every host's backups (HostResults), for a monitor to
// read: each host's outcome as it is known, and, when the run ends, the
// versions the history kept. Recorded whatever the logging: a monitor must not
// depend on a log someone turned off. Reboot runs leave no record.
//
// It follows `history` in the run's chain, so that at the end of the run the
// history has committed what it will of this run.
class HostResultKeeper : public RunSink {
public:
    HostResultKeeper(const RunSettingsSource& settings, const HistoryKeeper& history)
        : m_settings(settings), m_history(history) {}

    void runStarted(RunKind kind, int hosts) override;
    void hostFinished(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

private:
    void recordChanges() const;
    void recordKnownVersions() const;

    const RunSettingsSource& m_settings;
    const HistoryKeeper& m_history;
    RunKind m_kind = RunKind::Backup;
    QStringList m_succeeded;
};

} // namespace cfgvault
