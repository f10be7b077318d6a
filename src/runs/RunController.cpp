/*
 * Runs one backup, reboot or restore job at a time on a worker thread and brings its events back
 * to the controller's thread. The public starters wrap their work in a job; the shared starter
 * gives it settings with a fixed store folder, a queueing sink and the cancel flag. When the job
 * returns or throws, the worker records the error, marks itself done and posts the ending. Joining
 * the thread, releasing the run lock and emitting the signal then happen on the controller's side,
 * from that post or from a blocking wait, whichever comes first.
 */
#include "runs/RunController.h"

#include "platform/RunLock.h"
#include "runs/DeviceRun.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSink.h"
#include "runs/RunSinks.h"

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace cfgvault {

namespace {

// The worker's side of the window's sink: each event is handed to the window's
// thread as a queued call, which carries copies of what it tells (this object
// is gone by the time the last of them runs). hostFailed waits for its return,
// or for a cancel.
class QueuedSink : public RunSink {
public:
    QueuedSink(QObject* receiver, RunSink& target, const std::atomic<bool>& cancelled)
        : m_receiver(receiver), m_target(target), m_cancelled(cancelled) {}

    void runStarted(RunKind kind, int hosts) override {
        // The target is captured as a pointer of its own, so that the call does not hold `this`,
        // which lives on the worker's stack and may be gone when the call runs. The arguments are
        // copied, references included. The other events follow the same pattern.
        post([=, target = &m_target] { target->runStarted(kind, hosts); });
    }
    void attemptStarted(const Host& host, int attempt, const QString& url) override {
        post([=, target = &m_target] { target->attemptStarted(host, attempt, url); });
    }
    void attemptFailed(const Host& host, const QString& url, int errorCount) override {
        post([=, target = &m_target] { target->attemptFailed(host, url, errorCount); });
    }
    void attemptSucceeded(const Host& host, const QByteArray& body, int errorCount) override {
        post([=, target = &m_target] { target->attemptSucceeded(host, body, errorCount); });
    }
    void hostFailed(const Host& host, const QString& message) override {
        // Shared between both threads, because a cancel lets the worker leave while the queued
        // call is still to come; that call then sets a promise which nobody waits for any more.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> done = answered->get_future();
        post([=, target = &m_target] {
            target->hostFailed(host, message);
            answered->set_value();
        });
        // Wakes every 50 ms to look at the cancel flag. Without that, a window thread that is
        // itself waiting for the run to end could never run the queued call, and both would wait
        // for ever.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (m_cancelled.load())
                return;
        }
    }
    void hostCompleted(const HostOutcome& outcome) override {
        post([=, target = &m_target] { target->hostCompleted(outcome); });
    }
    void hostFinished(const HostOutcome& outcome) override {
        post([=, target = &m_target] { target->hostFinished(outcome); });
    }
    void progress(int hostsDone, int hosts, const QStringList& working) override {
        post([=, target = &m_target] { target->progress(hostsDone, hosts, working); });
    }
    void runFinished(RunKind kind, const RunSummary& summary) override {
        post([=, target = &m_target] { target->runFinished(kind, summary); });
    }
    void historyLockRemoved(const QString& path) override {
        post([=, target = &m_target] { target->historyLockRemoved(path); });
    }
    void historyFailed(const QString& reason) override {
        post([=, target = &m_target] { target->historyFailed(reason); });
    }
    void historyPushFailed(const QString& reason) override {
        post([=, target = &m_target] { target->historyPushFailed(reason); });
    }
    void runNotice(const RunNotice& notice) override {
        post([=, target = &m_target] { target->runNotice(notice); });
    }

private:
    template <typename Call> void post(Call&& call) {
        // Queued calls to one receiver run in the order they were posted, which keeps the events
        // in sequence. Qt drops those still pending when the receiver is destroyed.
        QMetaObject::invokeMethod(m_receiver, std::forward<Call>(call), Qt::QueuedConnection);
    }

    QObject* m_receiver;
    RunSink& m_target;
    const std::atomic<bool>& m_cancelled;
};

// What one run reads of the settings: the store folder it started with, so that a
// folder chosen while it goes takes effect with the next run instead of splitting this
// run's files and log lines between two folders; the rest as the settings give it now.
class SettingsAtRunStart : public RunSettingsSource {
public:
    // The path is copied here, on the thread that starts the run; the other getters ask the live
    // settings each time and so are called from the worker.
    explicit SettingsAtRunStart(const RunSettingsSource& settings)
        : m_settings(settings), m_storePath(settings.storePath()) {}

    QString retryLimitText(RunKind kind) const override { return m_settings.retryLimitText(kind); }
    bool loggingEnabled() const override { return m_settings.loggingEnabled(); }
    QString storePath() const override { return m_storePath; }
    bool keepHistory() const override { return m_settings.keepHistory(); }
    int keepDays() const override { return m_settings.keepDays(); }
    DateTimeFormats timeFormats() const override { return m_settings.timeFormats(); }
    bool failuresUnwatched(RunKind kind) const override {
        return m_settings.failuresUnwatched(kind);
    }
    bool changeNotices() const override { return m_settings.changeNotices(); }

private:
    const RunSettingsSource& m_settings;
    const QString m_storePath;
};

} // namespace

// What the two threads share during a run. The kind, lock and settings are set before the thread
// starts; `cancelled` is atomic; `done` and `error` are written under the mutex. Destroying the
// object releases the run lock, and must wait until the thread is joined.
struct RunController::Worker {
    RunKind kind = RunKind::Backup;
    std::unique_ptr<RunLock> lock;
    std::unique_ptr<SettingsAtRunStart> settings;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString error;
    std::thread thread;
};

RunController::RunController(QObject* parent) : QObject(parent) {}

