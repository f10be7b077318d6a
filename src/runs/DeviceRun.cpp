#include "runs/DeviceRun.h"

#include "device/AnswerFile.h"
#include "device/BackupFile.h"
#include "device/ConfigurationCheck.h"
#include "device/DeviceKinds.h"
#include "log/ActivityLog.h"
#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "model/HostSecrets.h"
#include "model/SettingRules.h"
#include "model/SettingsRepository.h"
#include "platform/SecretWiping.h"
#ifdef _WIN32
#include "resources/TlsProvisioning.h"
#endif
#include "runs/CertificateChanges.h"
#include "runs/HostKeyKeeper.h"
#include "runs/PasswordCommand.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSink.h"
#include "runs/StoredProxy.h"
#include "store/WholeNumber.h"

#include <QDateTime>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cfgvault {

// What sets the two runs apart: what is asked of the device, the retry
// setting's name, and whether the answer is filed.
struct DeviceRun::Job {
    RunKind kind;
    DeviceAction action;
    QString retriesName; // the retry setting, for the error on a bad limit
    bool filesAnswer;    // the answer must be a configuration and goes into a file
    bool once;           // a single attempt, whatever the retry settings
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

// Why an answer is no configuration (a login page, an answer cut off on the
// way). A large answer is read back from its file a piece at a time.
Result<void> checkConfiguration(const DeviceAnswer& answer) {
    ConfigurationCheck check;
    if (!answer.file) {
        check.add(answer.body);
    } else if (!answer.file->readBack([&](QByteArrayView piece) { check.add(piece); })) {
        return Failure{QStringLiteral("The answer cannot be read back from '%1': %2")
                           .arg(answer.file->path(), answer.file->errorString())};
    }
    if (check.finish())
        return {};
    return Failure{check.failure()};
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

// One host's part of a run: its outcome, the answer to file, the message of its
// error box, and the address its attempts went to.
struct DeviceRun::HostWork {
    enum class State { Waiting, Working, Done, Dropped };

    Host host;
    HostOutcome outcome;
    QByteArray body;
    QString message;
    State state = State::Waiting;
    QString url;
    std::shared_ptr<AnswerFile> answerFile; // the whole of a large download; body its start
};

void DeviceRun::restore(const Host& host, const QByteArray& configuration) {
    m_configuration = configuration;
    run(RunKind::Restore, {targeted(host)});
    m_configuration.clear();
}

void DeviceRun::run(RunKind kind, const QList<Host>& hosts, int hostsAtOnce) {
    static const Job backup{.kind = RunKind::Backup,
                            .action = DeviceAction::Backup,
                            .retriesName = QStringLiteral("download retries"),
                            .filesAnswer = true,
                            .once = false};
    static const Job reboot{.kind = RunKind::Reboot,
                            .action = DeviceAction::Reboot,
                            .retriesName = QStringLiteral("reboot retries"),
                            .filesAnswer = false,
                            .once = false};
    // Sent once: a restore the device took but whose answer was lost on the
    // way would otherwise go again to a device that is rebooting with it.
    static const Job restore{.kind = RunKind::Restore,
                             .action = DeviceAction::Restore,
                             .retriesName = {},
                             .filesAnswer = false,
                             .once = true};
    const Job& job = kind == RunKind::Backup ? backup : kind == RunKind::Reboot ? reboot : restore;
    m_errorCount = 0;
    m_hosts = int(hosts.size());
    m_hostsDone = 0;
    m_working.clear();
    resolveAttemptDeadline();
    m_proxy = storedProxy(); // once a run: all its hosts go the same way
#ifdef _WIN32
    // Only there does the program carry TLS libraries of its own to put in place.
    provisionTlsLibraries();
#endif
    m_sink.runStarted(kind, m_hosts);
    const int atOnce = std::clamp(hostsAtOnce, 1, std::max(1, m_hosts));
    if (atOnce == 1)
        runOneAtATime(job, hosts);
    else
        runAtOnce(job, hosts, atOnce);
    std::lock_guard lock(m_events);
    m_sink.runFinished(kind, RunSummary{m_errorCount, m_hostsDone, m_hosts, cancelled()});
}

// Each host done before the next starts: its file written, its box answered and
// its line logged before anything of the next host happens.
void DeviceRun::runOneAtATime(const Job& job, const QList<Host>& hosts) {
    for (const Host& host : hosts) {
        if (cancelled())
            break;
        HostWork work{.host = host, .state = HostWork::State::Working};
        if (attemptHost(job, work)) {
            fileAnswer(job, work);
            reportHost(work);
        }
    }
}

// Workers take the hosts in order, up to `hostsAtOnce` at a time, and file what
// they downloaded; this thread tells the hosts' outcomes in the order given as
// soon as each is known. The first error (of a worker, or of this thread's
// reporting: the log file) stops the workers taking hosts and is thrown once
// they are done.
void DeviceRun::runAtOnce(const Job& job, const QList<Host>& hosts, int hostsAtOnce) {
    std::vector<HostWork> works;
    works.reserve(size_t(hosts.size()));
    for (const Host& host : hosts)
        works.push_back(HostWork{.host = host, .state = HostWork::State::Waiting});
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    std::exception_ptr error;

    auto worker = [&] {
        for (;;) {
            HostWork* work = nullptr;
            {
                std::lock_guard lock(mutex);
                if (next >= works.size() || error || cancelled())
                    return;
                work = &works[next++];
                work->state = HostWork::State::Working;
            }
            HostWork::State ended = HostWork::State::Dropped;
            try {
                if (attemptHost(job, *work)) {
                    fileAnswer(job, *work);
                    ended = HostWork::State::Done;
                }
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            work->state = ended;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < hostsAtOnce; ++i)
        workers.emplace_back(worker);
    auto finished = [&](const HostWork& work) {
        if (work.state == HostWork::State::Done || work.state == HostWork::State::Dropped)
            return true;
        // A host nobody will take any more: the run was stopped before it.
        return work.state == HostWork::State::Waiting && (error || cancelled());
    };
    for (HostWork& work : works) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished(work); });
            while (!finished(work))
                changed.wait_for(lock, std::chrono::milliseconds(50),
                                 [&] { return finished(work); });
            if (work.state != HostWork::State::Done)
                continue;
        }
        try {
            reportHost(work);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!error)
                error = std::current_exception();
            break;
        }
    }
    for (std::thread& thread : workers)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

