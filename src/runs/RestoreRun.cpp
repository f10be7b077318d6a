/*
 * Puts a kept version back on a device in two device runs with a question between them. The chosen
 * configuration is read first, then a backup run files what the device holds, and the newest
 * version in the history is compared with the chosen one for the question. Only a yes starts the
 * second run, which sends the configuration. Each run reports to the front end and also to a local
 * watch, and the ending is worked out from that watch and the cancel flag. A version is looked up
 * beforehand by a separate static step that contacts no device.
 */
#include "runs/RestoreRun.h"

#include "history/HistoryError.h"
#include "history/HistoryRepository.h"
#include "runs/DeviceRun.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSinkChain.h"
#include "runs/RunSinks.h"

namespace cfgvault {

namespace {

// The settings of the backup before a restore: the user's, but the version it
// downloads is kept whatever "Keep every version" says, since the restore is
// about to replace it on the device.
class KeepingHistory : public RunSettingsSource {
public:
    explicit KeepingHistory(const RunSettingsSource& settings) : m_settings(settings) {}

    QString retryLimitText(RunKind kind) const override { return m_settings.retryLimitText(kind); }
    bool loggingEnabled() const override { return m_settings.loggingEnabled(); }
    QString storePath() const override { return m_settings.storePath(); }
    bool keepHistory() const override { return true; }
    int keepDays() const override { return m_settings.keepDays(); }
    DateTimeFormats timeFormats() const override { return m_settings.timeFormats(); }
    bool failuresUnwatched(RunKind kind) const override {
        return m_settings.failuresUnwatched(kind);
    }
    bool changeNotices() const override { return m_settings.changeNotices(); }

private:
    const RunSettingsSource& m_settings;
};

// How the one host of a run ended, and whether the history kept its version.
class HostWatch : public RunSink {
public:
    // A file failure is the reason told when there is one, otherwise the host's own failure. If
    // the run ends without this event, the initial values stand and the host counts as not
    // succeeded.
    void hostFinished(const HostOutcome& outcome) override {
        finished = true;
        succeeded = outcome.succeeded;
        failure = outcome.fileFailure.isEmpty() ? outcome.failure : outcome.fileFailure;
    }
    // Held apart from `succeeded`: a backup can succeed on the device while the history fails to
    // keep it, and that too must stop the restore.
    void historyFailed(const QString& reason) override { historyFailure = reason; }

