#include "gui/WindowRunSink.h"

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace cfgvault {

void WindowRunSink::runStarted(RunKind kind, int) {
    m_kind = kind;
    m_failedAliases.clear();
    m_errorBoxShown = false;
}

void WindowRunSink::attemptStarted(const Host&, int, const QString& url) {
    m_window.statusText->setText(QLatin1Char(' ') + url);
}

void WindowRunSink::attemptFailed(const Host&, const QString& url, int errorCount) {
    m_window.statusText->setText((m_kind == RunKind::Backup
                                      ? QStringLiteral(" Error downloading from:  ")
                                      : QStringLiteral(" Error rebooting host:  ")) +
                                 url);
    showErrorCount(errorCount);
}

void WindowRunSink::attemptSucceeded(const Host&, const QByteArray& body, int errorCount) {
    m_window.responseMemo->setPlainText(QString::fromUtf8(body));
    showErrorCount(errorCount);
}

void WindowRunSink::hostFailed(const Host&, const QString& message) {
    const bool silent = m_kind == RunKind::Backup ? m_window.silentBackupErrors()
                                                  : m_window.silentRebootErrors();
    if (silent)
        return;
    m_errorBoxShown = true;
    Dialogs::error(&m_window, message);
}

void WindowRunSink::hostFinished(const HostOutcome& outcome) {
    if (!outcome.succeeded)
        m_failedAliases << outcome.host.alias;
}

void WindowRunSink::runFinished(RunKind kind, int errorCount) {
    const bool backup = kind == RunKind::Backup;
    if (errorCount == 0) {
        m_window.statusText->setText(backup
                                         ? QStringLiteral(" All configuration files are downloaded successfuly")
                                         : QStringLiteral(" All hosts are rebooted successfuly"));
    } else {
        m_window.statusText->setText(backup ? QStringLiteral(" Errors during downloading, check settings")
                                            : QStringLiteral(" Errors during rebooting, check settings"));
    }
}

void WindowRunSink::showErrorCount(int errorCount) {
    m_window.errorCountText->setText(QStringLiteral(" Err:  ") + QString::number(errorCount));
}

} // namespace cfgvault
