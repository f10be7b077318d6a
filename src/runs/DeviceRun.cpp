#include "runs/DeviceRun.h"

#include "device/BackupFile.h"
#include "model/HostFieldRules.h"
#include "resources/TlsProvisioning.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSink.h"
#include "store/WholeNumber.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace cfgvault {

// What sets the two runs apart: the form, the retry setting's name, and whether
// the answer is filed.
struct DeviceRun::Job {
    RunKind kind;
    const DeviceForm& form;
    QString retriesName; // the retry setting, for the error on a bad limit
    bool filesAnswer;    // the answer must be a configuration and goes into a file
};

namespace {

// The retry limit: a whole number within the range of an int.
std::optional<int> retryNumber(const QString& text) {
    const std::optional<qint64> value = parseWholeNumber(text);
    if (!value || *value > std::numeric_limits<int>::max() ||
        *value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(*value);
}

// The host as the backup file names it: the Host field as typed, without its
// ":port" ("127.1:8080" gives "127.1", "[::1]:8080" gives "[::1]"); a bare IPv6
// address has no port to drop.
QString hostForFileName(const QString& field) {
    if (field.startsWith(QLatin1Char('['))) {
        const qsizetype close = field.indexOf(QLatin1Char(']'));
        return close < 0 ? field : field.left(close + 1);
    }
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0 || field.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return field;
    return field.left(colon);
}

} // namespace

DeviceRun::DeviceRun(const RunSettingsSource& settings, RunSink& sink, DeviceTimeouts timeouts,
                     const std::atomic<bool>* cancelled)
    : m_settings(settings), m_sink(sink), m_timeouts(timeouts), m_cancelled(cancelled) {}

QList<Host> DeviceRun::selected(RunKind kind, const QList<Host>& hosts) {
    QList<Host> taken;
    for (const Host& host : hosts) {
        if (!host.isOff() && (kind == RunKind::Backup || host.marksReboot()))
            taken += host;
    }
    return taken;
}

Host DeviceRun::targeted(Host host) {
    host.status = QStringLiteral("ON");
    host.reboot = QStringLiteral("1");
    return host;
}

bool DeviceRun::cancelled() const {
    return m_cancelled && m_cancelled->load();
}

void DeviceRun::run(RunKind kind, const QList<Host>& hosts) {
    static const Job backup{RunKind::Backup, DeviceForm::backup(),
                            QStringLiteral("download retries"), true};
    static const Job reboot{RunKind::Reboot, DeviceForm::reboot(),
                            QStringLiteral("reboot retries"), false};
    const Job& job = kind == RunKind::Backup ? backup : reboot;
    m_errorCount = 0;
    ProvisionTlsLibraries();
    m_sink.runStarted(kind, int(hosts.size()));
    for (const Host& host : hosts) {
        if (cancelled())
            break;
        processHost(job, host);
    }
    m_sink.runFinished(kind, m_errorCount);
}

void DeviceRun::processHost(const Job& job, const Host& host) {
    DeviceRequest request(job.form, host.host, host.user, host.password, host.https, m_timeouts);
    request.setCancelFlag(m_cancelled);
    HostOutcome outcome;
    outcome.host = host;
    QByteArray body;
    // The blank row of an empty host table has no Alias and no Host: its
    // attempts fail like those of any host that cannot be reached.
    const bool blankRow = host.alias.isEmpty() && host.host.isEmpty();
    const std::optional<QString> unsafeAlias =
        job.filesAnswer && !blankRow ? aliasProblem(host.alias) : std::nullopt;
    if (unsafeAlias) {
        // Its file would land outside the store folder, or nowhere: the host is
        // not contacted and counts as one failed attempt.
        outcome.failure = *unsafeAlias;
        countFailure(host, request.url());
        m_sink.attemptFailed(host, request.url(), m_errorCount);
    } else {
        body = attemptUntilDone(job, host, request, outcome);
    }
    if (cancelled() && !outcome.succeeded)
        return; // broken off: the host is neither done nor failed
    if (!outcome.succeeded)
        m_sink.hostFailed(host, m_rememberedMessage);
    m_sink.hostCompleted(outcome);
    if (outcome.succeeded && job.filesAnswer && !cancelled())
        outcome.backupFile = writeBackup(host, body);
    m_sink.hostFinished(outcome);
}

QByteArray DeviceRun::attemptUntilDone(const Job& job, const Host& host, DeviceRequest& request,
                                       HostOutcome& outcome) {
    for (int failed = 0;;) {
        ++outcome.attempts;
        m_sink.attemptStarted(host, outcome.attempts, request.url());
        DeviceRequest::Answer answer = request.send();
        if (cancelled())
            return {};
        if (answer.ok && job.filesAnswer && !BackupFile::holdsConfiguration(answer.body)) {
            answer.ok = false; // a login page is no backup
            answer.failure = QStringLiteral(
                "The answer is not a configuration (a login or error page, or empty).");
        }
        if (answer.ok) {
            outcome.succeeded = true;
            outcome.failure.clear();
            m_sink.attemptSucceeded(host, answer.body, m_errorCount);
            return answer.body;
        }
        ++failed;
        outcome.failure = answer.failure;
        countFailure(host, request.url());
        m_sink.attemptFailed(host, request.url(), m_errorCount);
        if (failed >= retryLimit(job))
            return {};
    }
}

void DeviceRun::countFailure(const Host& host, const QString& url) {
    Q_UNUSED(url);
    ++m_errorCount;
    m_rememberedMessage =
        QStringLiteral("Please, check host configuration (") + host.alias + QStringLiteral(")  ");
}

int DeviceRun::retryLimit(const Job& job) const {
    // Read after every failed attempt, as typed in the settings; a limit below 1
    // still gives the one attempt already made.
    const QString text = m_settings.retryLimitText(job.kind);
    const std::optional<int> limit = retryNumber(text);
    if (!limit) {
        throw std::runtime_error((QLatin1Char('\'') + text +
                                  QStringLiteral("' is not a valid number of ") + job.retriesName)
                                     .toStdString());
    }
    return std::max(*limit, 1);
}

QString DeviceRun::writeBackup(const Host& host, const QByteArray& body) {
    const QString folder = m_settings.storePath() + QLatin1Char('/') + host.alias;
    // One level, owner-only; when it cannot be made, the write below says why.
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = folder + QLatin1Char('/') +
                         BackupFile::fileName(hostForFileName(host.host),
                                              QDateTime::currentDateTime());
    BackupFile::write(path, body);
    return path;
}

} // namespace cfgvault
