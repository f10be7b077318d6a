/*
 * Changes one stored setting from a name and a value given on the command line. The name is looked
 * up in the table of setting rules, the rule turns the value into a SettingChange, and only
 * applying that change has an effect. An unknown name or a refused value throws a CommandError
 * before that point, so nothing is changed. The help text is built from the same table.
 */
#include "cli/SetCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "model/ProxySetting.h"
#include "model/SettingChange.h"
#include "model/Settings.h"
#include "platform/UrlCredentials.h"

#include <QCommandLineParser>
#include <QStringList>

namespace cfgvault {

QString SetCommand::summary() const {
    return QStringLiteral("Set one setting as the Settings page does.");
}

// The list at the end comes from the rules, so a new rule appears in the help without an edit
// here; the side effects above it are written by hand.
QString SetCommand::description() const {
    return QStringLiteral(
               "Sets one setting with the rules, the stored values and the side effects of\n"
               "the Settings page: the store folder must exist and is stored only when it\n"
               "changes; start-with-session on writes the autostart entry for this program\n"
               "and off removes it; a list of days also selects \"Only selected days\",\n"
               "while every-day leaves the weekday boxes as they are. A value that is not\n"
               "allowed changes nothing. \"cfgvault settings\" lists the settings and their\n"
               "values. A window that is open shows the change when it next loads the store.\n"
               "\n"
               "The settings and the values they take:\n"
               "\n") +
           valuesHelp();
}

QList<CommandArgument> SetCommand::arguments() const {
    return {CommandArgument{QStringLiteral("NAME"),
                            QStringLiteral("The setting, as \"cfgvault settings\" lists it."),
                            QStringLiteral("NAME")},
            CommandArgument{QStringLiteral("VALUE"), QStringLiteral("Its new value."),
                            QStringLiteral("VALUE")}};
}

QString SetCommand::valuesHelp() {
    // The groups in the order of their first setting.
    QStringList allowed;
    // Runs parallel to `allowed`: names[g] holds the settings that take allowed[g], so both lists
    // must grow together. With rules A "on or off", B "a number" and C "on or off", C finds group
    // 0 and joins A, which gives "A, C: on or off." and then "B: a number."
    QList<QStringList> names;
    for (const SettingRule& rule : settingRules()) {
        const qsizetype group = allowed.indexOf(allowedValues(rule));
        if (group >= 0) {
            names[group] << rule.name;
        } else {
            allowed << allowedValues(rule);
            names << QStringList{rule.name};
        }
    }
    QStringList paragraphs;
    for (qsizetype g = 0; g < allowed.size(); ++g)
        paragraphs << names[g].join(QStringLiteral(", ")) + QStringLiteral(": ") + allowed[g] +
                          QLatin1Char('.');
    return paragraphs.join(QStringLiteral("\n\n"));
}

int SetCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList words = parser.positionalArguments();
    // The value must arrive as one word: an unquoted list with a space in it makes three words and
    // is refused here.
    if (words.size() != 2)
        throw CommandError(
            QStringLiteral("set takes a NAME and a VALUE (see cfgvault set --help)"));
    const SettingRule& rule = findRule(words[0]);
    const std::optional<SettingChange> change = SettingChange::fromValue(rule, words[1]);
    if (!change) {
        // A proxy's or a remote's password stays off the screen and out of cron's
        // mail, even in a value that is not taken.
        const QString given = rule.form == SettingForm::Proxy ? ProxySetting::shown(words[1])
                              : rule.storedName == SettingNames::HistoryRemote
                                  ? urlWithoutPassword(words[1])
                                  : words[1];
        // The three texts go in through one arg call, so a "%1" or "%2" typed as part of the value
        // is printed as it stands and not replaced.
        QString message =
            QStringLiteral("%1 takes %2, not '%3'").arg(rule.name, allowedValues(rule), given);
        if (const QString reason = refusalReason(rule, words[1]); !reason.isEmpty())
            message += QStringLiteral(": ") + reason;
        throw CommandError(message);
    }
    // The text apply returns is a warning and not a failure: it is printed as such, and the
    // command still returns 0.
    if (const QString notice = change->apply(); !notice.isEmpty())
        console.printError(QStringLiteral("cfgvault: ") + notice + QLatin1Char('\n'),
                           Console::Priority::Warning);
    return 0;
}

// Returns a rule or throws, so the caller needs no check. The error names every setting, in the
// order of the rules.
const SettingRule& SetCommand::findRule(const QString& name) {
    if (const SettingRule* rule = findSettingRule(name))
        return *rule;
    QStringList names;
    for (const SettingRule& rule : settingRules())
        names << rule.name;
    throw CommandError(QStringLiteral("unknown setting '%1': the settings are %2")
                           .arg(name, names.join(QStringLiteral(", "))));
}

} // namespace cfgvault
