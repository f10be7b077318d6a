#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cfgvault {

class CommandCatalog;

// What an option's value or a command's operand is completed with.
enum class CompletionValue {
    None,         // a free text: nothing to offer
    Choices,      // one of a fixed set of words ("ON|OFF")
    Hostname,     // a host name the shell knows
    Alias,        // a stored host's alias, as "cfgvault hosts --json" lists them
    File,         // a file name
    Version,      // a kept version of the host named by the first operand ("cfgvault history")
    SettingName,  // a setting, as "cfgvault settings" lists them
    SettingValue, // a value of the setting named by the first operand
};

struct CompletionOption {
    QStringList names; // with their dashes: "-n", "--wait"
    QString description;
    bool takesValue = false;
    QString valueName; // "seconds", "ON|OFF"
    CompletionValue value = CompletionValue::None;
    QStringList choices;
    QStringList excludes; // "--https" and "--no-https" rule each other out
};

struct CompletionOperand {
    CompletionValue value = CompletionValue::None;
    QString name; // "ALIAS"
};

// A setting and the values a shell offers for it: the words it takes, or any
// folder.
struct CompletionSetting {
    QString name;
    QStringList values;
    bool folder = false;
};

struct CompletionCommand {
    QStringList words; // "host", "add"
    QString summary;
    QList<CompletionOption> options;
    QList<CompletionOperand> operands; // in their order on the line
    bool repeatedOperand = false;      // the last one may come again

    QString name() const { return words.join(QLatin1Char(' ')); }
    QStringList valueOptionNames() const;
};

// The command line as a shell completes it, read off the command catalogue: the
// same names, options and texts as --help and the manual page, so the three
// never drift apart.
class CompletionModel {
public:
    explicit CompletionModel(const CommandCatalog& catalog);

    const QList<CompletionCommand>& commands() const { return m_commands; }
    // The program's own options, before any command: --help, --version.
    const QList<CompletionOption>& programOptions() const { return m_programOptions; }

    // The first words of the commands in the catalogue's order, each once.
    QStringList firstWords() const;
    // The words that follow `first` in commands of two words ("host" → add,
    // edit, remove); empty for a command of one word.
    QStringList followingWords(const QString& first) const;
    // Whether `first` is a command of its own and the first word of others as
    // well ("history ALIAS" and "history push"): its first operand may be one
    // of the following words or the command's own.
    bool isCommandAndGroup(const QString& first) const;
    // A first word's line in a list of commands: the command's summary, or for
    // a group of commands the names of its members; both for a word that is both.
    QString firstWordSummary(const QString& first) const;
    // The command named by the words, or nullptr.
    const CompletionCommand* find(const QStringList& words) const;

    // Every setting "cfgvault set" takes, in the order "cfgvault settings" lists them.
    const QList<CompletionSetting>& settings() const { return m_settings; }
    // How many digits of a version id "cfgvault history" shows.
    static int shortIdDigits();

private:
    QList<CompletionCommand> m_commands;
    QList<CompletionSetting> m_settings;
    QList<CompletionOption> m_programOptions;
};

} // namespace cfgvault
