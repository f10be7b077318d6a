#pragma once

#include "history/HistoryCommit.h"
#include "runs/RunNotice.h"
#include "runs/RunSink.h"

#include <QList>

#include <optional>

namespace cfgvault {

class HistoryKeeper;
class HistoryPusher;
class RunSettingsSource;

// Makes the one notice a run leaves, for a person who was not watching it: a
// run whose failures nobody watched (RunSettingsSource::failuresUnwatched)
// and that failed for a host or could not push its history (HistoryPusher),
// or a backup that changed a configuration while change notices are on. It tells how many hosts
// failed (or changed) and the first of them, with why; a failure outweighs a change, which the same
// notice then names too. Its action opens the Log page, or the History of the
// one host whose configuration changed: that is where the change can be read,
// while a failure's reason and its attempts are the log's.
//
// A run cancelled, or broken off by an error, leaves no notice: whoever ended
// it knows. It goes into a run's sink chain after the HistoryKeeper, whose
// commit names the changed hosts, and the HistoryPusher, and hands the notice to the front end
// (runNotice), which shows it where a person sees it.
class RunNoticeComposer : public RunSink {
public:
    // A host that failed: its Alias and why.
    struct FailedHost {
        QString alias;
        QString reason;
    };

    RunNoticeComposer(const RunSettingsSource& settings, const HistoryKeeper& history,
                      RunSink* frontEnd, const HistoryPusher* push = nullptr)
        : m_settings(settings), m_history(history), m_frontEnd(frontEnd), m_push(push) {}

    void runStarted(RunKind kind, int hosts) override;
    void hostFinished(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

    // The notice of the last run, if it left one.
    const std::optional<RunNotice>& lastNotice() const { return m_notice; }

    // The notice for a run's failed hosts, its commit and why its history was
    // not pushed (empty: it was, or need not be), in the run's host order;
    // nothing when none asks for one.
    static std::optional<RunNotice> compose(RunKind kind, const QList<FailedHost>& failed,
                                            const HistoryCommit& commit, bool failureNotice,
                                            bool changeNotice,
                                            const QString& pushFailure = QString());

private:
    const RunSettingsSource& m_settings;
    const HistoryKeeper& m_history;
    RunSink* m_frontEnd;
    const HistoryPusher* m_push;
    bool m_failureNotice = false;
    bool m_changeNotice = false;
    QList<FailedHost> m_failed;
    std::optional<RunNotice> m_notice;
};

} // namespace cfgvault
