#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "host trust": the host editor's "Trust new certificate" without the editor.
// Fetches the key the host presents now (a handshake only: no credential goes
// out), shows it beside the pinned one and pins it once the administrator
// agrees: asked on a terminal, or given as the fingerprint the administrator
// learnt from the appliance itself, or --yes.
class HostTrustCommand : public Command {
public:
    QString name() const override { return QStringLiteral("host trust"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;
};

} // namespace cfgvault
