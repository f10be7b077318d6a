/*
 * Holds one object for each command of the command line, finds the one a user's words name, and
 * writes the help texts. The constructor fills m_commands once, and its order serves twice: find()
 * takes the first command whose name begins the words, and programHelp() lists them in the same
 * order. Help is laid out partly here, by wrapped() and entry(), and partly by QCommandLineParser,
 * whose usage line withUsageLine() then replaces. A command's own texts, options and arguments
 * reach its parser through configure(), and the program-wide topics are plain data that
 * programHelp() sets in columns.
 */
#include "cli/CommandCatalog.h"

#include "cli/DiffCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/HistoryRemoteCommand.h"
#include "cli/HostEditCommand.h"
#include "cli/HostRemoveCommand.h"
#include "cli/HostTrustCommand.h"
#include "cli/HostsCommand.h"
#include "cli/LogCommand.h"
#include "cli/RestoreCommand.h"
#include "cli/RunCommand.h"
#include "cli/ServiceCommand.h"
#include "cli/SetCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/SettingsFileCommand.h"
#include "cli/StatusCommand.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

// The longest line that wrapped() and entry() fill, counted without the line end, so the text
// stays inside 80 columns. Both compare with > LineWidth, so a line of exactly 79 characters is
// kept whole.
constexpr int LineWidth = 79;

// Help texts name the program, not the file it was started from, and leave an
// empty line below the usage.
QString withUsageLine(const QString& helpText, const QString& usage) {
    // QCommandLineParser puts its own "Usage: ..." on the first line, so everything up to the
    // first line end is dropped. Without a line end there is nothing below the usage to keep, and
    // the result is the new usage line alone.
    const qsizetype end = helpText.indexOf(QLatin1Char('\n'));
    // The line end is added here although mid(end) begins with the old one: the two together make
    // the empty line. "Usage: x [options]\nText" becomes "Usage: U\n\nText".
    return QStringLiteral("Usage: ") + usage + QLatin1Char('\n') +
           (end < 0 ? QString() : helpText.mid(end));
}

