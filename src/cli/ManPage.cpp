/*
 * Builds the manual page as one string of troff source. manPage() writes the sections in their
 * printed order and takes most of the wording from CommandCatalog and its commands, with
 * commandSection() adding a subsection for each command. Catalog text goes through escaped()
 * exactly once, whereas font changes and requests are added around it unescaped.
 */
#include "cli/ManPage.h"

#include "cli/CommandCatalog.h"

#include <QStringList>

namespace cfgvault {

namespace {

// Text as troff prints it: backslashes and minus signs escaped, and no line
// that starts like a request.
QString escaped(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\e");
        else if (c == QLatin1Char('-'))
            out += QStringLiteral("\\-");
        else
            out += c;
    }
    // Looks only at the start of the whole text, so callers pass text that is a single line. The
    // mark is added after the loop, otherwise its own backslash would be escaped: ".conf" becomes
    // "\&.conf".
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Paragraphs of a help text: lines joined, paragraphs apart by .PP.
QString paragraphs(const QString& text) {
    QStringList out;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        // simplified() turns the line breaks of the terminal help into spaces, which leaves one
        // line for escaped() and lets troff fill the paragraph anew.
        out << escaped(paragraph.simplified());
    }
    return out.join(QStringLiteral("\n.PP\n")) + QLatin1Char('\n');
}

// The term is taken as troff source because it carries font changes, so the caller escapes its
// text; the description is escaped here and must arrive plain.
QString item(const QString& term, const QString& text) {
    return QStringLiteral(".TP\n") + term + QLatin1Char('\n') + escaped(text) + QLatin1Char('\n');
}

// A name of one letter gets one dash, a longer one two. The option "n" with the value name "N"
// becomes "\fB\-n\fR \fIN\fR".
QString optionTerm(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        names << QStringLiteral("\\fB") +
                     escaped(name.size() == 1 ? QStringLiteral("-") + name
                                              : QStringLiteral("--") + name) +
                     QStringLiteral("\\fR");
    }
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        term += QStringLiteral(" \\fI") + escaped(option.valueName()) + QStringLiteral("\\fR");
    return term;
}

QString commandSection(const Command& command) {
    QString text = QStringLiteral(".SS \"") + escaped(CommandCatalog::usage(command)) +
                   QStringLiteral("\"\n") + paragraphs(command.description());
    for (const QCommandLineOption& option : command.options())
        text += item(optionTerm(option), option.description());
    for (const CommandArgument& argument : command.arguments())
        text += item(QStringLiteral("\\fI") + escaped(argument.name) + QStringLiteral("\\fR"),
                     argument.description);
    return text;
}

} // namespace

QString manPage(const CommandCatalog& catalog, const QString& version) {
    QString page = QStringLiteral(".TH CFGVAULT 1 \"\" \"cfgvault %1\" \"User Commands\"\n")
                       .arg(escaped(version));
    page += QStringLiteral(".SH NAME\ncfgvault \\- ") + escaped(CommandCatalog::programSummary()) +
            QLatin1Char('\n');
    // Written by hand with its escapes in place, so a change to the program's ways of being called
    // has to be repeated here.
    page += QStringLiteral(".SH SYNOPSIS\n.B cfgvault\n.br\n.B cfgvault\n"
                           ".I COMMAND\n[\\fIoptions\\fR] [\\fIarguments\\fR]\n"
                           ".br\n.B cfgvault \\-\\-show\n\\fBlog\\fR | "
                           "\\fBhistory:\\fIALIAS\\fR\n");
    page += QStringLiteral(".SH DESCRIPTION\n") + paragraphs(CommandCatalog::programDescription());
    page += QStringLiteral(".SH COMMANDS\n");
    for (const auto& command : catalog.commands())
        page += commandSection(*command);
    page += QStringLiteral(".SH OPTIONS\n");
    for (const QCommandLineOption& option :
         {CommandCatalog::helpOption(), CommandCatalog::versionOption()})
        page += item(optionTerm(option), option.description());
    for (const HelpTopic& topic : CommandCatalog::topics()) {
        // Upper case comes before escaping, since the other order would also change the letter in
        // an escape such as "\e".
        page += QStringLiteral(".SH ") + escaped(topic.heading.toUpper()) + QLatin1Char('\n');
        for (const auto& [term, text] : topic.entries)
            page += item(QStringLiteral("\\fB") + escaped(term) + QStringLiteral("\\fR"), text);
    }
    return page;
}

} // namespace cfgvault
