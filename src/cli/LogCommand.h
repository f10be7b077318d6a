#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "log": the newest entries of the activity log, newest first, split into date,
// time and message as the Log page shows them.
class LogCommand : public Command {
public:
    // Entries shown when -n is not given.
    static constexpr int DefaultEntries = 20;

    QString name() const override { return QStringLiteral("log"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;
};

} // namespace cfgvault
