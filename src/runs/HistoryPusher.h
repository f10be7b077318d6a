#pragma once

#include "history/HistoryPush.h"
#include "platform/Result.h"
#include "runs/RunSink.h"

namespace cfgvault {

class RunSettingsSource;

// The history's copy elsewhere: after every backup run (while the history is
// kept and "history.remote" names a remote) the history's branch is pushed
// there. A push that fails never fails the backup: it is a "[Wrn] History not
// pushed: ..." line (while logging is on) and the front end's
// historyPushFailed, and since every backup run pushes, the next one tries
// again. It comes after the history in the run's sinks, whose commit it sends.
class HistoryPusher : public RunSink {
public:
    explicit HistoryPusher(const RunSettingsSource& settings, RunSink* frontEnd = nullptr)
        : m_settings(settings), m_frontEnd(frontEnd) {}

    void runStarted(RunKind kind, int hosts) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

    // The stored remote; empty when none is set.
    static QString storedRemote();
    // How the stored remote is reached: the key file, the user and the token,
    // from where it is kept (HistoryToken).
    static Result<RemoteAccess> storedAccess();
    // Pushes the history of `storeFolder` to `remote` with the stored access.
    static PushResult pushStored(const QString& storeFolder, const QString& remote);

    // Why the last run's push failed; empty when it did not.
    const QString& lastFailure() const { return m_failure; }

private:
    const RunSettingsSource& m_settings;
    RunSink* m_frontEnd;
    RunKind m_kind = RunKind::Backup;
    QString m_failure;
};

} // namespace cfgvault
