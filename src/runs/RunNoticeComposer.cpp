/*
 * Gathers the failed hosts while a run goes and boils its end down to one notice or none.
 * runStarted reads the switches and clears the last run's state, hostFinished collects, and
 * runFinished passes it all to compose, which works from its arguments alone. The commit and the
 * push failure are read from the history's keeper and pusher in runFinished, so those two must
 * have handled that event before this sink gets it.
 */
#include "runs/RunNoticeComposer.h"

#include "runs/HistoryKeeper.h"
#include "runs/HistoryPusher.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

namespace {

// A notice has a line or two of room: the reason's first line, without the
// full stop the sentence around it brings.
QString shortReason(const QString& reason) {
    QString line = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
    // A loop, since a reason may end in several full stops: "No answer...\nTried twice" becomes
    // "No answer".
    while (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    return line;
}

QString failureTitle(RunKind kind) {
    switch (kind) {
    case RunKind::Backup:
        return QStringLiteral("Backup failed");
    case RunKind::Reboot:
        return QStringLiteral("Reboot failed");
    case RunKind::Restore:
        return QStringLiteral("Restore failed");
    }
    return QStringLiteral("Backup failed");
}

QString changeText(const HistoryCommit& commit) {
    // first() needs a non-empty list; compose calls this only for a commit that is not empty.
    const QString& first = commit.changedAliases.first();
    const HistoryVersion version = commit.newVersions.value(first);
    QString how;
    if (version.first)
        how = QStringLiteral("first version kept");
    else if (!version.linesCounted())
        how = QStringLiteral("too large to count lines");
    else
        how = version.changedLines() == 1 ? QStringLiteral("1 line")
                                          : QStringLiteral("%1 lines").arg(version.changedLines());
    if (commit.changedAliases.size() == 1)
        return QStringLiteral("The configuration of \"%1\" changed (%2).").arg(first, how);
    // The count goes in first, then alias and detail in one arg() call, so a "%3" inside an alias
    // is not taken for a place marker. Three hosts with 12 changed lines in fw1 give: The
    // configurations of 3 hosts changed, first "fw1" (12 lines).
    return QStringLiteral("The configurations of %1 hosts changed, first \"%2\" (%3).")
        .arg(commit.changedAliases.size())
        .arg(first, how);
}

} // namespace

void RunNoticeComposer::runStarted(RunKind kind, int) {
    m_failureNotice = m_settings.failuresUnwatched(kind);
    m_changeNotice = m_settings.changeNotices();
    m_failed.clear();
    // Reset here, so that after a cancelled run lastNotice() does not return the notice of the run
    // before.
    m_notice.reset();
}

void RunNoticeComposer::hostFinished(const HostOutcome& outcome) {
    if (outcome.succeeded)
        return;
    // fileFailure goes first: when it is set, the download worked and filing it is what failed the
    // host.
    m_failed << FailedHost{.alias = outcome.host.alias,
                           .reason = outcome.fileFailure.isEmpty() ? outcome.failure
                                                                   : outcome.fileFailure};
}

void RunNoticeComposer::runFinished(RunKind kind, const RunSummary& summary) {
    if (summary.cancelled)
        return;
    m_notice = compose(kind, m_failed, m_history.lastCommit(), m_failureNotice, m_changeNotice,
                       m_push ? m_push->lastFailure() : QString());
    // The notice is kept for lastNotice() even when there is no front end to show it.
    if (m_notice && m_frontEnd)
        m_frontEnd->runNotice(*m_notice);
}

std::optional<RunNotice> RunNoticeComposer::compose(RunKind kind, const QList<FailedHost>& failed,
                                                    const HistoryCommit& commit, bool failureNotice,
                                                    bool changeNotice, const QString& pushFailure) {
    const bool changed = changeNotice && !commit.isEmpty();
    // The order of the branches is the order of weight: failed hosts, then a failed push, then a
    // change. The lesser ones become extra lines of the body, so nothing asked for is lost.
    if (failureNotice && !failed.isEmpty()) {
        QString body = RunNotice::failureText(kind, int(failed.size()), failed.first().alias,
                                              shortReason(failed.first().reason));
        if (!pushFailure.isEmpty())
            body += QLatin1Char('\n') + RunNotice::pushFailureLine(shortReason(pushFailure));
        if (changed)
            body += QLatin1Char('\n') + changeText(commit);
        return RunNotice{.cause = RunNotice::Cause::Failure,
                         .title = failureTitle(kind),
                         .body = body,
                         .historyAlias = {}};
    }
    if (failureNotice && !pushFailure.isEmpty()) {
        QString body = RunNotice::pushFailureText(shortReason(pushFailure));
        if (changed)
            body += QLatin1Char('\n') + changeText(commit);
        return RunNotice{.cause = RunNotice::Cause::Failure,
                         .title = QStringLiteral("History not pushed"),
                         .body = body,
                         .historyAlias = {}};
    }
    if (!changed)
        return std::nullopt;
    // Only a single changed host can be opened in the History; with several the alias stays empty,
    // which leads to the Log page.
    const bool one = commit.changedAliases.size() == 1;
    return RunNotice{.cause = RunNotice::Cause::Change,
                     .title = one ? QStringLiteral("Configuration changed")
                                  : QStringLiteral("Configurations changed"),
                     .body = changeText(commit),
                     .historyAlias = one ? commit.changedAliases.first() : QString()};
}

} // namespace cfgvault
