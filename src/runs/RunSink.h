#pragma once

#include "runs/HostOutcome.h"
#include "runs/RunKind.h"
#include "runs/RunNotice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cfgvault {

// How a run ended.
struct RunSummary {
    int errorCount = 0; // failed attempts over all hosts
    int hostsDone = 0;  // hosts whose outcome is known
    int hosts = 0;      // hosts the run was to process
    bool cancelled = false;
};

// What a run tells as it goes, in its own terms: the window turns it into its
// status bar, boxes and tray notices, the command line into result lines, the
// log writer into log lines. runStarted comes first; then, for each host:
// attemptStarted, then attemptFailed or attemptSucceeded, for each attempt;
// hostFailed (a host that failed; the run waits for it to return, so a box
// shown there comes before the host's log line); hostCompleted (the outcome
// known, a backup's file written); hostFinished (the same outcome, for those
// that act on the file). A host refused before any attempt (an Alias that names
// no folder) gets attemptFailed without attemptStarted; a download that could
// not be filed gets attemptFailed after its attemptSucceeded, and fails the
// host with the reason in its outcome. keyPinned comes after the attempt that
// learnt an HTTPS host's key to pin, before that attempt's attemptFailed or
// attemptSucceeded. progress comes whenever a host starts or is done.
// runFinished ends a run that was not broken off by an error. A run working on
// several hosts at once tells one event at a time, but for hostFailed, which
// may come while other hosts tell their attempts. The history's events
// (historyLockRemoved, historyFailed) come from the history's side of a backup
// run, after runFinished; so does runNotice, the run's one desktop notice,
// when it has one.
class RunSink {
public:
    virtual ~RunSink() = default;

    // `hosts`: how many hosts the run will process.
    virtual void runStarted(RunKind kind, int hosts) {
        Q_UNUSED(kind);
        Q_UNUSED(hosts);
    }

    virtual void attemptStarted(const Host& host, int attempt, const QString& url) {
        Q_UNUSED(host);
        Q_UNUSED(attempt);
        Q_UNUSED(url);
    }
    // `errorCount`: the run's failed attempts so far, this one included.
    virtual void attemptFailed(const Host& host, const QString& url, int errorCount) {
        Q_UNUSED(host);
        Q_UNUSED(url);
        Q_UNUSED(errorCount);
    }
    virtual void attemptSucceeded(const Host& host, const QByteArray& body, int errorCount) {
        Q_UNUSED(host);
        Q_UNUSED(body);
        Q_UNUSED(errorCount);
    }
    // `pin`: the key the host presented ("sha256//…"), now stored as its Pin.
    // `verified`: it replaced a pinned key, its certificate verifying against the
    // system's trust store for the host's subjectAltName; otherwise the host had
    // no pin (first use).
    virtual void keyPinned(const Host& host, const QString& pin, bool verified) {
        Q_UNUSED(host);
        Q_UNUSED(pin);
        Q_UNUSED(verified);
    }
    // `message`: "Please, check host configuration (<Alias>)  ", and for a host
    // whose key changed, an empty line and the reason.
    virtual void hostFailed(const Host& host, const QString& message) {
        Q_UNUSED(host);
        Q_UNUSED(message);
    }
    virtual void hostCompleted(const HostOutcome& outcome) { Q_UNUSED(outcome); }
    virtual void hostFinished(const HostOutcome& outcome) { Q_UNUSED(outcome); }
    // `working`: the Aliases of the hosts being worked on, in the order they started.
    virtual void progress(int hostsDone, int hosts, const QStringList& working) {
        Q_UNUSED(hostsDone);
        Q_UNUSED(hosts);
        Q_UNUSED(working);
    }
    virtual void runFinished(RunKind kind, const RunSummary& summary) {
        Q_UNUSED(kind);
        Q_UNUSED(summary);
    }
    // A lock file that a run cut short left in the history, removed before the
    // history was written; `path` is where it was.
    virtual void historyLockRemoved(const QString& path) { Q_UNUSED(path); }
    // The history did not keep all of the run's versions; `reason` says why.
    virtual void historyFailed(const QString& reason) { Q_UNUSED(reason); }
    // The history could not be pushed to its remote; the next run tries again.
    virtual void historyPushFailed(const QString& reason) { Q_UNUSED(reason); }
    // The notice the run leaves for someone who was not watching it
    // (RunNoticeComposer): for the front end to show.
    virtual void runNotice(const RunNotice& notice) { Q_UNUSED(notice); }
};

} // namespace cfgvault
