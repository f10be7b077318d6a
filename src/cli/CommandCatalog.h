#pragma once

#include "cli/Command.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QCommandLineParser;

namespace cfgvault {

// A part of the program's help after its list of commands: the exit status,
// the environment, the files. Each entry is a term and what it means.
struct HelpTopic {
    QString heading;
    QList<std::pair<QString, QString>> entries;
};

// Every command of the command line with the program's own help texts: the one
// source of --help and of the manual page.
class CommandCatalog {
public:
    CommandCatalog();
    ~CommandCatalog();

    const std::vector<std::unique_ptr<Command>>& commands() const { return m_commands; }

    // The command whose name the first words are ("backup", "host add"), and how
    // many words its name takes; nullptr when none is.
    const Command* find(const QStringList& words, int* nameWords) const;
    // What is wrong with words that name no command, in one line.
    QString unknownCommand(const QStringList& words) const;

    // What the program does, in a few words: "back up and reboot …".
    static QString programSummary();
    // The program's description, paragraphs apart by an empty line.
    static QString programDescription();
    static QList<HelpTopic> topics();
    static QCommandLineOption helpOption();
    static QCommandLineOption versionOption();

    // "cfgvault backup [options] [ALIAS...]"
    static QString usage(const Command& command);
    // Sets up a parser with the command's options, arguments and --help.
    static void configure(QCommandLineParser& parser, const Command& command);

    // The texts --help prints.
    QString programHelp() const;
    static QString commandHelp(const Command& command);

    // `term` and `text` as a help entry: the text in a column from `column` on,
    // wrapped before 80 columns.
    static QString entry(const QString& term, const QString& text, int column);

private:
    std::vector<std::unique_ptr<Command>> m_commands;
};

} // namespace cfgvault
