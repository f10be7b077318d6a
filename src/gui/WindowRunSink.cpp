/*
 * Turns the events of a run into what the main window displays: status text, error counter,
 * response memo, progress and error boxes. A run begins with runStarted, which stores its kind and
 * resets what the previous run left; the attempt, host and progress calls read that kind, so it
 * has to come first. runFinished then replaces the status text with a closing one, and history
 * failures are appended to it, so they have to arrive afterwards. Failed aliases, the error box
 * flag and the notice stay readable until the next start.
 */
#include "gui/WindowRunSink.h"

#include "gui/DesktopIntegration.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>

namespace cfgvault {

void WindowRunSink::runStarted(RunKind kind, int) {
    m_kind = kind;
    m_failedAliases.clear();
    m_errorBoxShown = false;
    m_notice.reset();
    // A history failure leaves its reason in this tool tip; without the reset it would still hang
    // over the next run's status.
    m_window.m_statusText->setToolTip(QString());
}

void WindowRunSink::attemptStarted(const Host&, int, const QString& url) {
    m_window.m_statusText->setText(QLatin1Char(' ') + url);
}

void WindowRunSink::attemptFailed(const Host&, const QString& url, int errorCount) {
    const QString text = m_kind == RunKind::Backup   ? QStringLiteral(" Error downloading from:  ")
                         : m_kind == RunKind::Reboot ? QStringLiteral(" Error rebooting host:  ")
                                                     : QStringLiteral(" Error restoring host:  ");
    m_window.m_statusText->setText(text + url);
    showErrorCount(errorCount);
}

void WindowRunSink::attemptSucceeded(const Host&, const QByteArray& body, int errorCount) {
    // The start of the answer only: laying out a whole configuration would hold
    // the window for seconds, and nobody reads the hidden memo.
    static constexpr qsizetype MemoBytes = 16 * 1024;
    // The cut counts bytes, not characters: an answer of 20,000 bytes is shown up to byte 16,384,
    // and a UTF-8 character split there ends as a replacement character.
    m_window.m_responseMemo->setPlainText(QString::fromUtf8(body.left(MemoBytes)));
    showErrorCount(errorCount);
}

void WindowRunSink::hostFailed(const Host&, const QString& message) {
    // A restore is always asked for by someone at the window, who is told.
    const bool silent = m_kind == RunKind::Restore  ? false
                        : m_kind == RunKind::Backup ? m_window.silentBackupErrors()
                                                    : m_window.silentRebootErrors();
    if (silent)
        return;
    m_errorBoxShown = true;
    Dialogs::error(m_window.boxParent(), message);
}

void WindowRunSink::hostFinished(const HostOutcome& outcome) {
    if (!outcome.succeeded)
        m_failedAliases << outcome.host.alias;
}

QString WindowRunSink::progressText(RunKind kind, int hostsDone, int hosts,
                                    const QStringList& working) {
    // The aliases are joined on after the numbers are filled in, so an alias containing %1 is not
    // taken for a placeholder.
    QString text = runName(kind) + QStringLiteral(": ") +
                   QStringLiteral("%1 of %2 hosts done").arg(hostsDone).arg(hosts);
    if (!working.isEmpty())
        text += QStringLiteral("; working on ") + working.join(QStringLiteral(", "));
    return text;
}

void WindowRunSink::progress(int hostsDone, int hosts, const QStringList& working) {
    const QString text = progressText(m_kind, hostsDone, hosts, working);
    if (m_progressInWindow) {
        m_window.m_progressText->setText(QStringLiteral(" %1/%2").arg(hostsDone).arg(hosts));
        m_window.m_progressText->setToolTip(text);
        m_window.m_progressText->setAccessibleName(text);
    }
    // The tray's tool tip is updated even for a run kept out of the status bar; without a desktop
    // integration object the step is skipped.
    if (m_window.m_desktop)
        m_window.m_desktop->setToolTip(QStringLiteral("cfgvault - ") + text);
}

void WindowRunSink::runFinished(RunKind kind, const RunSummary& summary) {
    const bool backup = kind == RunKind::Backup;
    // A cancelled restore passes on to the shared cancel text below. One that was not cancelled
    // returns here, which is why a kind other than backup can be worded as a reboot in the later
    // branches.
    if (kind == RunKind::Restore && !summary.cancelled) {
        m_window.m_statusText->setText(
            summary.errorCount == 0
                ? QStringLiteral(" The configuration is restored; the device reboots by itself")
                : QStringLiteral(" The configuration was not restored, check the log"));
        return;
    }
    // Cancelling outranks errors: a run stopped after 3 of 10 hosts reads "Run cancelled: 3 of 10
    // hosts done" even if one of the three failed.
    if (summary.cancelled) {
        m_window.m_statusText->setText(QStringLiteral(" Run cancelled: %1 of %2 hosts done")
                                           .arg(summary.hostsDone)
                                           .arg(summary.hosts));
    } else if (summary.errorCount == 0) {
        m_window.m_statusText->setText(
            backup ? QStringLiteral(" All configuration files are downloaded successfuly")
                   : QStringLiteral(" All hosts are rebooted successfuly"));
    } else {
        m_window.m_statusText->setText(
            backup ? QStringLiteral(" Errors during downloading, check settings")
                   : QStringLiteral(" Errors during rebooting, check settings"));
    }
}

void WindowRunSink::historyFailed(const QString& reason) {
    // After the run's own closing text, which it keeps: the hosts' part went as it says.
    const QString notice =
        QStringLiteral("The history did not keep this run's versions: ") + reason;
    m_window.m_statusText->setText(m_window.m_statusText->text() +
                                   QStringLiteral("  -  History: ") + reason);
    m_window.m_statusText->setToolTip(notice);
    m_window.showNotice({.cause = RunNotice::Cause::Failure,
                         .title = QStringLiteral("History not kept"),
                         .body = notice,
                         .historyAlias = {}});
}

void WindowRunSink::runNotice(const RunNotice& notice) {
    m_notice = notice;
}

void WindowRunSink::historyPushFailed(const QString& reason) {
    const QString notice = QStringLiteral("The history was not pushed: ") + reason;
    m_window.m_statusText->setText(m_window.m_statusText->text() +
                                   QStringLiteral("  -  History not pushed"));
    // Only the tool tip carries the reason here; no notice is shown, unlike for versions that were
    // not kept.
    m_window.m_statusText->setToolTip(notice);
}

void WindowRunSink::showErrorCount(int errorCount) {
    m_window.m_errorCountText->setText(QStringLiteral(" Err:  ") + QString::number(errorCount));
}

} // namespace cfgvault
