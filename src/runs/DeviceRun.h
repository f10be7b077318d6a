#pragma once

#include "device/DeviceRequest.h"
#include "runs/HostSource.h"
#include "runs/RunKind.h"
#include "runs/RunView.h"

namespace cfgvault {

// The backup run (`BackUp`) and the reboot run (`Reboot`) over the host table:
// one request per selected host, retried up to the retry limit, reported in the
// status bar, in error boxes and in the activity log. Both runs follow the same
// steps; they differ in the hosts they take, the form, their texts and in that
// only the backup files what it downloads.
//
// The backup takes a host as done only when the answer is an XML configuration
// (a login page with status 200 is a failed attempt), and files it through a
// temporary file renamed into place. A host whose Alias is no single folder
// name is not contacted: it counts as one failed attempt, since its file
// would land outside its folder. The reboot run does not look at the answer;
// a form the device refuses for lack of a request token is a failed attempt of
// either run all the same (DeviceRequest), so a refused reboot never counts.
//
// Errors that end a run early propagate as std::runtime_error (a retry limit
// that is no whole number, a backup or log file that cannot be written): the
// caller's error report shows them. RunIdle is back at 1 however a run ends.
class DeviceRun {
public:
    DeviceRun(HostSource& hosts, RunView& view, DeviceTimeouts timeouts = {});

    // `RunTarget` true: the current row only, its Status taken as "ON" (and, for
    // the reboot, its Reboot switch as "1"); false: rows 1 to the row count - 1.
    // Both return false, doing nothing, while another run is in progress.
    bool BackUp(bool RunTarget);
    bool Reboot(bool RunTarget);

    // Failed attempts of the last run, over all its hosts.
    int ErrorCount() const { return m_errorCount; }

private:
    struct Job;

    bool run(const Job& job, bool currentRowOnly);
    void processHost(const Job& job, const HostRow& row);
    QByteArray attemptUntilDone(const Job& job, const HostRow& row, DeviceRequest& request,
                                RunView::HostOutcome& outcome);
    void reportHost(const Job& job, const HostRow& row, bool succeeded);
    void countFailure(const Job& job, const QString& url, const HostRow& row);
    void showErrorCount();
    int retryLimit(const Job& job) const;
    void logLine(const QString& message);
    QString writeBackup(const HostRow& row, const QString& host, const QByteArray& body);

    HostSource& m_hosts;
    RunView& m_view;
    DeviceTimeouts m_timeouts;
    int m_errorCount = 0;
    QString m_rememberedMessage;
};

} // namespace cfgvault