// Paragraphs filled anew up to the line width.
QString wrapped(const QString& text) {
    // An empty line is the one break that survives. Single line breaks, indents and runs of spaces
    // inside a paragraph are folded to one space by simplified(), so a list or table passed
    // through here would lose its layout.
    QStringList paragraphs;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        QString filled;
        qsizetype lineLength = 0;
        for (const QString& word : paragraph.simplified().split(QLatin1Char(' '))) {
            // The 1 is the space that would come before the word. After 70 characters a word of 8
            // still fits (70 + 1 + 8 = 79), while one of 9 would make 80 and starts a new line.
            // With lineLength at 0 neither branch runs, so a word longer than the width is set on
            // a line of its own and is never split.
            if (lineLength > 0 && lineLength + 1 + word.size() > LineWidth) {
                filled += QLatin1Char('\n');
                lineLength = 0;
            } else if (lineLength > 0) {
                filled += QLatin1Char(' ');
                ++lineLength;
            }
            filled += word;
            lineLength += word.size();
        }
        // No line end follows the last line of a paragraph; callers add what they need after the
        // text.
        paragraphs << filled;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

// The order of these calls is behaviour, not only looks: it is the order of the command list in
// the help, of the second words offered by unknownCommand(), and of the matching in find(). A new
// command whose name begins with the whole name of another one has to be added before it, or the
// shorter name would catch its words. Classes that serve two commands are added twice, each object
// told by its argument which of the two it is.
CommandCatalog::CommandCatalog() {
    m_commands.push_back(std::make_unique<RunCommand>(RunKind::Backup));
    m_commands.push_back(std::make_unique<RunCommand>(RunKind::Reboot));
    m_commands.push_back(std::make_unique<HostsCommand>());
    m_commands.push_back(std::make_unique<HostEditCommand>(HostEditCommand::Mode::Add));
    m_commands.push_back(std::make_unique<HostEditCommand>(HostEditCommand::Mode::Edit));
    m_commands.push_back(std::make_unique<HostRemoveCommand>());
    m_commands.push_back(std::make_unique<HostTrustCommand>());
    m_commands.push_back(std::make_unique<SettingsCommand>());
    m_commands.push_back(std::make_unique<SetCommand>());
    m_commands.push_back(
        std::make_unique<SettingsFileCommand>(SettingsFileCommand::Direction::Export));
    m_commands.push_back(
        std::make_unique<SettingsFileCommand>(SettingsFileCommand::Direction::Import));
    m_commands.push_back(std::make_unique<LogCommand>());
    // Before "history": a command's words are matched in this order.
    m_commands.push_back(
        std::make_unique<HistoryRemoteCommand>(HistoryRemoteCommand::Action::Push));
    m_commands.push_back(
        std::make_unique<HistoryRemoteCommand>(HistoryRemoteCommand::Action::Token));
    m_commands.push_back(std::make_unique<HistoryCommand>());
    m_commands.push_back(std::make_unique<DiffCommand>());
    // A kept version back on its device.
    m_commands.push_back(std::make_unique<RestoreCommand>());
    m_commands.push_back(std::make_unique<StatusCommand>());
    m_commands.push_back(std::make_unique<ServiceCommand>());
}

// The command objects end with the catalog, so a pointer from find() must not be used after it.
CommandCatalog::~CommandCatalog() = default;

// Matches whole words from the front and leaves the rest to the caller: {"host", "add", "fw1"}
// finds "host add" and sets nameWords to 2, so the command's own arguments start at index 2.
// nameWords must point to an int; it is written only on a match and keeps its old value when the
// result is null.
const Command* CommandCatalog::find(const QStringList& words, int* nameWords) const {
    for (const auto& command : m_commands) {
        const QStringList name = command->name().split(QLatin1Char(' '));
        // mid() gives fewer words when the user typed fewer than the name has, and lists of
        // different length are unequal, so "host" alone does not match "host add". The comparison
        // is exact, with no abbreviations and no folding of case.
        if (words.mid(0, name.size()) == name) {
            *nameWords = int(name.size());
            // The catalog keeps ownership; the caller only borrows the command.
            return command.get();
        }
    }
    return nullptr;
}

// Words the message for input that find() did not match. It tells a first word that begins longer
// names from one that begins none, so that a half-typed command gets its possible continuations.
// words must not be empty, since first() is called on it.
QString CommandCatalog::unknownCommand(const QStringList& words) const {
    QStringList following;
    for (const auto& command : m_commands) {
        const QStringList name = command->name().split(QLatin1Char(' '));
        if (name.size() > 1 && name.first() == words.first())
            following << name.mid(1).join(QLatin1Char(' '));
    }
    // For "host" the list holds what follows that word in the names, such as "add", in the order
    // of the catalog.
    if (!following.isEmpty()) {
        // Both texts go into one arg() call, which fills the places in a single pass. With two
        // chained calls, a "%2" typed by the user inside the word would itself be replaced.
        return QStringLiteral("'%1' needs one of: %2 (see cfgvault --help)")
            .arg(words.first(), following.join(QStringLiteral(", ")));
    }
    return QStringLiteral("unknown command '%1' (see cfgvault --help)").arg(words.first());
}

QString CommandCatalog::programSummary() {
    return QStringLiteral("back up and reboot m0n0wall, pfSense and OPNsense firewalls");
}

// programHelp() passes this through wrapped(), so there the single line breaks do not show and
// only the empty line between the paragraphs counts.
QString CommandCatalog::programDescription() {
    return QStringLiteral(
        "Backs up and reboots m0n0wall, pfSense and OPNsense firewall appliances through\n"
        "their web interface.\n"
        "Without a command, cfgvault starts its window. With a command it runs without a\n"
        "display and ends with an exit status; it uses the same store, backup files and\n"
        "log as the window, so a set-up made in one is used by the other.\n"
        "\n"
        "cfgvault --show log and cfgvault --show history:ALIAS start the window on its\n"
        "Log page or over the History of the host ALIAS, or bring the window already\n"
        "running to the front there, as the action of a desktop notice does.");
}

// The reference part of the program's help, each topic a heading with pairs of term and text.
// entry() breaks a text at spaces only and does not look for line ends, so each text has to stay
// one run of words; a line break inside it would upset the count of the line's length and the
// indent. The length of the terms matters too, as it sets the column of the texts in
// programHelp().
QList<HelpTopic> CommandCatalog::topics() {
    return {
        HelpTopic{
            QStringLiteral("Exit status"),
            {{QStringLiteral("0"), QStringLiteral("All done.")},
             {QStringLiteral("1"), QStringLiteral("A host failed in a backup or reboot run; diff: "
                                                  "no version of the host is kept yet; status: "
                                                  "a host without a good backup within the "
                                                  "age.")},
             {QStringLiteral("1 (restore)"),
              QStringLiteral("restore: the backup before it or the restore failed, or the "
                             "answer was no; nothing is reported restored that the device did "
                             "not confirm.")},
             {QStringLiteral("2"),
              QStringLiteral("A usage or set-up error: bad arguments, no store folder, a "
                             "file or a history that cannot be read, another run in progress, "
                             "no display for the window.")},
             {QStringLiteral("3"),
              QStringLiteral("A backup run whose versions the history could not keep (the "
                             "reason is on standard error), whether or not a host failed too.")},
             {QStringLiteral("130, 143"),
              QStringLiteral("A run cancelled by SIGINT (Ctrl+C) or SIGTERM (a systemd stop).")}}},
        HelpTopic{QStringLiteral("Environment"),
                  {{QStringLiteral("CFGVAULT_HOME"),
                    QStringLiteral("Keeps the store and the run lock in this folder instead, "
                                   "and the store folder, until one is chosen, in its data "
                                   "folder.")},
                   {QStringLiteral("XDG_CONFIG_HOME"),
                    QStringLiteral("Holds the cfgvault folder; ~/.config when unset.")},
                   {QStringLiteral("XDG_DATA_HOME"),
                    QStringLiteral("Holds the store folder until one is chosen, its cfgvault "
                                   "folder; ~/.local/share when unset.")},
                   {QStringLiteral("JOURNAL_STREAM"),
                    QStringLiteral("Set by systemd: when it names standard output or standard "
                                   "error, each line written there begins with its syslog "
                                   "priority, <3> a failed host or run, <4> a warning, <6> the "
                                   "rest.")},
                   {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    QStringLiteral("The session bus, where the desktop's notification service "
                                   "shows the notices; a command run without one shows "
                                   "none.")},
                   {QStringLiteral("http_proxy, https_proxy, all_proxy"),
                    QStringLiteral("The proxy for requests to http and https hosts, and for "
                                   "both, while the proxy setting is system; HTTPS_PROXY and "
                                   "ALL_PROXY too, but never HTTP_PROXY, as for curl.")},
                   {QStringLiteral("no_proxy"),
                    QStringLiteral("Hosts reached without that proxy, apart by commas; "
                                   "NO_PROXY too.")},
                   {QStringLiteral("NO_COLOR"),
                    QStringLiteral("When set and not empty, diff shows no colours; nor on a "
                                   "terminal with TERM=dumb.")},
                   {QStringLiteral("CURL_CA_BUNDLE"),
                    QStringLiteral("The certificate authorities that vouch for an HTTPS "
                                   "host's new key, instead of the system's.")},
                   {QStringLiteral("SSL_CERT_FILE, SSL_CERT_DIR"),
                    QStringLiteral("The certificate authorities an https history remote "
                                   "must verify with, instead of the system's.")}}},
        HelpTopic{
            QStringLiteral("Hooks"),
            {{QStringLiteral("hooks.failure, hooks.change, hooks.run"),
              QStringLiteral("Settings that hold shell commands (/bin/sh -c) a run starts when "
                             "its hosts are done: once per failed host, once per host whose "
                             "configuration the history kept as a new version, once per run. "
                             "Each runs in the store folder for at most 60 seconds, with the "
                             "facts below and never a credential; how it ended and its first "
                             "lines of output go to the log.")},
             {QStringLiteral("CFGVAULT_EVENT, CFGVAULT_RUN"),
              QStringLiteral("failure, change or run; backup, reboot or restore.")},
             {QStringLiteral("CFGVAULT_ALIAS, CFGVAULT_HOST, CFGVAULT_KIND"),
              QStringLiteral("The host.")},
             {QStringLiteral("CFGVAULT_REASON"), QStringLiteral("Why the host failed.")},
             {QStringLiteral("CFGVAULT_FILE, CFGVAULT_VERSION"),
              QStringLiteral("The day file written; the history's commit of the new version.")},
             {QStringLiteral("CFGVAULT_ADDED, CFGVAULT_REMOVED"),
              QStringLiteral("Lines added and removed; a first version has every line added.")},
             {QStringLiteral("CFGVAULT_FAILED, CFGVAULT_HOSTS, CFGVAULT_CHANGED"),
              QStringLiteral("For run: the hosts that failed, that the run took, that "
                             "changed.")}}},
        HelpTopic{
            QStringLiteral("Notices"),
            {{QStringLiteral("A failed run"),
              QStringLiteral("A backup or reboot run that failed for a host leaves one desktop "
                             "notice when nobody watched it: a command whose standard input and "
                             "output are no terminal (a systemd timer, cron), a run of the "
                             "window while its schedule is on. It tells how many hosts failed, "
                             "the first of them and why; and a backup's history that could not "
                             "be pushed to its remote, in the same notice or, when no host "
                             "failed, in one of its own.")},
             {QStringLiteral("notify.changes"),
              QStringLiteral("on: a backup that changed a configuration (the history kept a new "
                             "version, a first one too) leaves one notice, how many hosts "
                             "changed and the first of them; a failure in the same run is told "
                             "first. off by default.")},
             {QStringLiteral("Where they show"),
              QStringLiteral("Through the desktop's notification service "
                             "(org.freedesktop.Notifications on the session bus), also on a "
                             "desktop without a notification area; the window's action opens "
                             "the Log page, or the History of the one host that changed. A "
                             "command ends at once and offers no action: the desktop opens the "
                             "program from the notice. Without the service the window shows "
                             "its tray balloon, and a command shows nothing.")}}},
        HelpTopic{
            QStringLiteral("History remote"),
            {{QStringLiteral("history.remote"),
              QStringLiteral("Where each backup run that kept the history pushes its branch "
                             "main when it ends (empty: nowhere): an ssh URL "
                             "(ssh://user@host/path or user@host:path), an https URL, git://, "
                             "file:// or a local path to a bare repository. \"cfgvault history "
                             "push\" pushes by hand. A remote whose branch has moved on is "
                             "never overwritten; an import keeps this installation's remote "
                             "and its access.")},
             {QStringLiteral("history.ssh-key"),
              QStringLiteral("The key file an ssh remote signs in with; empty: the ssh agent's "
                             "keys. The server must be in ~/.ssh/known_hosts with the key it "
                             "presents.")},
             {QStringLiteral("history.user, history token"),
              QStringLiteral("The user of an https remote (empty: the URL's own) and its token, "
                             "which \"cfgvault history token\" keeps where the hosts' "
                             "credentials are: the keyring's item \"cfgvault: history remote "
                             "(URL)\", or the store. No credential, nor a password in the URL, "
                             "shows in a log line, a message or \"cfgvault settings\".")},
             {QStringLiteral("A failed push"),
              QStringLiteral("Leaves the backup good: a \"[Wrn] History not pushed\" log "
                             "line, a warning on standard error, a line of the run's desktop "
                             "notice when nobody watched it; the next backup run pushes "
                             "again.")}}},
        HelpTopic{
            QStringLiteral("Secrets"),
            {{QStringLiteral("keyring"),
              QStringLiteral("Where the desktop's keyring answers (the Secret Service of GNOME "
                             "Keyring or KeePassXC, or KWallet), each host's user name and "
                             "password live in one item of it, labelled \"cfgvault: ALIAS "
                             "(HOST)\"; the store keeps only a reference. The first start of "
                             "any command or of the window that finds a keyring moves the "
                             "credentials the store holds into it, each host after its item "
                             "was written and read back; a host that cannot move stays, and "
                             "the start says why on standard error.")},
             {QStringLiteral("store (obfuscated only)"),
              QStringLiteral("Without a keyring (no session bus, a keyring that stays locked "
                             "or gives no answer within 20 seconds) the store keeps them under "
                             "its transform, which only obfuscates them. \"cfgvault settings\" "
                             "says which; \"cfgvault set secrets keyring|store\" moves every "
                             "host's credentials and the history remote's token, all or "
                             "nothing.")},
             {QStringLiteral("password command"),
              QStringLiteral("host add|edit --password-command: run by /bin/sh -c at each "
                             "attempt, for at most 60 seconds, its first line of output is the "
                             "password, kept nowhere and never logged; a command that fails "
                             "fails the attempt with its exit status as the reason.")}}},
        HelpTopic{QStringLiteral("Files"),
                  {{QStringLiteral("~/.config/cfgvault/store.db"),
                    QStringLiteral("The hosts and settings.")},
                   {QStringLiteral("~/.config/cfgvault/run.lock"),
                    QStringLiteral("Held by the run in progress, the window's or a command's.")},
                   {QStringLiteral("~/.local/share/cfgvault"),
                    QStringLiteral("The store folder until one is chosen (store-folder): made "
                                   "owner-only and stored by the first start, so that every "
                                   "start, from any folder, uses it.")},
                   {QStringLiteral("<store folder>/<Alias>/config-<host>-<date>.xml"),
                    QStringLiteral("A host's backup of the day, its date written in "
                                   "date-format.")},
                   {QStringLiteral("<store folder>/cfgvault.log"),
                    QStringLiteral("The activity log, while logging is enabled.")},
                   {QStringLiteral("<store folder>/.history"),
                    QStringLiteral("Every kept version of the hosts' configurations, a git "
                                   "repository.")}}},
    };
}

// Shared by the program's help and, through configure(), by the commands' parsers, so "-h" and
// "--help" are described alike in both.
QCommandLineOption CommandCatalog::helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Show this help."));
}

