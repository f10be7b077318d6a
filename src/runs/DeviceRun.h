#pragma once

#include "device/DeviceSession.h"
#include "device/DeviceTimeouts.h"
#include "model/Host.h"
#include "platform/Result.h"
#include "runs/HostOutcome.h"
#include "runs/RunKind.h"

#include <QList>

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace cfgvault {

class AnswerFile;
class RunSettingsSource;
class RunSink;

// The backup run and the reboot run over a list of hosts: one session per host
// in the way of its kind (DeviceKinds), retried up to the retry limit, told to
// a RunSink as it goes. Both runs follow the same steps; they differ in what
// they ask of the device, their texts and in that only the backup files what
// it downloads.
//
// The backup takes a host as done only when the answer is an XML configuration
// (a login page with status 200 is a failed attempt), and files it through a
// temporary file renamed into place. A host whose Alias is no single folder
// name is not contacted: it counts as one failed attempt, since its file
// would land outside its folder. The reboot run of a m0n0wall host does not
// look at the answer (the successors' sessions check theirs); a form the device
// refuses for lack of a request token, or a successor's login page, is a failed
// attempt of either run all the same (MonowallSession), so a refused reboot
// never counts. What a kind notes of its host after a success (an OPNsense
// host's way in) is kept with the host and handed to its next session.
//
// Every attempt takes its host as the store holds it when the attempt starts
// (HostKeyKeeper): the list a run is given names the hosts and their switches,
// but may be older than their addresses, credentials and pins. A host no longer
// stored fails without being contacted. Its credentials come only then, for
// that attempt: from the keyring that keeps them, and the password from the
// host's password command, run once per attempt; an attempt that cannot have
// them fails with the reason (a command's exit status, never its output)
// without contacting the device.
//
// An HTTPS host is held to its pinned key: one that presents another fails its
// attempt without a retry (a retry meets the same key) and without sending its
// credentials. The key of a host without a pin becomes its pin, as does a new
// key whose certificate the system's trust store vouches for (with a trace of
// when and why), both only while the store still holds the pin the attempt
// was held to; they are then told to the sink (keyPinned). A first key met
// while another program pinned a different one is a changed key.
//
// Every attempt has a deadline, however many requests it takes: the one in the
// time-outs given, or else the user's setting. Every run goes to its devices by
// the proxy of the user's setting.
//
// The backup file is written before the host's outcome is told. A file that
// cannot be written is that host's failure, with its reason, and the run goes
// on. Errors that end a run early are thrown as std::runtime_error (a retry
// limit that is no whole number, a log file that cannot be written). A run
// that is cancelled aborts its attempt in progress, starts no further host and
// files only a download already complete.
class DeviceRun {
public:
    DeviceRun(const RunSettingsSource& settings, RunSink& sink, DeviceTimeouts timeouts = {},
              const std::atomic<bool>* cancelled = nullptr);

    // Processes the hosts, up to `hostsAtOnce` of them at the same time. Their
    // switches are taken as given (each attempt reads the rest from the store): `selected` and
    // `targeted` make the lists of a run over all hosts and over one. With one host at a time each
    // host is done before the next starts; with more, the hosts' attempts overlap, while the events
    // of whole hosts (hostFailed, hostCompleted, hostFinished) still come one
    // host after the other in the order given, and a host waiting for them does
    // not hold the others up.
    void run(RunKind kind, const QList<Host>& hosts, int hostsAtOnce = 1);
    // The restore run: `configuration` uploaded to the one host through its
    // kind's restore form, in a single attempt (a retry after an answer lost on
    // the way would restore again on a device that is already rebooting). Told
    // to the sink as a run of kind RunKind::Restore; a host whose device did not
    // confirm the restore has failed.
    void restore(const Host& host, const QByteArray& configuration);

    // The hosts a run over all hosts takes: Status not "OFF", and for the reboot
    // the Reboot switch "1".
    static QList<Host> selected(RunKind kind, const QList<Host>& hosts);
    // A host as a run over that host alone takes it, whatever its switches.
    static Host targeted(Host host);

    // Failed attempts of the last run, over all its hosts.
    int errorCount() const { return m_errorCount; }

private:
    struct Job;
    struct HostWork;
    struct Progress;

    bool cancelled() const;
    void runOneAtATime(const Job& job, const QList<Host>& hosts);
    void runAtOnce(const Job& job, const QList<Host>& hosts, int hostsAtOnce);
    bool attemptHost(const Job& job, HostWork& work);
    void fileAnswer(const Job& job, HostWork& work);
    void reportHost(HostWork& work);
    std::unique_ptr<DeviceSession> openSession(const Job& job, const Host& host) const;
    static Result<void> checkContactable(const Job& job, const Host& host);
    std::optional<Host> hostAsStored(const Host& listed) const;
    static bool isBlankRow(const Host& host);
    static bool sameTarget(const Host& made, const Host& now, const DeviceSession& session);
    QByteArray attemptUntilDone(const Job& job, HostWork& work);
    void refuseChangedKey(const Host& host, const QString& expected, const QString& presented,
                          DeviceAnswer& answer);
    void hostGone(const Job& job, HostWork& work, const DeviceSession* session);
    Result<Host> withCredentials(const Host& stored) const;
    void credentialsFailed(const Job& job, HostWork& work, const Host& stored,
                           const DeviceSession* session, const QString& reason);
    bool keepLearntKey(const Host& host, const DeviceAnswer& answer, const DeviceKeyState& key,
                       bool& told);
    void rememberKindState(const Host& host, const QString& state);
    void countFailure(const Host& host, QString& message);
    void resolveAttemptDeadline();
    void hostStarted(const Host& host);
    void hostDone(const Host& host);
    int retryLimit(const Job& job) const;
    QString hostFolder(const Host& host) const;
    QString writeBackup(const Host& host, const QByteArray& body, AnswerFile* answerFile);

    const RunSettingsSource& m_settings;
    RunSink& m_sink;
    DeviceTimeouts m_timeouts;
    DeviceProxy m_proxy; // the user's setting, read as each run starts
    const std::atomic<bool>* m_cancelled;
    QByteArray m_configuration; // what a restore run uploads
    // Hosts working at once tell their attempts one at a time.
    std::recursive_mutex m_events;
    int m_errorCount = 0;
    int m_hosts = 0;
    int m_hostsDone = 0;
    QStringList m_working;
};

} // namespace cfgvault
