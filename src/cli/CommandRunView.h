#pragma once

#include "cli/RunProgress.h"
#include "cli/StoreRunSettings.h"
#include "runs/RunView.h"

namespace cfgvault {

class Console;

// A run's front end on the command line: the settings come from the store, no
// status bar and no error box (a terminal has neither, and cron has no one to
// close a box), one line per finished host on standard output instead, and the
// progress on a terminal. A store folder that does not exist ends the command.
class CommandRunView : public RunView {
public:
    // `hosts`: how many hosts the run will process, for the progress display.
    CommandRunView(StoreRunSettings settings, Console& console, int hosts, bool showProgress);

    void setStatusText(int, const QString&) override {}
    void repaintStatusBar() override {}
    void showErrorBox(const QString&) override {}
    void showResponseBody(const QByteArray&) override {}
    // Throws CommandError when the store folder does not exist.
    void checkStoreFolder() override;
    void provisionTlsLibraries() override;
    void reloadLogTable() override {}
    bool loggingEnabled() const override { return m_settings.logging; }
    QString retryLimitText(RunKind kind) const override { return m_settings.retries(kind); }
    bool silentErrors(RunKind) const override { return true; }
    QString storePath() const override { return m_settings.storePath; }

    void attemptStarting(const QString& alias, int attempt) override;
    void hostFinished(const HostOutcome& outcome) override;

    int failedHosts() const { return m_failed; }

    // The output line of a host: alias, host, "ok" and the file written (a
    // backup), or "failed" and why its last attempt failed; tab-separated.
    static QString outcomeLine(const HostOutcome& outcome);

private:
    StoreRunSettings m_settings;
    Console& m_console;
    RunProgress m_progress;
    int m_hosts;
    int m_finished = 0;
    int m_failed = 0;
};

} // namespace cfgvault
