#include "cli/CommandLine.h"

#include "cli/CommandCatalog.h"
#include "cli/CommandError.h"
#include "cli/Console.h"
#include "model/HostSecrets.h"
#include "model/SettingsRepository.h"
#include "platform/CoreDumps.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <clocale>
#include <cstring>

namespace cfgvault {

namespace {

QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.remove(QLatin1Char('\r'));
    return text.trimmed();
}

int dispatch(const QStringList& arguments, Console& console) {
    CommandCatalog catalog;
    QCommandLineParser program;
    // Everything from the command's name on belongs to the command.
    program.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    program.addOption(CommandCatalog::helpOption());
    program.addOption(CommandCatalog::versionOption());
    const bool parsed = program.parse(arguments);
    const QStringList words = program.positionalArguments();
    if (program.isSet(CommandCatalog::versionOption())) {
        console.printLine(QStringLiteral("cfgvault ") + QCoreApplication::applicationVersion());
        return ExitDone;
    }
    if (words.isEmpty() && program.isSet(CommandCatalog::helpOption())) {
        console.print(catalog.programHelp());
        return ExitDone;
    }
    if (!parsed)
        throw CommandError(program.errorText());
    if (words.isEmpty())
        throw CommandError(QStringLiteral("no command given (see cfgvault --help)"));

    int nameWords = 0;
    const Command* command = catalog.find(words, &nameWords);
    if (!command)
        throw CommandError(catalog.unknownCommand(words));
    QCommandLineParser parser;
    CommandCatalog::configure(parser, *command);
    const bool commandParsed =
        parser.parse(QStringList{QStringLiteral("cfgvault")} + words.mid(nameWords));
    if (program.isSet(CommandCatalog::helpOption()) || parser.isSet(CommandCatalog::helpOption())) {
        console.print(CommandCatalog::commandHelp(*command));
        return ExitDone;
    }
    if (!commandParsed)
        throw CommandError(parser.errorText());
    // Every command settles the store folder, a read-only one too: the first
    // start from anywhere decides it for all that follow.
    SettingsRepository::storeFolder();
    // And moves the credentials the store still keeps into the keyring, when
    // one answers; what stays behind is told, and the command goes on.
    for (const QString& left : HostSecrets::moveToKeyringAtStart())
        console.printError(QStringLiteral("cfgvault: ") + left + QLatin1Char('\n'),
                           Console::Priority::Warning);
    return command->run(parser, console);
}

} // namespace

bool isCommandLine(int argc, char** argv) {
    if (argc < 2)
        return false;
    const char* first = argv[1];
    const bool toolkitOption = first[0] == '-' && first[1] != '-' && std::strlen(first) > 2;
    const bool windowOption =
        std::strcmp(first, WindowShowOption) == 0 ||
        std::strncmp(first, WindowShowOption, std::strlen(WindowShowOption)) == 0 &&
            first[std::strlen(WindowShowOption)] == '=';
    return !toolkitOption && !windowOption;
}

int runCommandLine(int argc, char** argv) {
    disableCoreDumps();
    QCoreApplication application(argc, argv);
    // Dates and times in file names and log lines follow the user's locale, as
    // in the window.
    std::setlocale(LC_TIME, "");
    QCoreApplication::setApplicationName(QStringLiteral("cfgvault"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CFGVAULT_VERSION));
    Console console;
    try {
        return dispatch(QCoreApplication::arguments(), console);
    } catch (const std::exception& e) {
        console.printError(QStringLiteral("cfgvault: ") + oneLine(QString::fromUtf8(e.what())) +
                               QLatin1Char('\n'),
                           Console::Priority::Error);
    } catch (...) {
        console.printError(QStringLiteral("cfgvault: unknown error\n"), Console::Priority::Error);
    }
    return ExitUsage;
}

} // namespace cfgvault
