#pragma once

#include "cli/Command.h"
#include "runs/RunKind.h"

namespace cfgvault {

// "backup" and "reboot": the window's runs without the window. Over all hosts
// with the window's selection, or over the named hosts whatever their switches,
// as the host editor's BackUp and Reboot; one run at a time for the user.
class RunCommand : public Command {
public:
    explicit RunCommand(RunKind kind) : m_kind(kind) {}

    QString name() const override;
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

private:
    bool confirmed(const QCommandLineParser& parser, const QStringList& aliases,
                   Console& console) const;

    RunKind m_kind;
};

} // namespace cfgvault
