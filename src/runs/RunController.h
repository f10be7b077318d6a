#pragma once

#include "device/DeviceTimeouts.h"
#include "history/HistoryVersion.h"
#include "model/Host.h"
#include "runs/RestoreRun.h"
#include "runs/RunKind.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace cfgvault {

class RunLock;
class RunSettingsSource;
class RunSink;

// Owns "a run is in progress" for a window: one backup or reboot run at a time,
// on a worker thread, so that the window never waits on a device. The run's
// events reach the window's sink on this object's thread, in order, as queued
// calls; hostFailed waits there until it returns (an error box is answered
// before the run goes on, as the order of a run's steps asks). The run's log
// lines are written on the worker thread (RunLogWriter).
class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(QObject* parent = nullptr);
    // A run still in progress is cancelled and waited for.
    ~RunController() override;

    bool isRunning() const { return m_worker != nullptr; }

    // Starts a run over `hosts` (as given: DeviceRun::selected and targeted make
    // the lists), `hostsAtOnce` of them at a time, holding `lock`, the user's run
    // lock, until it ends. `settings` is read from the worker thread and must be
    // safe for that; it and `sink` must outlive the run. The run keeps the store
    // folder that `settings` names now. Does nothing while a run is in progress.
    void start(RunKind kind, QList<Host> hosts, int hostsAtOnce, std::unique_ptr<RunLock> lock,
               const RunSettingsSource& settings, RunSink& sink, DeviceTimeouts timeouts = {});
    // Starts the restore of `version` to `host` (RestoreRun) in the same way:
    // the backup, then `question`, asked on this object's thread while the
    // worker waits for its answer (a cancel answers no), then the restore. Ends
    // with finished(RunKind::Restore, …), whose error is the reason when the
    // backup before the restore failed or was not kept. Does nothing while a
    // run is in progress.
    void startRestore(const Host& host, const HistoryVersion& version,
                      std::unique_ptr<RunLock> lock, const RunSettingsSource& settings,
                      RunSink& sink, RestoreRun::Question question, DeviceTimeouts timeouts = {});
    // Aborts the attempt in progress (within about a second), files nothing more
    // and starts no further host.
    void cancel();
    // Waits up to `limit` for the run to end, without an event loop; true when
    // no run is in progress any more. The lock is released then.
    bool waitForEnd(std::chrono::milliseconds limit);

signals:
    // The run has ended. `error` is the message of an error that broke it off
    // (a retry limit that is no number, a file that cannot be written), else empty.
    void finished(RunKind kind, const QString& error);

private:
    struct Worker;
    using Job = std::function<QString(const RunSettingsSource& settings, RunSink& sink,
                                      const std::atomic<bool>& cancelled)>;
    void startWorker(RunKind kind, std::unique_ptr<RunLock> lock, const RunSettingsSource& settings,
                     RunSink& sink, Job job);
    void onWorkerEnded();

    std::unique_ptr<Worker> m_worker;
};

} // namespace cfgvault
