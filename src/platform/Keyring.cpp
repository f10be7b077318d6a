/*
 * Runs keyring jobs on one dedicated thread while the caller blocks for a limited time. read(),
 * write() and remove() each pass runJob() a function that builds their job; it is queued to the
 * keyring thread, and the outcome comes back through a promise. Running out of time ends only the
 * waiting: the job is not cancelled, so a write or removal reported as unanswered may still take
 * effect.
 */
#include "platform/Keyring.h"

#include "platform/SecretWiping.h"

#include <QMetaObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace cfgvault {

namespace {

// How a keyring job ended.
struct JobEnd {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// The thread every keyring job runs on, started at the first job and kept to
// the process's end: a job that outlived its caller's time limit may still
// answer on it.
QObject& keyringThreadContext() {
    // Thread and object are created once and never deleted. The object has no parent, since Qt
    // refuses to move one that has; calls queued to it run in the thread's event loop.
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return *context;
}

// Starts the job `make` builds on the keyring's thread and waits for its end,
// at most `timeLimit`. Nothing when it did not end in time.
std::optional<JobEnd> runJob(const std::function<QKeychain::Job*()>& make,
                             std::chrono::milliseconds timeLimit) {
    // Shared between the caller and the job's handler, so a job that ends after the caller has
    // given up still has a valid promise to fulfil.
    auto ended = std::make_shared<std::promise<JobEnd>>();
    std::future<JobEnd> end = ended->get_future();
    QMetaObject::invokeMethod(
        &keyringThreadContext(),
        [make, ended] {
            // Built here rather than by the caller, so that the job belongs to the keyring thread
            // and its signals are delivered there.
            QKeychain::Job* job = make();
            job->setAutoDelete(true);
            // Connected before start(), so that even a job that ends at once is noticed.
            QObject::connect(job, &QKeychain::Job::finished, job, [ended](QKeychain::Job* done) {
                JobEnd result{.error = done->error(), .errorText = done->errorString(), .data = {}};
                // Only a read job carries data; for the other kinds the cast gives null and the
                // data stays empty.
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    result.data = read->binaryData();
                ended->set_value(std::move(result));
            });
            job->start();
        },
        Qt::QueuedConnection);
    // This blocks the calling thread, so it must not be the keyring thread itself: the queued job
    // could then not start before the limit ran out.
    if (end.wait_for(timeLimit) != std::future_status::ready)
        return std::nullopt;
    return end.get();
}

Failure noAnswer(std::chrono::milliseconds timeLimit) {
    return Failure{
        QStringLiteral("the keyring did not answer within %1 seconds (locked, or waiting "
                       "for an unlock)")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count())};
}

Failure jobFailure(const JobEnd& end) {
    return Failure{QStringLiteral("the keyring refused: %1").arg(end.errorText)};
}

} // namespace

Keyring::Keyring(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit) {}

Result<QByteArray> Keyring::read(const SecretItem& item) {
    // The item is captured by value because the job may be built after this call has timed out and
    // the caller's item is gone.
    std::optional<JobEnd> end = runJob(
        [item] {
            auto* job = new QKeychain::ReadPasswordJob(item.label);
            job->setKey(item.key);
            return job;
        },
        m_timeLimit);
    if (!end)
        return noAnswer(m_timeLimit);
    // A missing entry gets its own message, naming the item, ahead of the general refusal.
    if (end->error == QKeychain::EntryNotFound)
        return Failure{QStringLiteral("the keyring has no item \"%1\"").arg(item.label)};
    if (end->error != QKeychain::NoError)
        return jobFailure(*end);
    return std::move(end->data);
}

Result<void> Keyring::write(const SecretItem& item, const QByteArray& secret) {
    // The secret is captured by value as well, for the same reason as the item in read().
    std::optional<JobEnd> end = runJob(
        [item, secret] {
            auto* job = new QKeychain::WritePasswordJob(item.label);
            job->setKey(item.key);
            // The secret is stored as text and so has to be valid UTF-8; other bytes would be
            // replaced in the conversion.
            QString text = QString::fromUtf8(secret);
            job->setTextData(text);
            wipeSecret(text);
            return job;
        },
        m_timeLimit);
    if (!end)
        return noAnswer(m_timeLimit);
    if (end->error != QKeychain::NoError)
        return jobFailure(*end);
    return {};
}

Result<void> Keyring::remove(const SecretItem& item) {
    std::optional<JobEnd> end = runJob(
        [item] {
            auto* job = new QKeychain::DeletePasswordJob(item.label);
            job->setKey(item.key);
            return job;
        },
        m_timeLimit);
    if (!end)
        return noAnswer(m_timeLimit);
    // An item that is already absent counts as removed, so removing twice succeeds.
    if (end->error != QKeychain::NoError && end->error != QKeychain::EntryNotFound)
        return jobFailure(*end);
    return {};
}

} // namespace cfgvault
