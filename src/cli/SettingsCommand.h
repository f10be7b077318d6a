#pragma once

#include "cli/Command.h"

#include <QList>
#include <QString>

#include <utility>

namespace cfgvault {

// "settings": every setting of the Settings page by the names "set" takes, with
// its value: a table, or JSON for scripts.
class SettingsCommand : public Command {
public:
    // A setting's name and its value as shown.
    using Row = std::pair<QString, QString>;

    QString name() const override { return QStringLiteral("settings"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;

    // One line per setting: the name, padded so that the values line up, and the value.
    static QString table(const QList<Row>& rows);
    // An object of the names and their values as texts.
    static QString json(const QList<Row>& rows);
};

} // namespace cfgvault
