/*
 * Compares two kept versions of a host's configuration and prints the unified diff. The run reads
 * the host's history, fills in the versions the user left out, and lets the history's repository
 * make the diff. On a terminal the text is first made fit to show and then coloured line by line;
 * elsewhere its bytes go out untouched.
 */
#include "cli/DiffCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "cli/HistoryCommand.h"
#include "cli/VisibleControls.h"
#include "platform/Terminal.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

const QString Reset = QStringLiteral("\x1b[m");
const QString Bold = QStringLiteral("\x1b[1m");
const QString Red = QStringLiteral("\x1b[31m");
const QString Green = QStringLiteral("\x1b[32m");
const QString Cyan = QStringLiteral("\x1b[36m");

// Colours one line without its line end. `inHunks` decides how a leading "-" or "+" reads: as part
// of a file header before the first hunk, as a removed or added line after it. Every coloured line
// ends with its own Reset, so no colour runs into the next.
QString colouredLine(const QString& line, bool inHunks) {
    if (line.isEmpty())
        return line;
    if (!inHunks)
        return Bold + line + Reset;
    if (line.startsWith(QLatin1String("@@"))) {
        // "@@ -1,3 +1,4 @@" in cyan; the context git adds after it stays plain.
        const qsizetype close = line.indexOf(QLatin1String("@@"), 2);
        // The search starts at 2 to pass over the opening "@@". In "@@ -1,3 +1,4 @@ x" the closing
        // one is at 13, so the first 15 characters turn cyan and " x" stays plain. Without a
        // closing "@@" the whole line is cyan.
        const qsizetype end = close < 0 ? line.size() : close + 2;
        return Cyan + line.left(end) + Reset + line.mid(end);
    }
    if (line.startsWith(QLatin1Char('+')))
        return Green + line + Reset;
    if (line.startsWith(QLatin1Char('-')))
        return Red + line + Reset;
    return line;
}

} // namespace

QString DiffCommand::summary() const {
    return QStringLiteral("Show what changed in a host's configuration between two versions.");
}

QString DiffCommand::description() const {
    return QStringLiteral(
        "Prints the differences of the host ALIAS's configuration between two kept\n"
        "versions as a unified diff in git's format. Without OLD, the last change: the\n"
        "newest version against the one before it (against nothing for the first).\n"
        "With OLD alone, OLD against the newest version; with both, OLD against NEW.\n"
        "OLD and NEW are version ids as \"cfgvault history\" prints them; any\n"
        "abbreviation of at least four digits that names one version will do. On a\n"
        "terminal, added lines show green, removed lines red and hunk headers cyan\n"
        "(no colours when NO_COLOR is set or TERM is dumb), and control characters of\n"
        "the configuration show as text (ESC as \"^[\");\n"
        "to a pipe or a file the diff goes byte for byte.\n"
        "\n"
        "A host removed from the store keeps its history: its alias is still taken.\n"
        "Versions larger than 32 MiB are not compared: the command says so and names\n"
        "the history's folder, where git compares them.\n"
        "\n"
        "The exit status is 1 when no version of the host is kept yet or the versions\n"
        "are too large to compare, and 2 for an alias that names neither a stored host\n"
        "nor a kept history, or an id that names no version.");
}

// The brackets of the last column balance only when read in this order: ALIAS, [OLD and [NEW]]
// together give "ALIAS [OLD [NEW]]".
QList<CommandArgument> DiffCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"), QStringLiteral("The host to compare."),
                            QStringLiteral("ALIAS")},
            CommandArgument{QStringLiteral("OLD"),
                            QStringLiteral("The older version; the one before the newest "
                                           "unless given."),
                            QStringLiteral("[OLD")},
            CommandArgument{QStringLiteral("NEW"),
                            QStringLiteral("The newer version; the newest unless given."),
                            QStringLiteral("[NEW]]")}};
}

int DiffCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 3)
        throw CommandError(QStringLiteral("diff takes ALIAS [OLD [NEW]]"));
    const HistoryCommand::HostHistory history = HistoryCommand::read(positional.first());
    // Has to come before the versions are indexed below: first() needs a non-empty list.
    if (history.versions.isEmpty()) {
        console.printError(
            QStringLiteral("cfgvault: no versions of '%1' are kept yet\n").arg(history.alias),
            Console::Priority::Error);
        return ExitHostFailed;
    }
    // The list is taken as newest first. With a single version `before` stays empty, and the diff
    // has no older side.
    const QString newest = history.versions.first().commitId;
    const QString before = history.versions.size() > 1 ? history.versions[1].commitId : QString();
    // For versions c3, c2, c1: no ids compares c2 with c3, "c1" compares c1 with c3, and "c1 c2"
    // compares c1 with c2. Ids the user gives are passed on as typed.
    const QString older = positional.size() > 1 ? positional[1] : before;
    const QString newer = positional.size() > 2 ? positional[2] : newest;
    const HistoryDiff diff = history.repository->diff(history.alias, older, newer);
    if (!diff.tooLarge.isEmpty()) {
        console.printError(QStringLiteral("cfgvault: ") + diff.tooLarge + QLatin1Char('\n'),
                           Console::Priority::Error);
        return ExitHostFailed;
    }
    if (console.outputIsTerminal()) {
        // The configuration's own escape sequences show as text; only the colours
        // are cfgvault's, and only where the user wants them.
        const QString shown = visibleControls(QString::fromUtf8(diff.text));
        // Colours go on after visibleControls, which would otherwise turn them into text too.
        // printBytes is used for the same reason: print() would apply visibleControls again on a
        // terminal.
        console.printBytes((Terminal::coloursAllowed() ? coloured(shown) : shown).toUtf8());
    } else {
        // Not decoded on this path: a trip through QString would replace bytes that are not valid
        // UTF-8.
        console.printBytes(diff.text);
    }
    return ExitDone;
}

QString DiffCommand::coloured(const QString& diff) {
    // Splitting and joining at "\n" keeps the line ends as they were; a final "\n" leaves an empty
    // last piece, which stays uncoloured.
    QStringList lines = diff.split(QLatin1Char('\n'));
    // Until the first hunk every line is a file header ("diff --git", "---"):
    // a removed line of the configuration may begin with "---" too.
    bool inHunks = false;
    for (QString& line : lines) {
        // Once set, the flag stays set, so a removed line "-- x", shown as "--- x", turns red and
        // not bold. It is updated before the line is coloured, or the first "@@" line would pass
        // for a file header.
        inHunks = inHunks || line.startsWith(QLatin1String("@@"));
        line = colouredLine(line, inHunks);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace cfgvault
