/*
 * Writes the fish script as text: fixed helper functions first, then the setting functions, then
 * the complete lines built from the model. Apart from the line that turns file names off, these
 * lines carry a condition that fish runs at completion time, and the conditions call the helpers,
 * which read the typed words back from the command line. The option and operand lines of a command
 * share one condition naming that command, and operand lines add a count of the operands typed so
 * far.
 */
#include "FishCompletion.h"

#include "CompletionModel.h"

namespace cfgvault {

namespace {

// A word in single quotes, as fish reads it back unchanged.
QString quoted(const QString& text) {
    QString inner = text;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the quote would end the word. "it's" becomes
    // 'it\'s'.
    inner.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    inner.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Names as fish's complete and __fish_seen_argument take them: " -s h -l help".
QString optionNames(const QStringList& names) {
    // Each piece starts with a space, so the result can be appended directly to a command: "-n"
    // and "--wait" give " -s n -l wait".
    QString text;
    for (const QString& name : names) {
        text += name.startsWith(QLatin1String("--")) ? QStringLiteral(" -l ") + name.mid(2)
                                                     : QStringLiteral(" -s ") + name.mid(1);
    }
    return text;
}

QString optionLine(const QString& condition, const CompletionOption& option) {
    // A switch once, and not beside the one that says the opposite. An option
    // with a value stays, since fish completes its value under the same
    // condition, once the option is on the line.
    const QStringList seen = option.takesValue ? option.excludes : option.names + option.excludes;
    // For a switch --https that excludes --no-https the condition gains "; and not
    // __fish_seen_argument -l https -l no-https". An option with a value and no exclusions adds no
    // test, as there would be nothing to look for.
    QString when = condition;
    if (!seen.isEmpty())
        when += QStringLiteral("; and not __fish_seen_argument") + optionNames(seen);
    QString line =
        QStringLiteral("complete -c cfgvault -n ") + quoted(when) + optionNames(option.names);
    // -x makes fish require a value and keeps file names out of its list.
    if (option.takesValue)
        line += QStringLiteral(" -x");
    // fish splits the -a text at spaces, so the choices ON and OFF go in as one quoted 'ON OFF'.
    // The host list is a command substitution in single quotes, which fish runs when completing
    // and not when the script is loaded.
    if (option.value == CompletionValue::Choices)
        line += QStringLiteral(" -a ") + quoted(option.choices.join(QLatin1Char(' ')));
    else if (option.value == CompletionValue::Hostname)
        line += QStringLiteral(" -a '(__fish_print_hostnames)'");
    return line + QStringLiteral(" -d ") + quoted(option.description) + QLatin1Char('\n');
}

// The arguments of __cfgvault_operands for the command: how many words its
// name has, then the options that take a value.
QString operandArguments(const CompletionCommand& command) {
    // A two-word command with the option -n, --wait gives "2 -n --wait". The helper uses the
    // number to step over the command's name, and the options to skip the word after each, so that
    // an option's value is not counted as an operand.
    QString arguments = QString::number(command.words.size());
    for (const QString& name : command.valueOptionNames())
        arguments += QLatin1Char(' ') + name;
    return arguments;
}

// The completion of the operand at `index` (from 0): while that many operands
// are typed, or at least that many for a last one that repeats.
QString operandLine(const CompletionCommand& command, int index, const QString& condition) {
    const CompletionValue value = command.operands[index].value;
    const bool repeated = command.repeatedOperand && index == command.operands.size() - 1;
    const QString operands = QStringLiteral("__cfgvault_operands ") + operandArguments(command);
    // The second operand has index 1 and is offered when exactly one operand has been typed. If it
    // repeats, the test becomes -ge 1 and it stays on offer for each further word. The word under
    // the cursor is not counted, since the helper reads only the tokens before it.
    const QString when =
        condition + QStringLiteral("; and test (count (") + operands + QStringLiteral(")) ") +
        (repeated ? QStringLiteral("-ge ") : QStringLiteral("-eq ")) + QString::number(index);
    const QString start = QStringLiteral("complete -c cfgvault -n ") + quoted(when);
    switch (value) {
    case CompletionValue::Alias:
        return start + QStringLiteral(" -a '(__cfgvault_aliases)'\n");
    case CompletionValue::File:
        // -F lets file names in again under this condition, against the general -f of the script.
        return start + QStringLiteral(" -F\n");
    case CompletionValue::Version:
        return start + QStringLiteral(" -a ") +
               quoted(QStringLiteral("(__cfgvault_versions ") + operandArguments(command) +
                      QLatin1Char(')')) +
               QLatin1Char('\n');
    case CompletionValue::SettingName:
        return start + QStringLiteral(" -a '(__cfgvault_setting_names)'\n");
    case CompletionValue::SettingValue:
        return start + QStringLiteral(" -a ") +
               quoted(QStringLiteral("(__cfgvault_setting_values ") + operandArguments(command) +
                      QLatin1Char(')')) +
               QLatin1Char('\n');
    // An empty string adds no line to the script, so an operand of free text offers nothing.
    default:
        return QString();
    }
}

// The settings "cfgvault set" takes, and the values of the one named first.
QString settingFunctions(const CompletionModel& model) {
    // Fills the names and the cases in one pass. A setting with neither a folder nor values is
    // listed by name but gets no case, so the switch prints nothing for it.
    QStringList names;
    QString cases;
    for (const CompletionSetting& setting : model.settings()) {
        names << setting.name;
        if (setting.folder)
            cases +=
                QStringLiteral("        case ") + quoted(setting.name) +
                QStringLiteral("\n            __fish_complete_directories (commandline -ct)\n");
        else if (!setting.values.isEmpty())
            cases += QStringLiteral("        case ") + quoted(setting.name) +
                     QStringLiteral("\n            printf '%s\\n' ") +
                     setting.values.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return QStringLiteral("function __cfgvault_setting_names\n    printf '%s\\n' ") +
           names.join(QLatin1Char(' ')) +
           QStringLiteral("\nend\n\n"
                          "# The values of the setting named first; the arguments as for\n"
                          "# __cfgvault_operands.\n"
                          "function __cfgvault_setting_values\n"
                          "    set -l name (__cfgvault_operands $argv)[1]\n"
                          "    switch \"$name\"\n") +
           cases + QStringLiteral("    end\nend\n\n");
}

// What does not depend on the catalogue: which command the words typed so far
// name, how many operands it has, and the aliases of the stored hosts.
const char* const Helpers = R"FISH(
# The words typed after the program that are no options.
function __cfgvault_words
    set -l tokens (commandline -opc)
    set -e tokens[1]
    for token in $tokens
        string match -q -- '-*' $token; or echo $token
    end
end

# True when no command is named yet.
function __cfgvault_needs_command
    test (count (__cfgvault_words)) -eq 0
end

# True when the words typed are $argv[1] alone, the first word of commands of two.
function __cfgvault_needs_following
    set -l words (__cfgvault_words)
    test (count $words) -eq 1; and test "$words[1]" = "$argv[1]"
end

# True when the words typed start with the name of the command $argv.
function __cfgvault_is
    set -l words (__cfgvault_words)
    set -l n (count $argv)
    test (count $words) -ge $n; or return 1
    test "$words[1..$n]" = "$argv"
end

# The operands that follow the command's name, one a line: $argv[1] is how
# many words the name has, the rest are the options that take a value.
function __cfgvault_operands
    set -l name_words $argv[1]
    set -e argv[1]
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l named 0
    set -l skip 0
    for token in $tokens
        if test $skip -eq 1
            set skip 0
        else if string match -q -- '-*' $token
            contains -- $token $argv; and set skip 1
        else if test $named -lt $name_words
            set named (math $named + 1)
        else
            printf '%s\n' $token
        end
    end
end

# The texts of the field $argv[1] in the JSON that "cfgvault $argv[2..]"
# prints, one a line. The program prints one field a line; of the escapes of a
# text, an alias can only hold \" (backslashes and control characters are
# refused).
function __cfgvault_json_field
    set -l pattern '^\s*"'$argv[1]'": "(.*)",?$'
    command cfgvault $argv[2..] 2>/dev/null | string match -r -g -- $pattern | string replace -a -- '\\"' '"'
end

# The aliases of the stored hosts, whole whatever they hold.
function __cfgvault_aliases
    __cfgvault_json_field alias hosts --json
end

# The kept versions of the host named first, as "cfgvault history" shows their
# ids; the arguments as for __cfgvault_operands.
function __cfgvault_versions
    set -l alias (__cfgvault_operands $argv)[1]
    test -n "$alias"; or return 0
    for id in (__cfgvault_json_field id history $alias --json)
        string sub -l SHORT_ID -- $id
    end
end

)FISH";

} // namespace

QString fishCompletion(const CompletionModel& model) {
    QString script = QStringLiteral(
        "# fish completion for cfgvault, made from the program's command catalogue at\n"
        "# build time, like its --help and its manual page.\n");
    // The marker stands in the raw text where a number belongs; filling it in here cuts the ids to
    // the length that the history command defines.
    script += QString::fromUtf8(Helpers).replace(QStringLiteral("SHORT_ID"),
                                                 QString::number(CompletionModel::shortIdDigits()));
    script += settingFunctions(model);
    // Without this, fish would fall back to file names wherever no other line offers anything.
    script += QStringLiteral("complete -c cfgvault -f\n");
    for (const CompletionOption& option : model.programOptions())
        script += optionLine(QStringLiteral("__cfgvault_needs_command"), option);
    for (const QString& first : model.firstWords()) {
        script += QStringLiteral("complete -c cfgvault -n __cfgvault_needs_command -a ") +
                  quoted(first) + QStringLiteral(" -d ") + quoted(model.firstWordSummary(first)) +
                  QLatin1Char('\n');
        for (const QString& following : model.followingWords(first)) {
            // The summary is read without a test for nullptr. That holds as long as no command
            // name has more than two words, for then each word from followingWords leads find to a
            // stored command.
            const CompletionCommand* command = model.find({first, following});
            script += QStringLiteral("complete -c cfgvault -n ") +
                      quoted(QStringLiteral("__cfgvault_needs_following ") + first) +
                      QStringLiteral(" -a ") + quoted(following) + QStringLiteral(" -d ") +
                      quoted(command->summary) + QLatin1Char('\n');
        }
    }
    for (const CompletionCommand& command : model.commands()) {
        script += QLatin1Char('\n');
        QString condition = QStringLiteral("__cfgvault_is ") + command.name();
        // "history push" starts with "history" too: the command of one word
        // is not what a line naming a member is about.
        if (command.words.size() == 1) {
            // For "history" with the member "push" this yields "__cfgvault_is history; and not
            // __cfgvault_is history push". A one-word command without members keeps its plain
            // condition.
            for (const QString& following : model.followingWords(command.name()))
                condition += QStringLiteral("; and not __cfgvault_is ") + command.name() +
                             QLatin1Char(' ') + following;
        }
        for (const CompletionOption& option : command.options)
            script += optionLine(condition, option);
        // The index doubles as the number of operands that must already be typed, so the model's
        // operands have to be in their order on the line.
        for (int i = 0; i < command.operands.size(); ++i)
            script += operandLine(command, i, condition);
    }
    return script;
}

} // namespace cfgvault