// The attempts at one host. False when the run was broken off before the host
// was done: it is then neither done nor failed.
bool DeviceRun::attemptHost(const Job& job, HostWork& work) {
    const QString alias = work.host.alias;
    hostStarted(work.host);
    work.outcome.host = work.host;
    if (const Result<void> contactable = checkContactable(job, work.host); !contactable) {
        // Its file would land outside the store folder, or nowhere, or its
        // address would carry credentials into file names and log lines: the
        // host is not contacted and counts as one failed attempt.
        work.outcome.failure = contactable.reason();
        std::lock_guard lock(m_events);
        countFailure(work.host, work.message);
        m_sink.attemptFailed(work.host, openSession(job, work.host)->url(), m_errorCount);
    } else {
        work.body = attemptUntilDone(job, work);
    }
    if (cancelled() && !work.outcome.succeeded) {
        std::lock_guard lock(m_events);
        m_working.removeOne(alias);
        return false;
    }
    hostDone(work.host);
    return true;
}

// A download is filed before anything tells the host's outcome, so that nothing
// says "success" of a file that is not there. One that cannot be filed (a full
// disk, a folder that cannot be made, a symbolic link in the way) is this
// host's failure alone, counted as a failed attempt with its reason, and the
// run goes on with the next host. A download complete when the run was
// cancelled is still filed: the host is done.
void DeviceRun::fileAnswer(const Job& job, HostWork& work) {
    if (!work.outcome.succeeded || !job.filesAnswer)
        return;
    try {
        work.outcome.backupFile = writeBackup(work.host, work.body, work.answerFile.get());
        // A large download stays on disk: its start is no configuration.
        work.outcome.configuration = work.answerFile ? QByteArray() : std::move(work.body);
    } catch (const std::runtime_error& e) {
        const QString reason = QString::fromUtf8(e.what());
        work.outcome.succeeded = false;
        work.outcome.failure = reason;
        work.outcome.fileFailure = reason;
        std::lock_guard lock(m_events);
        countFailure(work.host, work.message);
        // The box says why: the device did its part.
        work.message += QStringLiteral("\n\n") + reason;
        m_sink.attemptFailed(work.host, work.url, m_errorCount);
    }
}

