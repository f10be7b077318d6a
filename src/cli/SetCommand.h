#pragma once

#include "cli/Command.h"

namespace cfgvault {

struct SettingRule;

// "set NAME VALUE": one setting, with the rules and the side effects of the
// control on the Settings page that stands for it.
class SetCommand : public Command {
public:
    QString name() const override { return QStringLiteral("set"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override { return {}; }
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

    // What each setting takes, settings that take the same values in one
    // paragraph: "logging, history: on or off."
    static QString valuesHelp();

private:
    static const SettingRule& findRule(const QString& name);
};

} // namespace cfgvault