// Goes into the program's help only; configure() does not add it, so a command's parser does not
// know it unless the command brings such an option itself.
QCommandLineOption CommandCatalog::versionOption() {
    return QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                              QStringLiteral("Show the version."));
}

// "[options]" is always shown because configure() gives even a command without options of its own
// the help option. A command named "backup" with one argument of syntax "[ALIAS...]" gives
// "cfgvault backup [options] [ALIAS...]".
QString CommandCatalog::usage(const Command& command) {
    QString text = QStringLiteral("cfgvault ") + command.name() + QStringLiteral(" [options]");
    for (const CommandArgument& argument : command.arguments())
        text += QLatin1Char(' ') + argument.syntax;
    return text;
}

// Prepares a parser for one command. It expects a fresh parser: a second call on the same one
// would list the positional arguments twice, and the options would be refused as already there.
void CommandCatalog::configure(QCommandLineParser& parser, const Command& command) {
    // The parser prints its description as it stands, without breaking lines, so the text has to
    // be filled before it is handed over.
    parser.setApplicationDescription(wrapped(command.description()));
    // Added before the command's options, and QCommandLineParser refuses an option whose name is
    // taken. A command that declared "h" or "help" itself would therefore lose its own option, not
    // this one.
    parser.addOption(helpOption());
    parser.addOptions(command.options());
    // The order of arguments() is the order in the help, and usage() walks the same list, so the
    // usage line and the argument list agree.
    for (const CommandArgument& argument : command.arguments())
        parser.addPositionalArgument(argument.name, argument.description, argument.syntax);
}

