/*
 * Writes the zsh script as text, one shell function per command, with _arguments entries made from
 * the model's options and operands. Functions for first words sit above these: they offer the
 * words that may follow and hand the rest of the line to the function of the chosen command. Calls
 * between the functions go by name alone, so the names built in different places here must agree.
 * The fixed helpers and the setting functions serve as actions of operand entries and read the
 * first operand from the line array that _arguments fills.
 */
#include "ZshCompletion.h"

#include "CompletionModel.h"

namespace cfgvault {

namespace {

// A word in single quotes, as zsh reads it back unchanged.
QString quoted(const QString& text) {
    QString inner = text;
    // Nothing can be escaped inside single quotes in zsh, so the word is closed, an escaped quote
    // is added and the word is opened again: "it's" becomes 'it'\''s'. Backslashes need no change.
    inner.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Text inside an option's description in brackets, where brackets are syntax.
QString described(const QString& text) {
    QString out;
    for (QChar c : text) {
        // The backslash is escaped as well, or one in the help text would act on the character
        // behind it. "[x]" becomes "\[x\]".
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A message of _arguments, which a colon would end.
QString message(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char(':'), QLatin1Char(' '));
    return out;
}

// {"host", "add"} gives _cfgvault_host_add, and dashes in a word become underscores. The group
// functions below put the same names together themselves for their calls, so a change here must be
// made there too.
QString functionName(const QStringList& words) {
    QString name = QStringLiteral("_cfgvault");
    for (const QString& word : words)
        name += QLatin1Char('_') + QString(word).replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

QString valueAction(const CompletionOption& option) {
    if (option.value == CompletionValue::Choices)
        return QStringLiteral("(") + option.choices.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (option.value == CompletionValue::Hostname)
        return QStringLiteral("_hosts");
    // A single space as the action makes _arguments show the message and offer no words.
    return QStringLiteral(" ");
}

// The option's descriptions for _arguments, one per name. Once one of its names is
// given, the option is not offered again, nor are the options in `exclusions`
// (by default those it rules out).
QStringList optionDescriptions(const CompletionOption& option,
                               const QString& exclusions = QString()) {
    // For a switch --https that rules out --no-https this is "(--https --no-https)". It goes
    // before each name of the option, so that giving any one of them hides the others.
    const QString excluded = exclusions.isEmpty()
                                 ? QStringLiteral("(") +
                                       (option.names + option.excludes).join(QLatin1Char(' ')) +
                                       QLatin1Char(')')
                                 : exclusions;
    QStringList entries;
    for (const QString& name : option.names) {
        QString entry = excluded + name;
        // The equals sign lets a long option take its value in the same word or in the next one; a
        // short option gets none and takes the next word. With -n, --wait and the value name
        // "seconds", the entries end in ":seconds: ", and only the one for --wait has the sign.
        if (option.takesValue && name.startsWith(QLatin1String("--")))
            entry += QLatin1Char('=');
        entry += QLatin1Char('[') + described(option.description) + QLatin1Char(']');
        if (option.takesValue)
            entry += QLatin1Char(':') + message(option.valueName) + QLatin1Char(':') +
                     valueAction(option);
        // Quoted as a whole, since the shell would otherwise read the parentheses, brackets and
        // spaces itself.
        entries << quoted(entry);
    }
    return entries;
}

// The _arguments entry of the operand at `position` (from 1).
QString operandDescription(const CompletionOperand& operand, int position, bool repeated) {
    // The lowercased name is the message unless a case below replaces it. FILE at position 2 gives
    // '2:file:_files', and as a repeated operand '*:file:_files', where the star stands for all
    // remaining operands.
    QString what = message(operand.name.toLower());
    QString action = QStringLiteral(" ");
    switch (operand.value) {
    case CompletionValue::Alias:
        what = QStringLiteral("host alias");
        action = QStringLiteral("_cfgvault_aliases");
        break;
    case CompletionValue::File:
        action = QStringLiteral("_files");
        break;
    case CompletionValue::Version:
        what = QStringLiteral("version");
        action = QStringLiteral("_cfgvault_versions");
        break;
    case CompletionValue::SettingName:
        what = QStringLiteral("setting");
        action = QStringLiteral("_cfgvault_setting_names");
        break;
    case CompletionValue::SettingValue:
        what = QStringLiteral("value");
        action = QStringLiteral("_cfgvault_setting_values");
        break;
    default:
        break;
    }
    return quoted((repeated ? QStringLiteral("*") : QString::number(position)) + QLatin1Char(':') +
                  what + QLatin1Char(':') + action);
}

// The function of a command whose first word names other commands too
// ("history"), which that word's own function hands to.
QString ownFunctionName(const QStringList& words) {
    // The doubled underscore keeps the two functions apart: _cfgvault_history hands to
    // _cfgvault_history__itself. Under one shared name, the later definition would replace the
    // earlier.
    return functionName(words) + QStringLiteral("__itself");
}

QString commandFunction(const CompletionCommand& command, const QString& function) {
    QStringList entries;
    for (const CompletionOption& option : command.options)
        entries << optionDescriptions(option);
    for (int i = 0; i < command.operands.size(); ++i) {
        // Only the last operand can get the star form; the others keep their position, which
        // _arguments counts from 1, hence i + 1.
        const bool repeated = command.repeatedOperand && i == command.operands.size() - 1;
        entries << operandDescription(command.operands[i], i + 1, repeated);
    }
    // -S stops options from being offered after a "--". The entries are joined by a backslash and
    // a line break, so that the call stays one command.
    return QStringLiteral("\n") + function + QStringLiteral("() {\n  _arguments -S \\\n    ") +
           entries.join(QStringLiteral(" \\\n    ")) + QStringLiteral("\n}\n");
}

// A function that offers the commands `names` with their summaries at the
// first operand and hands what follows to the chosen command's function.
QString dispatcher(const QString& function, const QString& what,
                   const QList<std::pair<QString, QString>>& names, const QStringList& options,
                   const QString& prefixWords) {
    // -C lets _arguments change curcontext for its states, so the function needs a local copy. ret
    // starts at 1 and becomes 0 once a step succeeds, which tells the caller whether anything was
    // offered.
    QString text = QStringLiteral("\n") + function + QStringLiteral("() {\n") +
                   QStringLiteral("  local curcontext=$curcontext state line ret=1\n"
                                  "  typeset -A opt_args\n"
                                  "  _arguments -C \\\n");
    // These entries must arrive already quoted, as optionDescriptions returns them.
    for (const QString& option : options)
        text += QStringLiteral("    ") + option + QStringLiteral(" \\\n");
    // The double colon of the second entry narrows words and CURRENT to the operands. In the
    // argument state $words[1] is therefore the chosen command, and its function sees a line that
    // starts with its own name.
    text += QStringLiteral("    '1:command:->command' \\\n"
                           "    '*::argument:->argument' && ret=0\n"
                           "  case $state in\n"
                           "  command)\n"
                           "    local -a commands=(\n");
    for (const auto& [name, summary] : names) {
        // _describe splits an entry at the first bare colon, so a colon in the name is escaped
        // while the summary may hold its own.
        text += QStringLiteral("      ") +
                quoted(QString(name).replace(QLatin1Char(':'), QStringLiteral("\\:")) +
                       QLatin1Char(':') + summary) +
                QLatin1Char('\n');
    }
    // The last two fields of curcontext are replaced, so that the context names the chosen
    // command, as in cfgvault-host-add.
    text += QStringLiteral("    )\n    _describe -t commands ") + quoted(what) +
            QStringLiteral(" commands && ret=0\n    ;;\n  argument)\n") +
            QStringLiteral("    curcontext=${curcontext%:*:*}:") + prefixWords +
            QStringLiteral("-$words[1]:\n    case $words[1] in\n");
    for (const auto& [name, summary] : names) {
        text += QStringLiteral("    ") + quoted(name) + QStringLiteral(") ") + function +
                QLatin1Char('_') + QString(name).replace(QLatin1Char('-'), QLatin1Char('_')) +
                QStringLiteral(" && ret=0 ;;\n");
    }
    text += QStringLiteral("    esac\n    ;;\n  esac\n  return ret\n}\n");
    return text;
}

// The function of a word that is a command and names others: a following
// word as its first operand hands the rest to that command's function; else
// the following words are offered beside the command's own operand.
QString commandAndGroup(const QString& first, const QList<std::pair<QString, QString>>& names) {
    const QString function = functionName({first});
    // The calling function has narrowed words, so words[1] is the first word itself and words[2]
    // its first operand. CURRENT above 2 means the cursor is already past that operand.
    QString text = QStringLiteral("\n") + function +
                   QStringLiteral("() {\n  local ret=1\n  if (( CURRENT > 2 )); then\n"
                                  "    case $words[2] in\n");
    for (const auto& [name, summary] : names) {
        // Shifting words and lowering CURRENT belong together: they make the member words[1], as
        // its function expects. The return keeps the command's own function from running as well;
        // a first operand that matches no member goes on to that function.
        text += QStringLiteral("    ") + quoted(name) +
                QStringLiteral(")\n      shift words\n      (( CURRENT-- ))\n"
                               "      curcontext=${curcontext%:*:*}:cfgvault-") +
                first + QLatin1Char('-') + name + QStringLiteral(":\n      ") + function +
                QLatin1Char('_') + QString(name).replace(QLatin1Char('-'), QLatin1Char('_')) +
                QStringLiteral(" && ret=0\n      return ret\n      ;;\n");
    }
    // At the first operand the members are offered, unless the word begins with a dash and so is
    // an option.
    text += QStringLiteral("    esac\n  elif [[ $PREFIX != -* ]]; then\n"
                           "    local -a commands=(\n");
    for (const auto& [name, summary] : names) {
        text += QStringLiteral("      ") +
                quoted(QString(name).replace(QLatin1Char(':'), QStringLiteral("\\:")) +
                       QLatin1Char(':') + summary) +
                QLatin1Char('\n');
    }
    // The command's own function runs after the members have been offered, so its options and
    // operand join them, and ret is 0 if either step succeeds.
    text += QStringLiteral("    )\n    _describe -t commands ") +
            quoted(QStringLiteral("cfgvault ") + first + QStringLiteral(" command")) +
            QStringLiteral(" commands && ret=0\n  fi\n  ") + ownFunctionName({first}) +
            QStringLiteral(" && ret=0\n  return ret\n}\n");
    return text;
}

// The aliases of the stored hosts and the versions of one, from the program's
// JSON.
const char* const Aliases = R"ZSH(
# The texts of the field $1 in the JSON that "cfgvault $2..." prints, one a
# line. The program prints one field a line; of the escapes of a text, an alias
# can only hold \" (backslashes and control characters are refused).
_cfgvault_json_field() {
  local field=$1 line
  local -a match mbegin mend
  shift
  for line in "${(@f)$(command cfgvault "$@" 2>/dev/null)}"; do
    [[ $line =~ '^[[:space:]]*"'$field'": "(.*)",?$' ]] || continue
    line=${match[1]//\\\"/\"}
    print -r -- "$line"
  done
}

# The aliases of the stored hosts, whole whatever they hold.
_cfgvault_aliases() {
  local -a aliases expl
  aliases=("${(@f)$(_cfgvault_json_field alias hosts --json)}")
  aliases=(${aliases:#})
  _wanted aliases expl 'host alias' compadd -a aliases
}

# The kept versions of the host named first, as "cfgvault history" shows their ids.
_cfgvault_versions() {
  local -a ids expl
  local id
  for id in "${(@f)$(_cfgvault_json_field id history "${(Q)line[1]}" --json)}"; do
    [[ -n $id ]] && ids+=("${id[1,SHORT_ID]}")
  done
  _wanted versions expl 'version' compadd -a ids
}
)ZSH";

// The settings "cfgvault set" takes, and the values of the one named first.
QString settingFunctions(const CompletionModel& model) {
    QStringList names;
    QString cases;
    for (const CompletionSetting& setting : model.settings()) {
        names << quoted(setting.name);
        // A setting with neither a folder nor values gets no case and so offers nothing. In the
        // other lines, "--" ends the options of compadd, so the values after it are taken as words
        // even with a leading dash.
        if (setting.folder)
            cases +=
                QStringLiteral("  ") + quoted(setting.name) + QStringLiteral(") _directories ;;\n");
        else if (!setting.values.isEmpty())
            cases += QStringLiteral("  ") + quoted(setting.name) +
                     QStringLiteral(") _wanted values expl 'value' compadd -- ") +
                     setting.values.join(QLatin1Char(' ')) + QStringLiteral(" ;;\n");
    }
    // line[1] is the first operand as typed, and (Q) strips its quoting so that it can match a
    // setting's plain name.
    return QStringLiteral("\n_cfgvault_setting_names() {\n  local -a settings=(") +
           names.join(QLatin1Char(' ')) +
           QStringLiteral(
               ")\n  local expl\n  _wanted settings expl 'setting' compadd -a settings\n}\n"
               "\n_cfgvault_setting_values() {\n  local expl\n  case ${(Q)line[1]} in\n") +
           cases + QStringLiteral("  esac\n}\n");
}

} // namespace

QString zshCompletion(const CompletionModel& model) {
    // compinit looks for #compdef on the first line of the file, so nothing may be put before it.
    QString script = QStringLiteral(
        "#compdef cfgvault\n"
        "# zsh completion for cfgvault, made from the program's command catalogue at\n"
        "# build time, like its --help and its manual page.\n");
    // Fills in the number of digits in the subscript that cuts each id, so "${id[1,SHORT_ID]}"
    // keeps the first digits only.
    script += QString::fromUtf8(Aliases).replace(QStringLiteral("SHORT_ID"),
                                                 QString::number(CompletionModel::shortIdDigits()));
    script += settingFunctions(model);
    for (const CompletionCommand& command : model.commands()) {
        // A word that is both leaves its plain function name to commandAndGroup, so its own
        // entries go under the other name.
        const bool both = command.words.size() == 1 && model.isCommandAndGroup(command.name());
        script += commandFunction(command, both ? ownFunctionName(command.words)
                                                : functionName(command.words));
    }

    for (const QString& first : model.firstWords()) {
        const QStringList following = model.followingWords(first);
        // A command of one word without members needs no more than the function written for it
        // above.
        if (following.isEmpty())
            continue;
        QList<std::pair<QString, QString>> names;
        // find gives no nullptr here as long as command names have at most two words, since each
        // following word was taken from a stored command.
        for (const QString& word : following)
            names.append({word, model.find({first, word})->summary});
        if (model.isCommandAndGroup(first))
            script += commandAndGroup(first, names);
        else
            script += dispatcher(functionName({first}),
                                 QStringLiteral("cfgvault ") + first + QStringLiteral(" command"),
                                 names, {}, QStringLiteral("cfgvault-") + first);
    }

    QList<std::pair<QString, QString>> names;
    for (const QString& first : model.firstWords())
        names.append({first, model.firstWordSummary(first)});
    QStringList programOptions;
    // --help and --version leave nothing to complete after them.
    for (const CompletionOption& option : model.programOptions())
        programOptions << optionDescriptions(option, QStringLiteral("(- *)"));
    // Joined with a first word, the name _cfgvault gives calls such as _cfgvault_host, the same as
    // functionName builds for the functions written above.
    script += dispatcher(QStringLiteral("_cfgvault"), QStringLiteral("cfgvault command"), names,
                         programOptions, QStringLiteral("cfgvault"));
    // zsh autoloads the file as the body of _cfgvault, so the first call would only define the
    // functions; this line makes that call complete the word as well.
    script += QStringLiteral("\n_cfgvault \"$@\"\n");
    return script;
}

} // namespace cfgvault