// What a done host leaves, its file already written: its error box, then its
// log line.
void DeviceRun::reportHost(HostWork& work) {
    // Not under the event lock: while a box is open, the other hosts go on.
    if (!work.outcome.succeeded)
        m_sink.hostFailed(work.host, work.message);
    std::lock_guard lock(m_events);
    m_sink.hostCompleted(work.outcome);
    m_sink.hostFinished(work.outcome);
}

std::unique_ptr<DeviceSession> DeviceRun::openSession(const Job& job, const Host& host) const {
    return DeviceKinds::of(host.kind).open({
        .action = job.action,
        .alias = host.alias,
        .target = {host.host, host.user, host.password, host.usesHttps(), host.pin},
        .timeouts = m_timeouts,
        .proxy = m_proxy,
        .kindState = host.kindState,
        .configuration = job.action == DeviceAction::Restore ? m_configuration : QByteArray(),
    });
}

// Why a host is not contacted at all: an Alias that names no folder of its own
// (a backup files into it), or a Host that is no address, such as one stored
// before "user:password@" was refused where it enters.
Result<void> DeviceRun::checkContactable(const Job& job, const Host& host) {
    if (isBlankRow(host))
        return {};
    if (job.filesAnswer) {
        if (Result<void> checked = checkAlias(host.alias); !checked)
            return checked;
    }
    return checkAddress(host.host);
}

// The host as the next attempt takes it: as stored now. The blank row of an
// empty host table is no stored host; it has no address to contact, and its
// attempts fail like those of any host that cannot be reached.
std::optional<Host> DeviceRun::hostAsStored(const Host& listed) const {
    if (isBlankRow(listed))
        return listed;
    return HostKeyKeeper::current(listed);
}

bool DeviceRun::isBlankRow(const Host& host) {
    return host.alias.isEmpty() && host.host.isEmpty();
}

// Whether a session made for `made` talks to `now` in the same way: the same
// device, credentials and kind, held to the same key (or to the one it learnt).
bool DeviceRun::sameTarget(const Host& made, const Host& now, const DeviceSession& session) {
    const bool samePin = made.pin == now.pin || now.pin == session.keyState().pin;
    return samePin && made.host == now.host && made.user == now.user &&
           made.password == now.password && made.https == now.https && made.kind == now.kind;
}

