/*
 * Moves the whole set-up between the store and a settings file, one class serving both directions.
 * The direction given at construction picks the name, the help texts and the options, and run()
 * branches on it again. Export opens the store and writes the file; import parses the file
 * completely before it opens the store. A SettingsFileError from either way leaves run() as a
 * CommandError with the same message.
 */
#include "cli/SettingsFileCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "settingsfile/SettingsFile.h"
#include "store/StoreDatabase.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

// options() declares the option under this name and run() asks the parser for it, so both must use
// the same text.
const QString WithoutCredentialsOption = QStringLiteral("without-credentials");

} // namespace

QString SettingsFileCommand::name() const {
    return m_direction == Direction::Export ? QStringLiteral("export") : QStringLiteral("import");
}

QString SettingsFileCommand::summary() const {
    return m_direction == Direction::Export
               ? QStringLiteral("Save the whole set-up, hosts and settings, to a settings file.")
               : QStringLiteral("Replace the hosts and settings by a settings file's.");
}

QString SettingsFileCommand::description() const {
    if (m_direction == Direction::Export) {
        return QStringLiteral(
            "Writes every host and setting to FILE in the registry editor's export format\n"
            "(.cvx), as the window's \"Save settings\" does. The file is owner-only: it\n"
            "holds the stored credentials, unless --without-credentials leaves every\n"
            "host's user name and password out. An existing file is replaced.");
    }
    return QStringLiteral(
        "Reads FILE, written by export or by the window's \"Save settings\", and\n"
        "replaces the stored hosts by its hosts and the settings it holds, as the\n"
        "window's \"Load settings\" does. All or nothing: a file that cannot be read\n"
        "or accepted changes nothing.");
}

QList<QCommandLineOption> SettingsFileCommand::options() const {
    // Import declares no option of its own, and run() asks for this one in its export branch only.
    if (m_direction != Direction::Export)
        return {};
    return {QCommandLineOption(WithoutCredentialsOption,
                               QStringLiteral("Leave every host's user name and password out."))};
}

QList<CommandArgument> SettingsFileCommand::arguments() const {
    return {CommandArgument{QStringLiteral("FILE"), QStringLiteral("The settings file."),
                            QStringLiteral("FILE")}};
}

int SettingsFileCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    // No name or two names are refused before a file or the store is touched; the message starts
    // with name(), as in "export takes one FILE".
    if (positional.size() != 1)
        throw CommandError(QStringLiteral("%1 takes one FILE").arg(name()));
    const QString& file = positional.first();
    try {
        if (m_direction == Direction::Export) {
            StoreDatabase db;
            exportSettingsFile(db, file,
                               parser.isSet(WithoutCredentialsOption)
                                   ? ExportedCredentials::LeftOut
                                   : ExportedCredentials::Included);
            return 0;
        }
        // Parsing comes before the store is opened, so a file that cannot be read throws with the
        // store untouched.
        const ParsedSettings settings = readSettingsFile(file);
        StoreDatabase db;
        // What the import returns are warnings, not failures: each is printed on a line of its own
        // and the exit status stays 0.
        for (const QString& left : importSettings(db, settings))
            console.printError(QStringLiteral("cfgvault: ") + left + QLatin1Char('\n'),
                               Console::Priority::Warning);
    } catch (const SettingsFileError& e) {
        throw CommandError(e.message());
    }
    return 0;
}

} // namespace cfgvault