// Builds the whole text below the usage line as one parser description: the program's paragraphs,
// the commands, then the topics. The parser adds the list of options after it.
QString CommandCatalog::programHelp() const {
    // Only the paragraphs are refilled. The lists below are already laid out by entry(), and
    // wrapped() would fold their padding and line breaks into single spaces.
    QString description = wrapped(programDescription()) + QStringLiteral("\n\nCommands:\n");
    int column = 0;
    // The 4 is an indent of two spaces plus a gap of at least two. A longest name of 12 characters
    // puts the summaries at column 16, and 2 + 12 + 2 = 16 still fits, so no command name pushes
    // its summary to the next line.
    for (const auto& command : m_commands)
        column = std::max(column, int(command->name().size()) + 4);
    // A second pass, because the column is known only after the names have all been measured.
    for (const auto& command : m_commands)
        description += entry(command->name(), command->summary(), column);
    description += QStringLiteral("\nSee \"cfgvault COMMAND --help\" for a command's arguments.\n");
    for (const HelpTopic& topic : topics()) {
        description += QLatin1Char('\n') + topic.heading + QStringLiteral(":\n");
        // Measured anew for each topic, so short terms keep their texts close. The exit statuses,
        // whose longest term is "1 (restore)" with 11 characters, get column 15.
        int termColumn = 0;
        for (const auto& [term, text] : topic.entries)
            termColumn = std::max(termColumn, int(term.size()) + 4);
        // The cap at 24 leaves the texts 55 characters a line even beside very long terms. With
        // it, a term of up to 20 characters shares its line with the text (2 + 20 + 2 = 24), while
        // "DBUS_SESSION_BUS_ADDRESS" with 24 has its text start on the next line.
        for (const auto& [term, text] : topic.entries)
            description += entry(term, text, std::min(termColumn, 24));
    }
    description.chop(1); // the parser puts its own line end after the description

    // This parser never parses anything; it serves only to format the two options in the same
    // style as the commands' help. It has no positional arguments, so "[COMMAND ...]" comes from
    // the usage text given here.
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    return withUsageLine(parser.helpText(), QStringLiteral("cfgvault [options] [COMMAND ...]"));
}