QByteArray DeviceRun::attemptUntilDone(const Job& job, HostWork& work) {
    HostOutcome& outcome = work.outcome;
    std::unique_ptr<DeviceSession> session;
    Host madeFor;
    bool pinTold = false;
    for (int failed = 0;;) {
        const std::optional<Host> stored = hostAsStored(work.host);
        if (!stored) {
            hostGone(job, work, session.get());
            return {};
        }
        // The credentials only now, for this attempt: from the keyring, or the
        // password from the host's command, which runs at every attempt.
        Result<Host> target = withCredentials(*stored);
        if (!target) {
            ++failed;
            credentialsFailed(job, work, *stored, session.get(), target.reason());
            if (cancelled() || failed >= retryLimit(job))
                return {};
            continue;
        }
        // One session per host, so its attempts share what the device asks of
        // them (the form's boundary); a host changed in the store gets a new one.
        if (!session || !sameTarget(madeFor, target.value(), *session)) {
            wipeSecret(madeFor.password);
            madeFor = std::move(target).value();
            session = openSession(job, madeFor);
            session->setCancelFlag(m_cancelled);
            if (job.filesAnswer)
                session->setAnswerFolder(hostFolder(madeFor));
            work.url = session->url();
        }
        work.host = *stored;
        outcome.host = work.host;
        const Host& host = work.host;
        ++outcome.attempts;
        {
            std::lock_guard lock(m_events);
            m_sink.attemptStarted(host, outcome.attempts, session->url());
        }
        DeviceAnswer answer = session->send();
        if (cancelled())
            return {};
        DeviceKeyState key = session->keyState();
        if (key.changed)
            refuseChangedKey(host, key.pin, key.presented, answer);
        if (answer.ok && job.filesAnswer) {
            if (const Result<void> checked = checkConfiguration(answer); !checked) {
                answer.ok = false;
                answer.failure = checked.reason();
            }
        }
        if (!keepLearntKey(host, answer, key, pinTold)) {
            key.changed = true;
            refuseChangedKey(host, HostKeyKeeper::storedPin(host), key.presented, answer);
        }
        if (answer.ok) {
            outcome.succeeded = true;
            outcome.failure.clear();
            if (host.usesHttps())
                CertificateChanges::forget(host.alias);
            rememberKindState(host, session->kindState());
            std::lock_guard lock(m_events);
            m_sink.attemptSucceeded(host, answer.body, m_errorCount);
            work.answerFile = std::move(answer.file);
            return answer.body;
        }
        ++failed;
        outcome.failure = answer.failure;
        {
            std::lock_guard lock(m_events);
            countFailure(host, work.message);
            // The box says why: nothing in the settings is wrong, or the device
            // refused the configuration for a reason of its own.
            if (key.changed || job.kind == RunKind::Restore)
                work.message += QStringLiteral("\n\n") + answer.failure;
            m_sink.attemptFailed(host, session->url(), m_errorCount);
        }
        // A changed key or a lasting refusal meets the next attempt alike.
        if (key.changed || answer.lasting || failed >= retryLimit(job))
            return {};
    }
}

// Said plainly, and not retried: another attempt meets the same key.
void DeviceRun::refuseChangedKey(const Host& host, const QString& expected,
                                 const QString& presented, DeviceAnswer& answer) {
    const CertificateChanges::Change change{expected, presented};
    answer.ok = false;
    answer.failure = CertificateChanges::reason(host.alias, change);
    CertificateChanges::record(host.alias, change);
}

// A host removed or renamed since the run took its list: nothing of it is
// known any more that could be sent anywhere.
void DeviceRun::hostGone(const Job& job, HostWork& work, const DeviceSession* session) {
    ++work.outcome.attempts;
    work.outcome.failure =
        QStringLiteral("The host %1 is no longer stored (removed or renamed while the run went "
                       "on); it was not contacted.")
            .arg(work.host.alias);
    const QString url = session ? session->url() : openSession(job, work.host)->url();
    std::lock_guard lock(m_events);
    countFailure(work.host, work.message);
    m_sink.attemptFailed(work.host, url, m_errorCount);
}

Result<Host> DeviceRun::withCredentials(const Host& stored) const {
    Result<Host> resolved = HostSecrets::withCredentials(stored);
    if (!resolved || stored.passwordCommand.isEmpty())
        return resolved;
    Host host = std::move(resolved).value();
    Result<QString> password = PasswordCommand::run(stored.passwordCommand, m_cancelled);
    if (!password)
        return Failure{password.reason()};
    host.password = std::move(password).value();
    return host;
}

// Credentials that cannot be had fail the attempt without contacting the
// device; the reason names no part of them.
void DeviceRun::credentialsFailed(const Job& job, HostWork& work, const Host& stored,
                                  const DeviceSession* session, const QString& reason) {
    work.host = stored;
    work.outcome.host = stored;
    ++work.outcome.attempts;
    work.outcome.failure = reason;
    const QString url = session ? session->url() : openSession(job, stored)->url();
    std::lock_guard lock(m_events);
    countFailure(stored, work.message);
    work.message += QStringLiteral("\n\n") + reason;
    m_sink.attemptFailed(stored, url, m_errorCount);
}

