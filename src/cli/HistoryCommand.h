#pragma once

#include "cli/Command.h"
#include "history/HistoryRepository.h"
#include "history/HistoryVersion.h"

#include <memory>

namespace cfgvault {

// "history ALIAS": the kept versions of a host's configuration, newest first,
// as a table or as JSON for scripts.
class HistoryCommand : public Command {
public:
    // Digits of a version's id in the table: what "diff" takes.
    static constexpr int ShortIdDigits = 12;

    // One host's history as the commands read it.
    struct HostHistory {
        QString alias; // as stored, or as given for a host removed from the store
        std::unique_ptr<HistoryRepository> repository; // none while nothing is kept
        QList<HistoryVersion> versions;                // newest first
    };

    QString name() const override { return QStringLiteral("history"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

    // The history of the host `alias` in the store folder of the settings. The
    // alias names a stored host (without regard to case) or one whose versions
    // are kept though it was removed; anything else is a usage error. Creates no
    // history where there is none.
    static HostHistory read(const QString& alias);

    // Columns Version, Date, Size and Change, padded to line up.
    static QString table(const QList<HistoryVersion>& versions);
    // An array of {id, date, size, added, removed, first}.
    static QString json(const QList<HistoryVersion>& versions);
};

} // namespace cfgvault
