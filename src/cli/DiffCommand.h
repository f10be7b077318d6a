#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "diff ALIAS [OLD [NEW]]": what changed in a host's configuration between two
// kept versions, as a unified diff; coloured on a terminal.
class DiffCommand : public Command {
public:
    QString name() const override { return QStringLiteral("diff"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override { return {}; }
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

    // The diff with git's colours for a terminal: added lines green, removed
    // lines red, hunk headers cyan, file headers bold.
    static QString coloured(const QString& diff);
};

} // namespace cfgvault
