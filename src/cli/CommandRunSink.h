#pragma once

#include "cli/RunProgress.h"
#include "runs/RunSink.h"

namespace cfgvault {

class Console;

// A run's front end on the command line: no status bar and no error box (a
// terminal has neither, and cron has no one to close a box); one line per
// finished host on standard output instead, and the progress on a terminal.
// What befell the history goes to standard error, whatever the logging.
class CommandRunSink : public RunSink {
public:
    // `hostsAtOnce`: how many hosts the run works on at the same time.
    CommandRunSink(Console& console, bool showProgress, int hostsAtOnce = 1);

    void runStarted(RunKind kind, int hosts) override;
    void attemptStarted(const Host& host, int attempt, const QString& url) override;
    void progress(int hostsDone, int hosts, const QStringList& working) override;
    void hostFinished(const HostOutcome& outcome) override;
    void historyLockRemoved(const QString& path) override;
    void historyFailed(const QString& reason) override;
    // A failed push is a warning: the backup it follows stands.
    void historyPushFailed(const QString& reason) override;
    // A key replaced on the trust store's word is said on standard error,
    // whether or not the log is kept: nobody may miss it.
    void keyPinned(const Host& host, const QString& pin, bool verified) override;

    int failedHosts() const { return m_failed; }
    bool historyFailed() const { return m_historyFailed; }

    // The output line of a host: alias, host, "ok" and the file written (a
    // backup), or "failed" and why its last attempt failed; tab-separated.
    static QString outcomeLine(const HostOutcome& outcome);
    // "cfgvault: the pinned key of <Alias> (<Host>) was replaced …", one line.
    static QString replacedKeyLine(const Host& host, const QString& pin);

private:
    Console& m_console;
    RunProgress m_progress;
    int m_hosts = 0;
    int m_hostsAtOnce = 1;
    int m_finished = 0;
    int m_failed = 0;
    bool m_historyFailed = false;
};

} // namespace cfgvault
