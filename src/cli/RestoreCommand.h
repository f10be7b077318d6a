#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "restore ALIAS [VERSION]": a kept version back on the host's device, after a
// backup of what it holds now and the question of what changes (RestoreRun).
class RestoreCommand : public Command {
public:
    QString name() const override { return QStringLiteral("restore"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;
};

} // namespace cfgvault
