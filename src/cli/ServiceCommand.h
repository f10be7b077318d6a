#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "service": the stored schedules run without a window, as a systemd service
// runs them, until SIGTERM.
class ServiceCommand : public Command {
public:
    QString name() const override { return QStringLiteral("service"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override { return {}; }
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;
};

} // namespace cfgvault
