#pragma once

#include "device/DeviceTimeouts.h"
#include "history/HistoryDiff.h"
#include "history/HistoryVersion.h"
#include "model/Host.h"
#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <functional>

namespace cfgvault {

class RunSettingsSource;
class RunSink;

// A kept version of one host's configuration put back on its device, through
// the device's own restore form. First a backup of the host as any backup
// run makes it (its log line, its hooks, its notice), so that what the device
// holds now is kept as a version whatever "Keep every version" says; then what
// the restore would change, from that version to the one chosen, is put to the
// caller's question; only a yes sends the restore, as a run of its own
// (RunKind::Restore: its log line and its hooks' run event). A backup that
// fails, or whose version the history did not keep, ends it before the
// question: nothing is restored over a configuration that is not kept.
//
// Both runs go to the front end's sink as usual. The caller holds the run
// lock for all of it, the question included.
class RestoreRun {
public:
    // What the restore would change, for the question before it.
    struct Preview {
        QString alias;
        HistoryVersion version; // the version to restore
        QString currentId;      // the version the backup just kept: the device's configuration
        HistoryDiff diff;       // from the device's configuration to the version
        // "12 lines change" and the like: what the question tells of the diff.
        QString changeText() const;
    };

    enum class Outcome {
        Restored,    // the device confirmed the restore
        NotBackedUp, // the backup before it failed or was not kept: nothing was sent
        Declined,    // the question was answered no: nothing was sent
        Refused,     // the device did not confirm the restore
        Cancelled,
    };
    struct Ending {
        Outcome outcome = Outcome::Cancelled;
        QString reason; // why, for every outcome but Restored and Declined
    };

    // Asked on the thread of run() once the backup is kept; true sends the restore.
    using Question = std::function<bool(const Preview&)>;

    RestoreRun(const RunSettingsSource& settings, RunSink& frontEnd, DeviceTimeouts timeouts = {},
               const std::atomic<bool>* cancelled = nullptr);

    // The kept version of `alias` that `id` names (its id or an abbreviation of
    // it, as `cfgvault history` prints them), the newest when `id` is empty;
    // why not, when the history holds no such version.
    static Result<HistoryVersion> versionOf(const QString& storePath, const QString& alias,
                                            const QString& id);

    // Backs the host up, asks `question`, and restores `version` when told to.
    Ending run(const Host& host, const HistoryVersion& version, const Question& question);

private:
    const RunSettingsSource& m_settings;
    RunSink& m_frontEnd;
    DeviceTimeouts m_timeouts;
    const std::atomic<bool>* m_cancelled;
};

} // namespace cfgvault