// Fills the parser through configure(), so the help shows the options and arguments that a parser
// set up there accepts.
QString CommandCatalog::commandHelp(const Command& command) {
    QCommandLineParser parser;
    configure(parser, command);
    return withUsageLine(parser.helpText(), usage(command));
}

// Lays out one term with its text, indented by two, the text starting at the given column and its
// further lines hanging below that column. The result ends with exactly one line end, so entries
// can be joined directly.
QString CommandCatalog::entry(const QString& term, const QString& text, int column) {
    QString result = QStringLiteral("  ") + term;
    // A term too wide for its column puts its text on the next line.
    if (result.size() + 2 > column) {
        // The new line is padded to the column by hand, so the text starts at the same place as
        // beside a short term.
        result += QLatin1Char('\n');
        result += QString(column, QLatin1Char(' '));
    } else {
        // The test above has left room for at least two spaces, so the term and its text never
        // touch.
        result = result.leftJustified(column);
    }
    // Counts from the left edge, padding included, because the limit holds for the whole line. In
    // either case above, the line now stands at exactly this column.
    qsizetype lineLength = column;
    bool first = true;
    // Skipping empty parts makes a run of spaces count as one. An empty text adds no words and
    // leaves just the padded term.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // first is true while the line holds no word of the text yet. Without that check a word
        // too long for the space beside the column would break the line before it and leave a
        // blank one; as it is, the word runs past the width.
        if (!first && lineLength + 1 + word.size() > LineWidth) {
            result += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
            lineLength = column;
            // The next word opens a line again, so it gets no space before it and stays aligned
            // with the column.
            first = true;
        }
        if (!first) {
            result += QLatin1Char(' ');
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
        first = false;
    }
    return result + QLatin1Char('\n');
}

} // namespace cfgvault
