#pragma once

#include "runs/RunKind.h"

#include <QByteArray>
#include <QString>

namespace cfgvault {

// Everything a run reads from and reports to its front end besides the host
// table: the main window implements it with its status bar, memo, settings
// controls and hidden buttons; a command line with its own output.
class RunView {
public:
    // What became of one processed host (for front ends that list hosts).
    struct HostOutcome {
        QString alias;
        QString host; // the Host cell as the row holds it
        bool succeeded = false;
        int attempts = 0;   // attempts made, successful one included
        QString failure;    // why the last attempt failed; empty on success
        QString backupFile; // the file written by a backup run, else empty
    };

    virtual ~RunView() = default;

    // StatusBar1: panel 0 carries progress and outcome, panel 1 the error counter.
    virtual void setStatusText(int panel, const QString& text) = 0;
    // Paints the status bar now: the run blocks the event loop while it posts.
    virtual void repaintStatusBar() = 0;
    // Message box with caption "Error" and an OK button; returns when it is closed.
    virtual void showErrorBox(const QString& message) = 0;
    // Memo2: receives the body of every successful attempt.
    virtual void showResponseBody(const QByteArray& body) = 0;
    // Button3Click: returns only once storePath() names an existing folder.
    virtual void checkStoreFolder() = 0;
    // ProvisionTlsLibraries; its outcome is not looked at.
    virtual void provisionTlsLibraries() = 0;
    // Button1Click: reloads the log table from the log file.
    virtual void reloadLogTable() = 0;

    // CheckBox9 "Enable logging", tested at every write.
    virtual bool loggingEnabled() const = 0;
    // The retry limit as typed: ComboBox1 (backup) or ComboBox5 (reboot).
    virtual QString retryLimitText(RunKind kind) const = 0;
    // SilentBackupErrors or SilentRebootErrors: while true the run shows no error box.
    virtual bool silentErrors(RunKind kind) const = 0;
    // StorePath: the folder of the host folders and the log file.
    virtual QString storePath() const = 0;

    // Hooks for front ends that show more than the window does; the window ignores them.
    virtual void attemptStarting(const QString& alias, int attempt) {
        Q_UNUSED(alias);
        Q_UNUSED(attempt);
    }
    virtual void hostFinished(const HostOutcome& outcome) { Q_UNUSED(outcome); }
};

} // namespace cfgvault
