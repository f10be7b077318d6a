#pragma once

#include "device/DeviceTimeouts.h"
#include "model/Host.h"
#include "runs/RunKind.h"

#include <QList>
#include <QObject>

#include <chrono>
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
    void onWorkerEnded();

    std::unique_ptr<Worker> m_worker;
};

} // namespace cfgvault
