/*
 * Prints every setting with its value, as an aligned table or as a JSON object. One load of the
 * settings is turned into rows of name and shown text by the setting rules, and both output forms
 * are made from these same rows, so they cannot disagree about a value. The two formatting
 * functions are static and work on the rows alone, without the store.
 */
#include "cli/SettingsCommand.h"

#include "cli/Console.h"
#include "model/SettingRules.h"
#include "model/SettingsRepository.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace cfgvault {

namespace {
// Declares the option in options() and asks for it in run(), so the two cannot drift apart.
const QString JsonOption = QStringLiteral("json");
} // namespace

QString SettingsCommand::summary() const {
    return QStringLiteral("List the settings and their values.");
}

// This text is written by hand, unlike the list in the help of "set": a setting added to the rules
// shows up in the output by itself but has to be described here.
QString SettingsCommand::description() const {
    return QStringLiteral(
        "Lists every setting with its value, one per line, by the names that\n"
        "\"cfgvault set\" takes:\n"
        "\n"
        "store-folder: the folder of the backups and the log. Until one is chosen, the\n"
        "first start makes ~/.local/share/cfgvault ($XDG_DATA_HOME/cfgvault,\n"
        "$CFGVAULT_HOME/data) owner-only and stores it.\n"
        "\n"
        "logging, start-with-session, start-minimized: the boxes \"Enable logging\",\n"
        "\"Start with Windows startup\" and \"Start minimized\".\n"
        "\n"
        "backup.schedule, backup.days, backup.time, backup.retries, and the same for\n"
        "reboot: the \"Download\" and \"Reboot Scheduling Options\" (\"Enable Scheduling\n"
        "option\", every-day or the weekdays ticked, the time of day) and the retries.\n"
        "\n"
        "hosts-at-once: how many hosts a run works on at once.\n"
        "\n"
        "history, keep-days: whether runs keep the configuration history, and the days\n"
        "it keeps.\n"
        "\n"
        "attempt-deadline: the seconds one attempt at a device may take.\n"
        "\n"
        "proxy: how requests reach the devices: system follows http_proxy,\n"
        "https_proxy, all_proxy and no_proxy; none goes direct; a URL names the proxy\n"
        "for every device. A password in the URL shows as left out.\n"
        "\n"
        "hooks.failure, hooks.change, hooks.run: the commands run after a host failed,\n"
        "after a configuration changed and after every run (see Hooks in the manual).\n"
        "\n"
        "notify.changes: whether a backup that changed a configuration leaves a desktop\n"
        "notice, the box \"Notify when a configuration changes\" (see Notices).\n"
        "\n"
        "date-format, time-format: the Qt patterns (yyyy-MM-dd, HH:mm:ss) of the dates\n"
        "and times of the log's lines and of the date in day file names. The first start\n"
        "stores the short date and long time formats of its locale (LC_ALL, LC_TIME or\n"
        "LANG), MM/dd/yy and HH:mm:ss for the C locale; from then on the window, every\n"
        "command, cron and the timer write with them, whatever their own locale. Month\n"
        "and day names are English; in a file name a date's \"/\", \"\\\" and the\n"
        "characters other systems refuse there become \"-\".\n"
        "\n"
        "secrets: where the hosts' user names and passwords are kept, keyring (the\n"
        "desktop's keyring) or store (obfuscated only); \"cfgvault set secrets\" moves\n"
        "them all, all or nothing.\n"
        "\n"
        "A value stored in a form that \"cfgvault set\" does not take (edited by hand,\n"
        "say) shows as it is stored.");
}

QList<QCommandLineOption> SettingsCommand::options() const {
    return {QCommandLineOption(JsonOption,
                               QStringLiteral("Print a JSON object of {name: value}, values as "
                                              "the list shows them."))};
}

int SettingsCommand::run(const QCommandLineParser& parser, Console& console) const {
    // Loaded once for all rows, so the values shown belong to one reading of the store.
    const Settings settings = SettingsRepository::load();
    QList<Row> rows;
    for (const SettingRule& rule : settingRules())
        rows.append({rule.name, rule.shown(settings)});
    console.print(parser.isSet(JsonOption) ? json(rows) : table(rows));
    return 0;
}

QString SettingsCommand::table(const QList<Row>& rows) {
    // The longest name sets the column, and two blanks follow it. With "history" (7 characters)
    // and "keep-days" (9) the width is 9, both names are padded to 11, and the values start in the
    // twelfth column. Without rows the width stays 0 and the text is empty.
    qsizetype width = 0;
    for (const auto& [name, value] : rows)
        width = std::max(width, name.size());
    QString text;
    for (const auto& [name, value] : rows) {
        // A value shown empty (no weekday ticked) leaves no blanks at the line's end.
        text += value.isEmpty() ? name : name.leftJustified(width + 2) + value;
        text += QLatin1Char('\n');
    }
    return text;
}

// QJsonObject keeps its keys sorted, so the settings come out by name and not in the order of the
// table. Each value is inserted as a string: a number such as 30 is written as "30", and a setting
// shown empty as "", so scripts find every name.
QString SettingsCommand::json(const QList<Row>& rows) {
    QJsonObject object;
    for (const auto& [name, value] : rows)
        object.insert(name, value);
    // The indented form ends with a line break of its own, so none is added, while table() has to
    // end each line itself.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
