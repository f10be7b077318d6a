#include "runs/RunNotice.h"

namespace cfgvault {

QString RunNotice::failureText(RunKind kind, int failedHosts, const QString& firstAlias,
                               const QString& reason) {
    // The tray's text from before the reason came along, which its balloon
    // still shows first; the reason gets a line of its own.
    const QString text =
        QStringLiteral("The %1 run failed for %2 %3, first \"%4\". See the Log page.")
            .arg(runName(kind))
            .arg(failedHosts)
            .arg(failedHosts == 1 ? QStringLiteral("host") : QStringLiteral("hosts"))
            .arg(firstAlias);
    return reason.isEmpty() ? text
                            : text + QStringLiteral("\nReason: ") + reason + QLatin1Char('.');
}

std::optional<QString> RunNotice::historyAliasOf(const QString& shownPage) {
    if (!shownPage.startsWith(HistoryPagePrefix) || shownPage.size() == HistoryPagePrefix.size())
        return std::nullopt;
    return shownPage.mid(HistoryPagePrefix.size());
}

} // namespace cfgvault
