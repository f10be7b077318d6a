#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "host remove": the host list's Delete without its question; the host's
// backup files stay where they are.
class HostRemoveCommand : public Command {
public:
    QString name() const override { return QStringLiteral("host remove"); }
    QString summary() const override { return QStringLiteral("Remove a host."); }
    QString description() const override;
    QList<QCommandLineOption> options() const override { return {}; }
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;
};

} // namespace cfgvault
