#pragma once

#include "runs/HookProcess.h"
#include "runs/RunSink.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <chrono>

namespace cfgvault {

class HistoryKeeper;
class RunSettingsSource;

// The user's hooks: shell commands that a run starts when it is over, with the
// facts in their environment, so that a failure or a change reaches someone
// (a mail, a chat, a ticket) without anybody watching the window. The stored
// settings name them (hooks.failure, hooks.change, hooks.run), read as the run
// starts.
//
// The failure hook runs once for each host that failed, the change hook once
// for each host whose configuration the history kept as a new version (a
// host's first version too, every line of it added), the run hook once per
// run, after the others; all of them once the run's hosts are done, so that no
// hook holds up a host. A change is what the history commits: with "Keep every
// version" off no change hook runs. A run cancelled, or broken off by an error,
// runs no hook, and a cancel while a hook runs kills it.
//
// A hook runs in the store folder, in an environment cleaned of our own
// variables (CFGVAULT_HOME, which finds this store, aside) and never holding a
// host's user or password, for at most the time limit. How it ended and the
// first lines it wrote go to the activity log while logging is on.
//
// It goes into a run's sink chain after the HistoryKeeper, whose commit it
// reads, and before the RunLogWriter, whose separator ends the run's lines.
class HookRunner : public RunSink {
public:
    static constexpr std::chrono::milliseconds DefaultTimeLimit = std::chrono::seconds(60);

    // `cancelled`, when given, is the run's cancel flag.
    HookRunner(const RunSettingsSource& settings, const HistoryKeeper& history,
               const std::atomic<bool>* cancelled = nullptr,
               std::chrono::milliseconds timeLimit = DefaultTimeLimit)
        : m_settings(settings), m_history(history), m_timeLimit(timeLimit), m_cancelled(cancelled) {
    }

    void runStarted(RunKind kind, int hosts) override;
    void hostCompleted(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

private:
    struct Commands {
        QString failure;
        QString change;
        QString run;
    };
    using Facts = QList<std::pair<QString, QString>>;

    static Commands storedCommands();
    void runFailureHooks();
    void runChangeHooks();
    void runRunHook(const RunSummary& summary);
    void runHook(const QString& command, const QString& title, const Facts& facts);
    Facts hostFacts(const QString& event, const Host& host) const;
    QProcessEnvironment environment(const Facts& facts) const;
    void logResult(const QString& title, const HookResult& result) const;
    void log(const QString& message) const;
    bool cancelled() const;

    const RunSettingsSource& m_settings;
    const HistoryKeeper& m_history;
    std::chrono::milliseconds m_timeLimit;
    const std::atomic<bool>* m_cancelled;
    RunKind m_kind = RunKind::Backup;
    Commands m_commands;
    QList<HostOutcome> m_failed;
    QHash<QString, HostOutcome> m_succeeded; // by Alias
};

} // namespace cfgvault
