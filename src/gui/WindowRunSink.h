#pragma once

#include "runs/RunSink.h"

#include <QStringList>

#include <optional>

namespace cfgvault {

class MainWindow;

// A run as the main window shows it, on the window's thread: progress and
// outcome in the status bar with the error counter, the last answer in the
// response memo, an error box for a failed host unless its schedule is on,
// the notice the run left (a failure nobody watched, a change), and a history
// that kept no versions, in the status bar and a notice whatever the logging.
class WindowRunSink : public RunSink {
public:
    explicit WindowRunSink(MainWindow& window) : m_window(window) {}

    void runStarted(RunKind kind, int hosts) override;
    void attemptStarted(const Host& host, int attempt, const QString& url) override;
    void attemptFailed(const Host& host, const QString& url, int errorCount) override;
    void attemptSucceeded(const Host& host, const QByteArray& body, int errorCount) override;
    void hostFailed(const Host& host, const QString& message) override;
    void hostFinished(const HostOutcome& outcome) override;
    void progress(int hostsDone, int hosts, const QStringList& working) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;
    void historyFailed(const QString& reason) override;
    void historyPushFailed(const QString& reason) override;
    void runNotice(const RunNotice& notice) override;

    // A run started by the scheduler shows its progress in the tray's tool tip
    // only, not in the status bar.
    void setShowProgressInWindow(bool show) { m_progressInWindow = show; }
    bool showsProgressInWindow() const { return m_progressInWindow; }
    // "backup: 3 of 10 hosts done; working on fw4, fw5"
    static QString progressText(RunKind kind, int hostsDone, int hosts, const QStringList& working);

    // The hosts that failed in the run, for the notice after a silent run.
    const QStringList& failedAliases() const { return m_failedAliases; }
    bool errorBoxShown() const { return m_errorBoxShown; }
    // The notice the run left for someone not watching it, if any.
    const std::optional<RunNotice>& notice() const { return m_notice; }

private:
    void showErrorCount(int errorCount);

    MainWindow& m_window;
    RunKind m_kind = RunKind::Backup;
    QStringList m_failedAliases;
    bool m_errorBoxShown = false;
    bool m_progressInWindow = true;
    std::optional<RunNotice> m_notice;
};

} // namespace cfgvault