    bool finished = false;
    bool succeeded = false;
    QString failure;
    QString historyFailure;
};

// A null flag means that the run cannot be cancelled.
bool isCancelled(const std::atomic<bool>* cancelled) {
    return cancelled && cancelled->load();
}

} // namespace

// With 7 lines added and 5 removed it gives "12 lines change (+7 −5)". A line the diff tells as
// one removed and one added therefore counts twice. The size check comes first, so that a diff
// that was not counted is not reported as no change.
QString RestoreRun::Preview::changeText() const {
    if (!diff.tooLarge.isEmpty())
        return QStringLiteral("the versions are too large to count their changed lines");
    const int lines = diff.addedLines + diff.removedLines;
    if (lines == 0)
        return QStringLiteral("no line changes: the device holds this version already");
    return lines == 1 ? QStringLiteral("1 line changes (+%1 \u2212%2)")
                            .arg(diff.addedLines)
                            .arg(diff.removedLines)
                      : QStringLiteral("%1 lines change (+%2 \u2212%3)")
                            .arg(lines)
                            .arg(diff.addedLines)
                            .arg(diff.removedLines);
}

RestoreRun::RestoreRun(const RunSettingsSource& settings, RunSink& frontEnd,
                       DeviceTimeouts timeouts, const std::atomic<bool>* cancelled)
    : m_settings(settings), m_frontEnd(frontEnd), m_timeouts(timeouts), m_cancelled(cancelled) {}

Result<HistoryVersion> RestoreRun::versionOf(const QString& storePath, const QString& alias,
                                             const QString& id) {
    if (!HistoryRepository::existsIn(storePath))
        return Failure{QStringLiteral("no versions of '%1' are kept yet").arg(alias)};
    QList<HistoryVersion> versions;
    try {
        HistoryRepository history(storePath);
        versions = history.versions(alias);
    } catch (const HistoryError& e) {
        return Failure{QString::fromUtf8(e.what())};
    }
    if (versions.isEmpty())
        return Failure{QStringLiteral("no versions of '%1' are kept yet").arg(alias)};
    // Relies on the history listing the newest version first, as run() does for the backup's
    // version.
    if (id.isEmpty())
        return versions.first();
    // Fewer than four digits name too many versions of a long history to be meant.
    if (id.size() < 4)
        return Failure{
            QStringLiteral("a version is named by at least four of its digits, not '%1'").arg(id)};
    // Gathers all matches instead of stopping at the first, so that an ambiguous abbreviation is
    // refused. With versions 3fa91c… and 3fa97b…, "3fa9" names both and fails, while "3FA91" finds
    // the first, since case is ignored.
    QList<HistoryVersion> named;
    for (const HistoryVersion& version : versions) {
        if (version.commitId.startsWith(id, Qt::CaseInsensitive))
            named << version;
    }
    if (named.size() > 1)
        return Failure{QStringLiteral("'%1' names more than one version of '%2': give more of "
                                      "its digits")
                           .arg(id, alias)};
    if (named.isEmpty())
        return Failure{QStringLiteral("'%1' names no version of '%2' (see \"cfgvault history "
                                      "%2\")")
                           .arg(id, alias)};
    return named.first();
}

RestoreRun::Ending RestoreRun::run(const Host& host, const HistoryVersion& version,
                                   const Question& question) {
    const QString storePath = m_settings.storePath();
    QByteArray configuration;
    // Read before the device is contacted: a version that cannot be read ends the restore with no
    // backup made. The temporary repository is gone again before the backup run begins.
    try {
        configuration = HistoryRepository(storePath).configuration(host.alias, version.commitId);
    } catch (const HistoryError& e) {
        return {.outcome = Outcome::NotBackedUp, .reason = QString::fromUtf8(e.what())};
    }

    // What the device holds now, kept before anything replaces it.
    const KeepingHistory backupSettings(m_settings);
    // Declared outside the block because the chain points to it; the block ends the run and its
    // sinks before the result is read and the history is opened again.
    HostWatch backup;
    {
        RunSinkChain frontEnd({&m_frontEnd, &backup});
        RunSinks sinks(backupSettings, frontEnd, m_cancelled);
        DeviceRun run(backupSettings, sinks.events(), m_timeouts, m_cancelled);
        run.run(RunKind::Backup, {DeviceRun::targeted(host)});
    }
    // Comes before the success check, since a cancelled backup may also look like a failed one and
    // would be reported as such.
    if (isCancelled(m_cancelled))
        return {.outcome = Outcome::Cancelled, .reason = QStringLiteral("The run was cancelled.")};
    if (!backup.succeeded) {
        return {.outcome = Outcome::NotBackedUp,
                .reason = QStringLiteral("The backup before the restore failed, so nothing was "
                                         "restored: %1")
                              .arg(backup.failure)};
    }
    if (!backup.historyFailure.isEmpty()) {
        return {.outcome = Outcome::NotBackedUp,
                .reason = QStringLiteral("The history did not keep the device's configuration, so "
                                         "nothing was restored: %1")
                              .arg(backup.historyFailure)};
    }

    Preview preview{.alias = host.alias, .version = version, .currentId = {}, .diff = {}};
    try {
        HistoryRepository history(storePath);
        const QList<HistoryVersion> versions = history.versions(host.alias);
        // The exception is caught just below, so a missing version ends as NotBackedUp like any
        // other history error.
        if (versions.isEmpty())
            throw HistoryError("the backup's version is not in the history");
        // The backup has just succeeded without a history failure, so the newest version stands
        // for what the device holds. The diff runs from it to the chosen version: added lines are
        // those the restore brings in.
        preview.currentId = versions.first().commitId;
        preview.diff = history.diff(host.alias, preview.currentId, version.commitId);
    } catch (const HistoryError& e) {
        return {.outcome = Outcome::NotBackedUp, .reason = QString::fromUtf8(e.what())};
    }
    // Blocks until the caller answers. A no ends as Declined, even when a cancel was what caused
    // it.
    if (!question(preview))
        return {.outcome = Outcome::Declined, .reason = {}};
    // The question may have stood open for long; a yes does not override a cancel that came
    // meanwhile.
    if (isCancelled(m_cancelled))
        return {.outcome = Outcome::Cancelled, .reason = QStringLiteral("The run was cancelled.")};

    HostWatch restore;
    {
        RunSinkChain frontEnd({&m_frontEnd, &restore});
        // Uses the user's own settings again: the forced keeping of versions was for the backup
        // alone.
        RunSinks sinks(m_settings, frontEnd, m_cancelled);
        DeviceRun run(m_settings, sinks.events(), m_timeouts, m_cancelled);
        run.restore(host, configuration);
    }
    // Success is looked at before the cancel flag, the reverse of the backup: a restore the device
    // has confirmed is reported as Restored even if a cancel came too late to stop it.
    if (restore.succeeded)
        return {.outcome = Outcome::Restored, .reason = {}};
    if (isCancelled(m_cancelled))
        return {.outcome = Outcome::Cancelled, .reason = QStringLiteral("The run was cancelled.")};
    return {.outcome = Outcome::Refused, .reason = restore.failure};
}

} // namespace cfgvault
