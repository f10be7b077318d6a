#pragma once

#include "runs/RunKind.h"

#include <QString>

#include <optional>

namespace cfgvault {

// The one desktop notice a run leaves for someone who was not watching it: a
// failed run nobody saw, or a changed configuration when change notices are
// on. The window, a command and the service show the same one.
struct RunNotice {
    enum class Cause { Failure, Change };

    // What the window's page argument names (`cfgvault-window --show ...`).
    static inline const QString LogPage = QStringLiteral("log");
    static inline const QString HistoryPagePrefix = QStringLiteral("history:");

    Cause cause = Cause::Failure;
    QString title; // "Backup failed", "Configuration changed"
    QString body;
    // The host whose History the notice's action opens; empty: the Log page.
    QString historyAlias;

    // The page its action opens, as `cfgvault-window --show` takes it: "log"
    // or "history:ALIAS".
    QString shownPage() const {
        return historyAlias.isEmpty() ? LogPage : HistoryPagePrefix + historyAlias;
    }
    // The label of that action.
    QString actionLabel() const {
        return historyAlias.isEmpty() ? QStringLiteral("Open log") : QStringLiteral("Show history");
    }

    // "The backup run failed for 2 hosts, first "fw1". See the Log page.", and
    // with a reason a second line, "Reason: <reason>."
    static QString failureText(RunKind kind, int failedHosts, const QString& firstAlias,
                               const QString& reason = QString());
    // "The history was not pushed to its remote. See the Log page." with the
    // reason on a line of its own, as failureText has it.
    static QString pushFailureText(const QString& reason) {
        return QStringLiteral("The history was not pushed to its remote. See the Log page.\n"
                              "Reason: ") +
               reason + QLatin1Char('.');
    }
    // The line a failed run's notice adds when its history was not pushed either.
    static QString pushFailureLine(const QString& reason) {
        return QStringLiteral("The history was not pushed: ") + reason + QLatin1Char('.');
    }
    // A scheduled run that did not start within its minute because another
    // run held the lock.
    static RunNotice scheduledRunNotStarted(RunKind kind) {
        return {.cause = Cause::Failure,
                .title = QStringLiteral("Scheduled %1 not started").arg(runName(kind)),
                .body = QStringLiteral("The scheduled %1 run did not start: another run was in "
                                       "progress. See the Log page.")
                            .arg(runName(kind)),
                .historyAlias = {}};
    }
    // The host a `--show` value names the History of: nothing for "log" (and
    // for any other value, which is no page).
    static std::optional<QString> historyAliasOf(const QString& shownPage);
    static bool namesPage(const QString& shownPage) {
        return shownPage == LogPage || historyAliasOf(shownPage).has_value();
    }
};

} // namespace cfgvault