// The key of an HTTPS host that answered over TLS becomes its pin when it had
// none, or when a key verified by the trust store took the old one's place;
// kept and told once per host. False when another key was pinned meanwhile:
// the key this attempt met is then not the host's.
bool DeviceRun::keepLearntKey(const Host& host, const DeviceAnswer& answer,
                              const DeviceKeyState& key, bool& told) {
    if (told || answer.status == 0 || key.presented.isEmpty() || !host.usesHttps() || key.changed)
        return true;
    if (host.isPinned() && !key.repinned)
        return true;
    std::lock_guard lock(m_events); // one writer of the store at a time
    switch (HostKeyKeeper::keep(host, key)) {
    case HostKeyKeeper::Outcome::OtherPin:
        return false;
    case HostKeyKeeper::Outcome::Kept:
        told = true;
        m_sink.keyPinned(host, key.presented, key.repinned);
        return true;
    case HostKeyKeeper::Outcome::Unchanged:
    case HostKeyKeeper::Outcome::HostChanged:
        told = true;
        return true;
    }
    return true;
}

// What the kind learnt of the host goes into the store, so that the next run
// starts from it (an OPNsense host's way in, which spares asking the other
// way first).
void DeviceRun::rememberKindState(const Host& host, const QString& state) {
    if (state.isEmpty() || state == host.kindState)
        return;
    std::lock_guard lock(m_events); // one writer of the store at a time
    try {
        HostRepository::rememberKindState(host.alias, state);
    } catch (const std::exception&) {
        // Only a shortcut is lost: the next run starts as on a first one.
    }
}

void DeviceRun::countFailure(const Host& host, QString& message) {
    ++m_errorCount;
    message =
        QStringLiteral("Please, check host configuration (") + host.alias + QStringLiteral(")  ");
}

void DeviceRun::hostStarted(const Host& host) {
    std::lock_guard lock(m_events);
    m_working << host.alias;
    m_sink.progress(m_hostsDone, m_hosts, m_working);
}

void DeviceRun::hostDone(const Host& host) {
    std::lock_guard lock(m_events);
    m_working.removeOne(host.alias);
    ++m_hostsDone;
    m_sink.progress(m_hostsDone, m_hosts, m_working);
}

// The user's deadline of an attempt, unless the run was given one; a stored
// text that is no sensible number leaves the default, so a typo never lifts it.
void DeviceRun::resolveAttemptDeadline() {
    if (m_timeouts.attempt)
        return;
    m_timeouts.attempt = DeviceTimeouts::DefaultAttempt;
    try {
        const SettingRule& rule = settingRuleStoring(SettingNames::AttemptDeadline);
        const QString stored = SettingsRepository::read(SettingNames::AttemptDeadline);
        m_timeouts.attempt = std::chrono::seconds(rule.usableNumber(stored));
    } catch (const std::exception&) {
        // A value that is no text: the default holds.
    }
}

int DeviceRun::retryLimit(const Job& job) const {
    if (job.once)
        return 1;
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

QString DeviceRun::hostFolder(const Host& host) const {
    return m_settings.storePath() + QLatin1Char('/') + host.alias;
}

QString DeviceRun::writeBackup(const Host& host, const QByteArray& body, AnswerFile* answerFile) {
    const QString folder = hostFolder(host);
    const QString name = BackupFile::fileName(
        hostForFileName(host.host), QDateTime::currentDateTime(), m_settings.timeFormats());
    // The store's own entries are no host's folder: made one, the log or the
    // history could not be written any more.
    if (host.alias == LogFileName || host.alias == QStringLiteral(".history")) {
        throw std::runtime_error(
            QStringLiteral("Cannot write the backup file '%1/%2': '%1' belongs to the store itself")
                .arg(folder, name)
                .toStdString());
    }
    if (answerFile)
        return BackupFile::moveInFolder(folder, name, *answerFile);
    return BackupFile::writeInFolder(folder, name, body);
}

} // namespace cfgvault
