#pragma once

#include "cli/RunProgress.h"
#include "runs/RunSink.h"

namespace cfgvault {

class Console;

// A run's front end on the command line: no status bar and no error box (a
// terminal has neither, and cron has no one to close a box); one line per
// finished host on standard output instead, and the progress on a terminal.
class CommandRunSink : public RunSink {
public:
    CommandRunSink(Console& console, bool showProgress);

    void runStarted(RunKind kind, int hosts) override;
    void attemptStarted(const Host& host, int attempt, const QString& url) override;
    void hostFinished(const HostOutcome& outcome) override;

    int failedHosts() const { return m_failed; }

    // The output line of a host: alias, host, "ok" and the file written (a
    // backup), or "failed" and why its last attempt failed; tab-separated.
    static QString outcomeLine(const HostOutcome& outcome);

private:
    Console& m_console;
    RunProgress m_progress;
    int m_hosts = 0;
    int m_finished = 0;
    int m_failed = 0;
};

} // namespace cfgvault
