#pragma once

#include "platform/DateTimeFormats.h"
#include "runs/RunKind.h"

#include <QString>
#include <QtGlobal>

namespace cfgvault {

// The settings a run reads while it goes, each when it needs it: the retry
// limit after every failed attempt, the logging switch at every log line. The
// window answers from its controls (from any thread), the command line from
// the store.
class RunSettingsSource {
public:
    virtual ~RunSettingsSource() = default;

    // The retry limit as typed: "download retries" or "reboot retries".
    virtual QString retryLimitText(RunKind kind) const = 0;
    virtual bool loggingEnabled() const = 0;
    // The folder of the host folders and of the log file.
    virtual QString storePath() const = 0;
    // Whether every version of a configuration goes into the history.
    virtual bool keepHistory() const { return false; }
    // How many days a host's day files are kept after a backup; 0 keeps all.
    virtual int keepDays() const { return 0; }
    // The date and time patterns of log lines and day file names, as stored for
    // the user: every front end writes the same names whatever its locale.
    virtual DateTimeFormats timeFormats() const = 0;
    // Whether nobody watches this run's failures as they happen (the window's
    // runs while their schedule is on, a command from a timer or cron), so that
    // a failed run leaves a desktop notice.
    virtual bool failuresUnwatched(RunKind kind) const {
        Q_UNUSED(kind);
        return false;
    }
    // Whether a run that changed a configuration leaves a desktop notice
    // ("notify.changes").
    virtual bool changeNotices() const { return false; }
};

} // namespace cfgvault
