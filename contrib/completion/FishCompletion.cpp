#include "FishCompletion.h"

#include "CompletionModel.h"

namespace cfgvault {

namespace {

// A word in single quotes, as fish reads it back unchanged.
QString quoted(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    inner.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Names as fish's complete and __fish_seen_argument take them: " -s h -l help".
QString optionNames(const QStringList& names) {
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
    QString when = condition;
    if (!seen.isEmpty())
        when += QStringLiteral("; and not __fish_seen_argument") + optionNames(seen);
    QString line =
        QStringLiteral("complete -c cfgvault -n ") + quoted(when) + optionNames(option.names);
    if (option.takesValue)
        line += QStringLiteral(" -x");
    if (option.value == CompletionValue::Choices)
        line += QStringLiteral(" -a ") + quoted(option.choices.join(QLatin1Char(' ')));
    else if (option.value == CompletionValue::Hostname)
        line += QStringLiteral(" -a '(__fish_print_hostnames)'");
    return line + QStringLiteral(" -d ") + quoted(option.description) + QLatin1Char('\n');
}

QString operandLine(const CompletionCommand& command, const QString& condition) {
    QString when = condition;
    if (!command.repeatedOperand) {
        QString count = QStringLiteral("__cfgvault_operands %1").arg(command.words.size());
        for (const QString& name : command.valueOptionNames())
            count += QLatin1Char(' ') + name;
        when += QStringLiteral("; and test (") + count + QStringLiteral(") -eq 0");
    }
    if (command.operand == CompletionValue::Alias)
        return QStringLiteral("complete -c cfgvault -n ") + quoted(when) +
               QStringLiteral(" -a '(__cfgvault_aliases)'\n");
    if (command.operand == CompletionValue::File)
        return QStringLiteral("complete -c cfgvault -n ") + quoted(when) + QStringLiteral(" -F\n");
    return QString();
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

# How many operands follow the command's name: $argv[1] is how many words the
# name has, the rest are the options that take a value.
function __cfgvault_operands
    set -l name_words $argv[1]
    set -e argv[1]
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l named 0
    set -l operands 0
    set -l skip 0
    for token in $tokens
        if test $skip -eq 1
            set skip 0
        else if string match -q -- '-*' $token
            contains -- $token $argv; and set skip 1
        else if test $named -lt $name_words
            set named (math $named + 1)
        else
            set operands (math $operands + 1)
        end
    end
    echo $operands
end

# The aliases of the stored hosts: the first column of "cfgvault hosts", whose
# header gives that column's width, so an alias with spaces stays whole.
function __cfgvault_aliases
    set -l lines (command cfgvault hosts 2>/dev/null)
    set -q lines[2]; or return 0
    set -l width (string length -- (string replace -r 'Host.*' '' -- $lines[1]))
    set -e lines[1]
    for line in $lines
        string sub -l $width -- $line | string trim -r
    end
end

)FISH";

} // namespace

QString FishCompletion(const CompletionModel& model) {
    QString script = QStringLiteral(
        "# fish completion for cfgvault, made from the program's command catalogue at\n"
        "# build time, like its --help and its manual page.\n");
    script += QString::fromUtf8(Helpers);
    script += QStringLiteral("complete -c cfgvault -f\n");
    for (const CompletionOption& option : model.programOptions())
        script += optionLine(QStringLiteral("__cfgvault_needs_command"), option);
    for (const QString& first : model.firstWords()) {
        script += QStringLiteral("complete -c cfgvault -n __cfgvault_needs_command -a ") +
                  quoted(first) + QStringLiteral(" -d ") + quoted(model.firstWordSummary(first)) +
                  QLatin1Char('\n');
        for (const QString& following : model.followingWords(first)) {
            const CompletionCommand* command = model.find({first, following});
            script += QStringLiteral("complete -c cfgvault -n ") +
                      quoted(QStringLiteral("__cfgvault_needs_following ") + first) +
                      QStringLiteral(" -a ") + quoted(following) + QStringLiteral(" -d ") +
                      quoted(command->summary) + QLatin1Char('\n');
        }
    }
    for (const CompletionCommand& command : model.commands()) {
        script += QLatin1Char('\n');
        const QString condition = QStringLiteral("__cfgvault_is ") + command.name();
        for (const CompletionOption& option : command.options)
            script += optionLine(condition, option);
        script += operandLine(command, condition);
    }
    return script;
}

} // namespace cfgvault
