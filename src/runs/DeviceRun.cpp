#include "runs/DeviceRun.h"

#include "device/BackupFile.h"
#include "runs/RunIdle.h"
#include "log/ActivityLog.h"
#include "model/HostFieldRules.h"
#include "store/WholeNumber.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace cfgvault {

// What sets the two runs apart: hosts taken, form, texts, and whether the
// answer is filed.
struct DeviceRun::Job {
    RunKind kind;
    const DeviceForm& form;
    bool (*selects)(const HostRow& row);
    QString attemptFailed; // panel 0 after a failed attempt, before the URL
    QString allSucceeded;  // panel 0 at the end without errors
    QString someFailed;    // panel 0 at the end after errors
    QString failedLead;    // log message of a failed host, before the Host cell
    QString succeededLead; // log message of a host that succeeded, before the Host cell
    QString retriesName;   // the retry setting, for the error on a bad limit
    bool filesAnswer;      // the answer must be a configuration and goes into a file
};

namespace {

const QString Off = QStringLiteral("OFF");

bool backupSelects(const HostRow& row) {
    return row.status != Off;
}

bool rebootSelects(const HostRow& row) {
    return row.status != Off && row.reboot == QLatin1String("1");
}

// The retry limit: a whole number within the range of an int.
std::optional<int> retryNumber(const QString& text) {
    const std::optional<qint64> value = parseWholeNumber(text);
    if (!value || *value > std::numeric_limits<int>::max() ||
        *value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(*value);
}

// The host as the backup file names it: the Host cell as typed, without its
// ":port" ("127.1:8080" gives "127.1", "[::1]:8080" gives "[::1]"); a bare IPv6
// address has no port to drop.
QString hostForFileName(const QString& cell) {
    if (cell.startsWith(QLatin1Char('['))) {
        const qsizetype close = cell.indexOf(QLatin1Char(']'));
        return close < 0 ? cell : cell.left(close + 1);
    }
    const qsizetype colon = cell.indexOf(QLatin1Char(':'));
    if (colon < 0 || cell.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return cell;
    return cell.left(colon);
}

} // namespace

DeviceRun::DeviceRun(HostSource& hosts, RunView& view, DeviceTimeouts timeouts)
    : m_hosts(hosts), m_view(view), m_timeouts(timeouts) {}

bool DeviceRun::BackUp(bool RunTarget) {
    static const Job job{RunKind::Backup,
                         DeviceForm::backup(),
                         backupSelects,
                         QStringLiteral(" Error downloading from:  "),
                         QStringLiteral(" All configuration files are downloaded successfuly"),
                         QStringLiteral(" Errors during downloading, check settings"),
                         QStringLiteral("[Err] Download config from: "),
                         QStringLiteral("[Inf] Download config from: "),
                         QStringLiteral("download retries"),
                         true};
    return run(job, RunTarget);
}

bool DeviceRun::Reboot(bool RunTarget) {
    static const Job job{RunKind::Reboot,
                         DeviceForm::reboot(),
                         rebootSelects,
                         QStringLiteral(" Error rebooting host:  "),
                         QStringLiteral(" All hosts are rebooted successfuly"),
                         QStringLiteral(" Errors during rebooting, check settings"),
                         QStringLiteral("[Err] Rebooting host: "),
                         QStringLiteral("[Inf] Reboot host: "),
                         QStringLiteral("reboot retries"),
                         false};
    return run(job, RunTarget);
}

bool DeviceRun::run(const Job& job, bool currentRowOnly) {
    RunIdleGuard idle;
    if (!idle.claimed())
        return false; // a run is in progress: nested event loops must not start another
    m_errorCount = 0;
    m_view.checkStoreFolder();
    m_view.provisionTlsLibraries();
    if (currentRowOnly) {
        HostRow row = m_hosts.row(m_hosts.currentRow());
        row.status = QStringLiteral("ON");
        row.reboot = QStringLiteral("1");
        processHost(job, row);
    } else {
        // The rows present at the start; a row removed meanwhile (during an
        // error box) ends the walk instead of being read past the table's end.
        const int rows = m_hosts.rowCount();
        for (int index = 1; index < rows && index < m_hosts.rowCount(); ++index) {
            const HostRow row = m_hosts.row(index);
            if (job.selects(row))
                processHost(job, row);
        }
    }
    m_view.setStatusText(0, m_errorCount == 0 ? job.allSucceeded : job.someFailed);
    idle.release();
    if (m_view.loggingEnabled()) {
        AppendLogLine(LogSeparatorLine(), LogFilePath(m_view.storePath()));
        m_view.reloadLogTable();
    }
    return true;
}

void DeviceRun::processHost(const Job& job, const HostRow& row) {
    // The blank row of an empty host table has no Alias and no Host: its
    // attempts fail like those of any host that cannot be reached.
    const bool blankRow = row.alias.isEmpty() && row.host.isEmpty();
    DeviceRequest request(job.form, row.host, row.user, row.pass, row.https, m_timeouts);
    RunView::HostOutcome outcome;
    outcome.alias = row.alias;
    outcome.host = row.host;
    QByteArray body;
    const std::optional<QString> unsafeAlias =
        job.filesAnswer && !blankRow ? aliasProblem(row.alias) : std::nullopt;
    if (unsafeAlias) {
        // Its file would land outside the store folder, or nowhere: the host is
        // not contacted and counts as one failed attempt.
        outcome.failure = *unsafeAlias;
        countFailure(job, request.url(), row);
        showErrorCount();
    } else {
        body = attemptUntilDone(job, row, request, outcome);
    }
    reportHost(job, row, outcome.succeeded);
    if (outcome.succeeded && job.filesAnswer)
        outcome.backupFile = writeBackup(row, hostForFileName(row.host), body);
    m_view.hostFinished(outcome);
}

QByteArray DeviceRun::attemptUntilDone(const Job& job, const HostRow& row, DeviceRequest& request,
                                       RunView::HostOutcome& outcome) {
    for (int failed = 0;;) {
        ++outcome.attempts;
        m_view.setStatusText(0, QLatin1Char(' ') + request.url());
        m_view.repaintStatusBar();
        m_view.attemptStarting(row.alias, outcome.attempts);
        DeviceRequest::Answer answer = request.send();
        if (answer.ok && job.filesAnswer && !BackupFile::holdsConfiguration(answer.body)) {
            answer.ok = false; // a login page is no backup
            answer.failure = QStringLiteral(
                "The answer is not a configuration (a login or error page, or empty).");
        }
        if (answer.ok) {
            m_view.showResponseBody(answer.body);
            outcome.succeeded = true;
            outcome.failure.clear();
        } else {
            ++failed;
            outcome.failure = answer.failure;
            countFailure(job, request.url(), row);
        }
        showErrorCount();
        if (outcome.succeeded)
            return answer.body;
        if (failed >= retryLimit(job))
            return {};
    }
}

void DeviceRun::reportHost(const Job& job, const HostRow& row, bool succeeded) {
    if (!succeeded && !m_view.silentErrors(job.kind))
        m_view.showErrorBox(m_rememberedMessage);
    if (!m_view.loggingEnabled())
        return;
    if (succeeded) {
        logLine(job.succeededLead + row.host + QStringLiteral(" (") + row.alias +
                QStringLiteral(")  -  success."));
    } else {
        logLine(job.failedLead + row.host + QStringLiteral(", check host configuration (") +
                row.alias + QStringLiteral(")."));
    }
}

void DeviceRun::countFailure(const Job& job, const QString& url, const HostRow& row) {
    ++m_errorCount;
    m_view.setStatusText(0, job.attemptFailed + url);
    m_rememberedMessage =
        QStringLiteral("Please, check host configuration (") + row.alias + QStringLiteral(")  ");
}

void DeviceRun::showErrorCount() {
    m_view.setStatusText(1, QStringLiteral(" Err:  ") + QString::number(m_errorCount));
}

int DeviceRun::retryLimit(const Job& job) const {
    // Read after every failed attempt, as typed in the settings; a limit below 1
    // still gives the one attempt already made.
    const QString text = m_view.retryLimitText(job.kind);
    const std::optional<int> limit = retryNumber(text);
    if (!limit) {
        throw std::runtime_error((QLatin1Char('\'') + text +
                                  QStringLiteral("' is not a valid number of ") + job.retriesName)
                                     .toStdString());
    }
    return std::max(*limit, 1);
}

void DeviceRun::logLine(const QString& message) {
    AppendLogLine(LogEntryLine(message), LogFilePath(m_view.storePath()));
}

QString DeviceRun::writeBackup(const HostRow& row, const QString& host, const QByteArray& body) {
    const QString folder = m_view.storePath() + QLatin1Char('/') + row.alias;
    // One level, owner-only; when it cannot be made, the write below says why.
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    const QString path =
        folder + QLatin1Char('/') + BackupFile::fileName(host, QDateTime::currentDateTime());
    BackupFile::write(path, body);
    return path;
}

} // namespace cfgvault