// The cancel has to come before the wait: this thread handles no queued calls here, so a worker
// waiting for an answer gets free only through the flag. No finished signal is emitted on this
// path.
RunController::~RunController() {
    if (!m_worker)
        return;
    cancel();
    std::unique_lock guard(m_worker->mutex);
    m_worker->ended.wait(guard, [this] { return m_worker->done; });
    guard.unlock();
    m_worker->thread.join();
}

void RunController::start(RunKind kind, QList<Host> hosts, int hostsAtOnce,
                          std::unique_ptr<RunLock> lock, const RunSettingsSource& settings,
                          RunSink& sink, DeviceTimeouts timeouts) {
    startWorker(kind, std::move(lock), settings, sink,
                [kind, hosts = std::move(hosts), hostsAtOnce,
                 timeouts](const RunSettingsSource& settings, RunSink& queued,
                           const std::atomic<bool>& cancelled) {
                    RunSinks sinks(settings, queued, &cancelled);
                    DeviceRun run(settings, sinks.events(), timeouts, &cancelled);
                    run.run(kind, hosts, hostsAtOnce);
                    // Failures of single hosts travel through the sink. The error of a backup or
                    // reboot run comes from an exception, caught in startWorker.
                    return QString();
                });
}

void RunController::startRestore(const Host& host, const HistoryVersion& version,
                                 std::unique_ptr<RunLock> lock, const RunSettingsSource& settings,
                                 RunSink& sink, RestoreRun::Question question,
                                 DeviceTimeouts timeouts) {
    startWorker(
        RunKind::Restore, std::move(lock), settings, sink,
        [this, host, version, timeouts,
         question = std::move(question)](const RunSettingsSource& settings, RunSink& queued,
                                         const std::atomic<bool>& cancelled) {
            // The question is the window's, asked on its thread; the worker
            // waits for the answer, and a cancel meanwhile is a no.
            auto ask = [this, &question, &cancelled](const RestoreRun::Preview& preview) {
                // The queued call owns copies of the question and the preview and shares the
                // promise, so it can still run after a cancel has ended the job. Its answer is
                // then ignored.
                auto answered = std::make_shared<std::promise<bool>>();
                std::future<bool> answer = answered->get_future();
                QMetaObject::invokeMethod(
                    this, [answered, question, preview] { answered->set_value(question(preview)); },
                    Qt::QueuedConnection);
                while (answer.wait_for(std::chrono::milliseconds(50)) !=
                       std::future_status::ready) {
                    if (cancelled.load())
                        return false;
                }
                return answer.get();
            };
            RestoreRun restore(settings, queued, timeouts, &cancelled);
            const RestoreRun::Ending ending = restore.run(host, version, ask);
            // Just a failed or unkept backup becomes the error of the finished signal. A declined,
            // cancelled or refused restore ends with an empty one, so an empty error does not
            // prove that the restore took place.
            return ending.outcome == RestoreRun::Outcome::NotBackedUp ? ending.reason : QString();
        });
}

void RunController::startWorker(RunKind kind, std::unique_ptr<RunLock> lock,
                                const RunSettingsSource& settings, RunSink& sink, Job job) {
    // The lock passed in is released on return, as this function owns it by now.
    if (m_worker)
        return;
    m_worker = std::make_unique<Worker>();
    // The thread works through this pointer instead of `m_worker`, which belongs to the
    // controller's thread. It stays valid because the worker is reset only after the join.
    Worker* worker = m_worker.get();
    worker->kind = kind;
    worker->lock = std::move(lock);
    worker->settings = std::make_unique<SettingsAtRunStart>(settings);
    worker->thread = std::thread([this, worker, &sink, job = std::move(job)] {
        const RunSettingsSource& settings = *worker->settings;
        QString error;
        // An exception that left the thread function would terminate the process, so everything is
        // caught and turned into a message.
        try {
            QueuedSink queued(this, sink, worker->cancelled);
            error = job(settings, queued, worker->cancelled);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        {
            // Set under the mutex so that a waiter cannot miss the change between testing `done`
            // and going to sleep.
            std::lock_guard guard(worker->mutex);
            worker->error = error;
            worker->done = true;
        }
        worker->ended.notify_all();
        // Posted after the job's events, so through the event loop finished comes after all of
        // them. Using `this` is sound here because the destructor joins the thread before the
        // object goes.
        QMetaObject::invokeMethod(
            this, [this] { onWorkerEnded(); }, Qt::QueuedConnection);
    });
}

void RunController::cancel() {
    if (m_worker)
        m_worker->cancelled = true;
}

// Does not cancel by itself, and on a timeout the run simply goes on. No queued calls are handled
// during the wait, so a worker waiting for an answer cannot end unless it is cancelled. Events
// still queued at the end reach the sink after finished.
bool RunController::waitForEnd(std::chrono::milliseconds limit) {
    if (!m_worker)
        return true;
    {
        std::unique_lock guard(m_worker->mutex);
        if (!m_worker->ended.wait_for(guard, limit, [this] { return m_worker->done; }))
            return false;
    }
    onWorkerEnded();
    return true;
}

void RunController::onWorkerEnded() {
    if (!m_worker)
        return; // already ended by waitForEnd
    {
        // The call posted by a run that waitForEnd has already closed may arrive when the next run
        // is under way. That run is not done yet, so it is left alone.
        std::lock_guard guard(m_worker->mutex);
        if (!m_worker->done)
            return;
    }
    m_worker->thread.join();
    // Copied out before the reset destroys them. The reset comes before the signal, so that a slot
    // finds no run in progress and the lock free, and may start the next run at once.
    const RunKind kind = m_worker->kind;
    const QString error = m_worker->error;
    m_worker.reset(); // lets the run lock go
    emit finished(kind, error);
}

} // namespace cfgvault
