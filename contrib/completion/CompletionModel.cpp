/*
 * Turns the command catalogue and the setting rules into plain tables that the shell script
 * writers loop over. The constructor does the classifying: options go by their value name,
 * arguments by their name and settings by their form, and the tables are only read afterwards.
 * Exclusions between switches are worked out per command, once its option list is complete. The
 * query methods search the commands in the catalogue's order and use the number of words in a name
 * to tell a lone command, a group and a word that is both apart.
 */
#include "CompletionModel.h"

#include "cli/CommandCatalog.h"
#include "cli/HistoryCommand.h"
#include "model/HostSecrets.h"
#include "model/ProxySetting.h"
#include "model/SettingRules.h"

namespace cfgvault {

namespace {

// An option's help text names its value; what the shell offers for it follows
// from that name.
CompletionOption completionOption(const QCommandLineOption& option) {
    CompletionOption result;
    // One letter gets one dash and anything longer two, so "n" becomes "-n" and "wait" becomes
    // "--wait"; the later comparisons of names rely on these dashes.
    for (const QString& name : option.names())
        result.names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    result.description = option.description();
    const QString valueName = option.valueName();
    result.valueName = valueName;
    result.takesValue = !valueName.isEmpty();
    // The split keeps the order, so "ON|OFF" gives the choices ON and OFF. A value name that is
    // neither a list nor "host" leaves the value at None: the name can be shown, but no words are
    // offered.
    if (valueName.contains(QLatin1Char('|'))) {
        result.value = CompletionValue::Choices;
        result.choices = valueName.split(QLatin1Char('|'));
    } else if (valueName == QLatin1String("host")) {
        result.value = CompletionValue::Hostname;
    }
    return result;
}

// "--x" and "--no-x" set one switch two ways: a shell offers only one of them.
void markExclusions(QList<CompletionOption>& options) {
    // Needs the full option list, since the partner may stand before or after. For "--no-https",
    // mid(5) leaves "https", so "--https" is looked up and each side records the other. Without
    // such a partner nothing is recorded.
    for (CompletionOption& off : options) {
        for (const QString& name : off.names) {
            if (!name.startsWith(QLatin1String("--no-")))
                continue;
            const QString on = QStringLiteral("--") + name.mid(5);
            for (CompletionOption& other : options) {
                if (other.names.contains(on)) {
                    other.excludes << name;
                    off.excludes << on;
                }
            }
        }
    }
}

CompletionValue operandValue(const QString& name) {
    if (name == QLatin1String("ALIAS"))
        return CompletionValue::Alias;
    if (name == QLatin1String("FILE"))
        return CompletionValue::File;
    if (name == QLatin1String("OLD") || name == QLatin1String("NEW"))
        return CompletionValue::Version;
    // restore's VERSION: a kept version of its ALIAS, as diff's are.
    if (name == QLatin1String("VERSION"))
        return CompletionValue::Version;
    if (name == QLatin1String("NAME"))
        return CompletionValue::SettingName;
    if (name == QLatin1String("VALUE"))
        return CompletionValue::SettingValue;
    return CompletionValue::None;
}

// The words a setting takes; a range of numbers only when it is short, as the
// window's lists offer them.
CompletionSetting completionSetting(const SettingRule& rule) {
    static constexpr qint64 LongestList = 40;
    CompletionSetting setting{rule.name, {}, false};
    switch (rule.form) {
    case SettingForm::Folder:
        setting.folder = true;
        break;
    case SettingForm::OnOff:
        setting.values = {QStringLiteral("on"), QStringLiteral("off")};
        break;
    case SettingForm::Days:
        setting.values = {QStringLiteral("every-day"), QStringLiteral("mon"), QStringLiteral("tue"),
                          QStringLiteral("wed"),       QStringLiteral("thu"), QStringLiteral("fri"),
                          QStringLiteral("sat"),       QStringLiteral("sun")};
        break;
    case SettingForm::Number:
        // A range of 1 to 40 differs by 39 and is listed in full, while 0 to 40 differs by 40 and
        // is left out. Without a maximum the list stays empty.
        if (rule.maximum && *rule.maximum - rule.minimum < LongestList) {
            for (qint64 n = rule.minimum; n <= *rule.maximum; ++n)
                setting.values << QString::number(n);
        }
        break;
    case SettingForm::Proxy:
        setting.values = {ProxySetting::SystemWord, ProxySetting::NoneWord};
        break;
    case SettingForm::Secrets:
        setting.values = {HostSecrets::KeyringWord, HostSecrets::StoreWord};
        break;
    // These forms leave the values empty and the folder flag off, which the script writers take as
    // nothing to offer.
    case SettingForm::Time:
    case SettingForm::Command:
    case SettingForm::Text:
    case SettingForm::DatePattern:
    case SettingForm::TimePattern:
        break;
    }
    return setting;
}

} // namespace

// Gives every spelling of those options, so that a script walking the typed words can tell which
// word is followed by a value instead of an operand.
QStringList CompletionCommand::valueOptionNames() const {
    QStringList names;
    for (const CompletionOption& option : options) {
        if (option.takesValue)
            names << option.names;
    }
    return names;
}

CompletionModel::CompletionModel(const CommandCatalog& catalog) {
    m_programOptions << completionOption(CommandCatalog::helpOption())
                     << completionOption(CommandCatalog::versionOption());
    for (const auto& command : catalog.commands()) {
        CompletionCommand entry;
        entry.words = command->name().split(QLatin1Char(' '));
        entry.summary = command->summary();
        entry.options << completionOption(CommandCatalog::helpOption());
        for (const QCommandLineOption& option : command->options())
            entry.options << completionOption(option);
        markExclusions(entry.options);
        for (const CommandArgument& argument : command->arguments()) {
            CompletionOperand operand{operandValue(argument.name), argument.name};
            // "host add" takes an alias that is not stored yet: nothing to offer.
            if (operand.value == CompletionValue::Alias &&
                entry.words.last() == QLatin1String("add"))
                operand.value = CompletionValue::None;
            entry.operands << operand;
            // Overwritten on each pass, so the last argument decides: an ellipsis in an earlier
            // one has no effect.
            entry.repeatedOperand = argument.syntax.contains(QLatin1String("..."));
        }
        m_commands << entry;
    }
    for (const SettingRule& rule : settingRules())
        m_settings << completionSetting(rule);
}

int CompletionModel::shortIdDigits() {
    return HistoryCommand::ShortIdDigits;
}

QStringList CompletionModel::firstWords() const {
    QStringList words;
    for (const CompletionCommand& command : m_commands) {
        if (!words.contains(command.words.first()))
            words << command.words.first();
    }
    return words;
}

QStringList CompletionModel::followingWords(const QString& first) const {
    QStringList words;
    for (const CompletionCommand& command : m_commands) {
        // The size test comes first so that at(1) stays within the list; it also leaves out the
        // command that consists of the first word alone.
        if (command.words.size() > 1 && command.words.first() == first)
            words << command.words.at(1);
    }
    return words;
}

bool CompletionModel::isCommandAndGroup(const QString& first) const {
    return find({first}) && !followingWords(first).isEmpty();
}

QString CompletionModel::firstWordSummary(const QString& first) const {
    // For "history" with a member "push" this gives the command's summary followed by " Also:
    // history push"; for a pure group "host" with add and edit it gives "host add, host edit". An
    // unknown word gives a null string.
    const QStringList following = followingWords(first);
    const CompletionCommand* command = find({first});
    if (following.isEmpty())
        return command ? command->summary : QString();
    QStringList names;
    for (const QString& word : following)
        names << first + QLatin1Char(' ') + word;
    if (command)
        return command->summary + QStringLiteral(" Also: ") + names.join(QStringLiteral(", "));
    return names.join(QStringLiteral(", "));
}

// Compares the whole list, so {"history"} does not match "history push". The pointer leads into
// the model's own list and is good only while the model lives.
const CompletionCommand* CompletionModel::find(const QStringList& words) const {
    for (const CompletionCommand& command : m_commands) {
        if (command.words == words)
            return &command;
    }
    return nullptr;
}

} // namespace cfgvault
