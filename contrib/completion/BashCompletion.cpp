/*
 * Turns the completion model into one bash script: plain variables and associative arrays made
 * from the catalogue, followed by a fixed engine that reads them. When a completion is asked for,
 * the engine walks the words before the cursor to find the command, the options given and the
 * count of operands, then looks these up in the tables. The two sides share only names and
 * conventions: the tables' variable names, keys of the form "command option", lists separated by
 * spaces, and the markers "@hostname", "@folder", "..." and "-". A change to one of these has to
 * be made in both the generator and the engine.
 */
#include "BashCompletion.h"

#include "CompletionModel.h"

namespace cfgvault {

namespace {

// A word in single quotes, as bash reads it back unchanged.
QString quoted(const QString& text) {
    QString inner = text;
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    inner.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// These words are the labels of the engine's last case statement, so a new kind needs a branch
// there as well.
QString operandKind(CompletionValue value) {
    switch (value) {
    case CompletionValue::Alias:
        return QStringLiteral("alias");
    case CompletionValue::File:
        return QStringLiteral("file");
    case CompletionValue::Version:
        return QStringLiteral("version");
    case CompletionValue::SettingName:
        return QStringLiteral("setting");
    case CompletionValue::SettingValue:
        return QStringLiteral("value");
    default:
        // A placeholder that matches no branch, so nothing is offered. It can't be empty: the
        // engine splits the list at spaces, and with "- file" the file stays the second operand,
        // while an empty first word would vanish and make it the first.
        return QStringLiteral("-");
    }
}

// What each operand is completed with, in order: "alias version version"; the
// last with "..." when it may come again.
QString operandKinds(const CompletionCommand& command) {
    QStringList kinds;
    for (const CompletionOperand& operand : command.operands)
        kinds << operandKind(operand.value);
    // The engine falls back on the last kind only when it finds this suffix, and strips it before
    // choosing a branch. With "alias version...", a fourth operand lies past the two kinds and is
    // still completed as a version.
    if (!kinds.isEmpty() && command.repeatedOperand)
        kinds.last() += QStringLiteral("...");
    return kinds.join(QLatin1Char(' '));
}

// An empty result means there is nothing to suggest, and bashCompletion then writes no entry.
// "@hostname" is no literal choice: the engine recognises it and asks bash for its known host
// names.
QString optionValues(const CompletionOption& option) {
    if (option.value == CompletionValue::Choices)
        return option.choices.join(QLatin1Char(' '));
    if (option.value == CompletionValue::Hostname)
        return QStringLiteral("@hostname");
    return QString();
}

// One associative array, "declare -g" since bash-completion sources the script
// inside a function.
QString table(const QString& name, const QList<std::pair<QString, QString>>& entries) {
    // Keys are quoted as well as values, since a key may hold a space, as in "history push". If a
    // key comes twice, bash keeps the later value.
    QString text = QStringLiteral("declare -gA ") + name + QStringLiteral("=(\n");
    for (const auto& [key, value] : entries)
        text += QStringLiteral("    [") + quoted(key) + QStringLiteral("]=") + quoted(value) +
                QLatin1Char('\n');
    return text + QStringLiteral(")\n");
}

// What does not depend on the catalogue: finding the command in the words typed
// so far, then offering its options, an option's values or its operands.
const char* const Engine = R"BASH(
# The texts of the field $1 in the JSON that "cfgvault $2..." prints, one a
# line. The program prints one field a line; of the escapes of a text, an alias
# can only hold \" (backslashes and control characters are refused).
_cfgvault_json_field()
{
    local field=$1 line value pattern
    shift
    pattern='^[[:space:]]*"'$field'": "(.*)",?$'
    while IFS= read -r line; do
        [[ $line =~ $pattern ]] || continue
        value=${BASH_REMATCH[1]}
        value=${value//'\"'/'"'}
        printf '%s\n' "$value"
    done < <(command cfgvault "$@" 2>/dev/null)
}

# The aliases of the stored hosts, one a line, whole whatever they hold.
_cfgvault_aliases()
{
    _cfgvault_json_field alias hosts --json
}

# An operand as the shell will pass it: without the backslashes and quotes
# typed to keep it one word.
_cfgvault_unquoted()
{
    local word=${1//\\/}
    word=${word#[\"\']}
    printf '%s' "${word%[\"\']}"
}

# Offers the words of $1 that start with the word under the cursor.
_cfgvault_offer()
{
    local word
    while IFS= read -r word; do
        [[ -n $word ]] && COMPREPLY+=("$word")
    done < <(compgen -W "$1" -- "$cur")
}

_cfgvault_offer_aliases()
{
    local alias quoted
    while IFS= read -r alias; do
        printf -v quoted '%q' "$alias"
        [[ $quoted == "$cur"* ]] && COMPREPLY+=("$quoted")
    done < <(_cfgvault_aliases)
}

# The kept versions of the host $1, as "cfgvault history" shows their ids.
_cfgvault_offer_versions()
{
    local id ids=
    while IFS= read -r id; do
        ids+=" ${id:0:_cfgvault_short_id}"
    done < <(_cfgvault_json_field id history "$(_cfgvault_unquoted "$1")" --json)
    _cfgvault_offer "$ids"
}

# The values of the setting $1: its words, or folders.
_cfgvault_offer_setting_values()
{
    local values=${_cfgvault_setting_values[$1]-}
    if [[ $values == @folder ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    else
        _cfgvault_offer "$values"
    fi
}

# True when $1 names commands but is none itself ("host").
_cfgvault_is_group()
{
    [[ -n ${_cfgvault_following[$1]+set} && -z ${_cfgvault_options[$1]+set} ]]
}

_cfgvault()
{
    local cur prev words cword
    # bash-completion keeps "--status=ON" and "fw:8080" one word each.
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur prev words cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    fi
    COMPREPLY=()

    # The command named so far, the options it was given and the operands that
    # follow its name.
    # A word that is a command and a group as well ("history ALIAS", "history
    # push") names the member only with its first operand.
    local name= word given=' ' operands=0 i
    local -a typed=()
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -z $name ]] || _cfgvault_is_group "$name"; then
            [[ $word == -* ]] || name=${name:+$name }$word
        elif ((operands == 0)) && [[ $word != -* && -n ${_cfgvault_following[$name]+set} &&
            " ${_cfgvault_following[$name]} " == *" $word "* ]]; then
            name+=" $word"
        elif [[ $word == -* ]]; then
            given+="${word%%=*} "
            [[ $word != *=* && " ${_cfgvault_value_options[$name]} " == *" $word "* ]] && ((i++))
        else
            typed+=("$word")
            ((operands++))
        fi
    done

    local option=
    if [[ $cur == -*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    elif [[ -n $name && $prev == -* && " ${_cfgvault_value_options[$name]} " == *" $prev "* ]]; then
        option=$prev
    fi
    if [[ -n $option ]]; then
        local values=${_cfgvault_values["$name $option"]}
        if [[ $values == @hostname ]]; then
            mapfile -t COMPREPLY < <(compgen -A hostname -- "$cur")
        elif [[ -n $values ]]; then
            _cfgvault_offer "$values"
        fi
        return 0
    fi

    if [[ -z $name ]]; then
        if [[ $cur == -* ]]; then
            _cfgvault_offer "$_cfgvault_program_options"
        else
            _cfgvault_offer "$_cfgvault_first_words"
        fi
    elif _cfgvault_is_group "$name"; then
        _cfgvault_offer "${_cfgvault_following[$name]}"
    elif [[ -z ${_cfgvault_options[$name]+set} ]]; then
        return 0
    elif [[ $cur == -* ]]; then
        # An option once, and not beside the one that says the opposite.
        local candidate other offered=
        for candidate in ${_cfgvault_options[$name]}; do
            [[ $given == *" $candidate "* ]] && continue
            for other in ${_cfgvault_excludes["$name $candidate"]}; do
                [[ $given == *" $other "* ]] && continue 2
            done
            offered+=" $candidate"
        done
        _cfgvault_offer "$offered"
    else
        # This operand's kind; past the last, the last's when it repeats.
        local -a kinds=(${_cfgvault_operands[$name]})
        local kind=
        if ((operands < ${#kinds[@]})); then
            kind=${kinds[operands]}
        elif ((${#kinds[@]} > 0)) && [[ ${kinds[-1]} == *... ]]; then
            kind=${kinds[-1]}
        fi
        if ((operands == 0)) && [[ -n ${_cfgvault_following[$name]+set} ]]; then
            _cfgvault_offer "${_cfgvault_following[$name]}"
        fi
        case ${kind%...} in
        alias) _cfgvault_offer_aliases ;;
        version) _cfgvault_offer_versions "${typed[0]}" ;;
        setting) _cfgvault_offer "$_cfgvault_settings" ;;
        value) _cfgvault_offer_setting_values "${typed[0]}" ;;
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        esac
    fi
    if declare -F __ltrim_colon_completions >/dev/null; then
        __ltrim_colon_completions "$cur"
    fi
    return 0
}

complete -F _cfgvault cfgvault
)BASH";

} // namespace

// Writes the data first and the engine last. One pass over the commands fills the lists, which
// become tables only at the end, so entries for different tables can be gathered side by side.
QString bashCompletion(const CompletionModel& model) {
    QString script = QStringLiteral(
        "# bash completion for cfgvault                             -*- shell-script -*-\n"
        "# Made from the program's command catalogue at build time, like its --help\n"
        "# and its manual page.\n\n");

    QStringList programOptions;
    for (const CompletionOption& option : model.programOptions())
        programOptions << option.names;
    // A plain assignment becomes global even when the script is sourced inside a function, unlike
    // a bare "declare -A", which is why only the tables need the -g.
    script += QStringLiteral("_cfgvault_program_options=") +
              quoted(programOptions.join(QLatin1Char(' '))) + QLatin1Char('\n');
    script += QStringLiteral("_cfgvault_first_words=") +
              quoted(model.firstWords().join(QLatin1Char(' '))) + QLatin1Char('\n');

    // `following`, `options`, `valueOptions` and `operands` are keyed by command name, `values`
    // and `excludes` by the name, a space and one spelling of an option.
    QList<std::pair<QString, QString>> following, options, valueOptions, values, excludes, operands;
    for (const QString& first : model.firstWords()) {
        const QStringList words = model.followingWords(first);
        // The engine tests whether an entry exists, not whether it holds text. An empty one would
        // make a word without followers look like a group if it had no options entry.
        if (!words.isEmpty())
            following.append({first, words.join(QLatin1Char(' '))});
    }
    for (const CompletionCommand& command : model.commands()) {
        QStringList names;
        for (const CompletionOption& option : command.options) {
            names << option.names;
            // Each spelling gets its own key, because the engine looks an option up exactly as it
            // was typed.
            for (const QString& optionName : option.names) {
                // Has to match the engine's "$name $option" character for character, or the lookup
                // finds nothing.
                const QString key = command.name() + QLatin1Char(' ') + optionName;
                if (!optionValues(option).isEmpty())
                    values.append({key, optionValues(option)});
                // The engine checks only the list of the option it is about to offer. If A
                // excludes B, A is held back once B is typed, but B is still offered after A
                // unless B's own list names A.
                if (!option.excludes.isEmpty())
                    excludes.append({key, option.excludes.join(QLatin1Char(' '))});
            }
        }
        // Written even when the command has no options: the presence of the key is what tells a
        // command from a mere group. Without it the engine would offer neither options nor
        // operands for that name.
        options.append({command.name(), names.join(QLatin1Char(' '))});
        // Lets the engine step over an option's value given as a separate word. Otherwise the
        // value would be counted as an operand and shift the kinds of those after it.
        valueOptions.append({command.name(), command.valueOptionNames().join(QLatin1Char(' '))});
        operands.append({command.name(), operandKinds(command)});
    }
    QStringList settingNames;
    QList<std::pair<QString, QString>> settingValues;
    for (const CompletionSetting& setting : model.settings()) {
        settingNames << setting.name;
        // For a folder the marker takes the place of the values, and the engine offers directories
        // instead. The settings that aren't folders list their values as words, which may be none.
        settingValues.append({setting.name, setting.folder
                                                ? QStringLiteral("@folder")
                                                : setting.values.join(QLatin1Char(' '))});
    }
    // The names are split at spaces when offered, so a name containing one would fall apart into
    // several suggestions.
    script += QStringLiteral("_cfgvault_settings=") + quoted(settingNames.join(QLatin1Char(' '))) +
              QLatin1Char('\n');
    // Needs no quotes, being a number. The engine uses it as a substring length, cutting each
    // version id down to that many leading characters.
    script += QStringLiteral("_cfgvault_short_id=%1\n").arg(CompletionModel::shortIdDigits());
    script += table(QStringLiteral("_cfgvault_setting_values"), settingValues);
    script += table(QStringLiteral("_cfgvault_following"), following);
    script += table(QStringLiteral("_cfgvault_options"), options);
    script += table(QStringLiteral("_cfgvault_value_options"), valueOptions);
    script += table(QStringLiteral("_cfgvault_values"), values);
    script += table(QStringLiteral("_cfgvault_excludes"), excludes);
    script += table(QStringLiteral("_cfgvault_operands"), operands);
    // The engine's closing line registers the completion function, so by then all the tables it
    // reads are set.
    script += QString::fromUtf8(Engine);
    return script;
}

} // namespace cfgvault
