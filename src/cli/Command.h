#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace cfgvault {

class Console;

// A positional argument of a command, as its help lists it.
struct CommandArgument {
    QString name;        // "ALIAS"
    QString description; // one line
    QString syntax;      // how the usage line shows it, "[ALIAS...]"
};

// One command of the command line. Its texts feed its --help and the manual page
// alike, so the two never disagree.
class Command {
public:
    virtual ~Command() = default;

    // The words that name it: "backup", "host add".
    virtual QString name() const = 0;
    // One line for the program's list of commands.
    virtual QString summary() const = 0;
    // What its help says about it, wrapped at 80 columns; paragraphs apart by an
    // empty line.
    virtual QString description() const = 0;
    virtual QList<QCommandLineOption> options() const = 0;
    virtual QList<CommandArgument> arguments() const = 0;

    // Runs it over the parsed arguments and returns the exit code. Throws
    // CommandError for a usage or set-up error.
    virtual int run(const QCommandLineParser& parser, Console& console) const = 0;
};

} // namespace cfgvault
