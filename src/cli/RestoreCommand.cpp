/*
 * Puts one kept configuration back on one device, with a preview and a question on the way. run()
 * checks the command line and the terminal first, then takes the run lock, and only under it reads
 * the settings, the host and the version that RestoreRun works with. RestoreRun calls back with a
 * preview, which is printed here and answered with yes or no, and its ending is turned into a
 * message and an exit status. Problems found before the restore run starts are thrown as
 * CommandError.
 */
#include "cli/RestoreCommand.h"

#include "cli/CommandError.h"
#include "cli/CommandRunSink.h"
#include "cli/Console.h"
#include "cli/DiffCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/StoreRunSettings.h"
#include "cli/VisibleControls.h"
#include "cli/WaitOption.h"
#include "model/HostRepository.h"
#include "platform/RunLock.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "runs/RestoreRun.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <chrono>

namespace cfgvault {

namespace {

const QString YesOption = QStringLiteral("yes");

// The diff as `cfgvault diff` prints it: coloured on a terminal, byte for byte elsewhere.
void printDiff(const RestoreRun::Preview& preview, Console& console) {
    // A filled tooLarge is the message to print in place of the diff.
    if (!preview.diff.tooLarge.isEmpty()) {
        console.printLine(preview.diff.tooLarge);
        return;
    }
    if (console.outputIsTerminal()) {
        // Control characters are made visible before the colours are added; the other way round,
        // the colour sequences themselves would be turned into visible text.
        const QString shown = visibleControls(QString::fromUtf8(preview.diff.text));
        console.printBytes(
            (Terminal::coloursAllowed() ? DiffCommand::coloured(shown) : shown).toUtf8());
    } else {
        // The bytes go out undecoded, because a trip through QString would replace any that are
        // not valid UTF-8 and the output would no longer match the configuration.
        console.printBytes(preview.diff.text);
    }
}

QString versionName(const HistoryVersion& version) {
    return QStringLiteral("%1 (%2)").arg(
        version.commitId.left(HistoryCommand::ShortIdDigits),
        version.runTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

QString RestoreCommand::summary() const {
    return QStringLiteral("Put a kept version of a host's configuration back on its device.");
}

// The empty lines matter beyond the terminal help: the manual page splits this text at them into
// paragraphs and joins the other lines.
QString RestoreCommand::description() const {
    return QStringLiteral(
        "Restores the version VERSION of the host ALIAS's configuration (an id as\n"
        "\"cfgvault history\" prints it, or an abbreviation of at least four digits;\n"
        "the newest kept version without one) through the device's own restore form.\n"
        "\n"
        "It first backs the host up as \"cfgvault backup ALIAS\" does, and keeps what\n"
        "the device holds now as a version whatever the keep-history setting says; a\n"
        "backup that fails ends the command before anything is restored. Then it\n"
        "prints the differences from the device's configuration to VERSION and how\n"
        "many lines change, and asks. Without a terminal it needs --yes.\n"
        "\n"
        "The restore is sent once, never retried. m0n0wall, pfSense and OPNsense\n"
        "reboot by themselves once they have restored a configuration. An OPNsense\n"
        "host restores through its web interface's pages: its API takes no\n"
        "configuration, so a host with only an API key and secret cannot restore.\n"
        "With logging enabled, the backup's line and then \"[Inf] Restore host: ...\"\n"
        "or \"[Err] Restoring host: ...\" go into the log, and the hooks' run hook runs\n"
        "after the restore with CFGVAULT_RUN=restore.\n"
        "\n"
        "The exit status is 0 only when the device confirmed the restore; 1 when the\n"
        "backup before it or the restore failed (the device's reason on the result\n"
        "line) or the answer was no; 2 for a usage error: an alias that names no\n"
        "host, a version that names none of its versions, no terminal and no --yes,\n"
        "or another run in progress after --wait.");
}

QList<QCommandLineOption> RestoreCommand::options() const {
    return {
        WaitOption::option(),
        QCommandLineOption(YesOption, QStringLiteral("Restore without asking, after showing the "
                                                     "differences."))};
}

QList<CommandArgument> RestoreCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"), QStringLiteral("The host to restore."),
                            QStringLiteral("ALIAS")},
            CommandArgument{QStringLiteral("VERSION"),
                            QStringLiteral("The version to restore; the newest unless given."),
                            QStringLiteral("[VERSION]")}};
}

int RestoreCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    // ALIAS is required and VERSION optional, so one or two arguments pass. Later code relies on
    // this when it takes the first one without a check.
    if (positional.isEmpty() || positional.size() > 2)
        throw CommandError(QStringLiteral("restore takes ALIAS [VERSION]"));
    const std::chrono::milliseconds wait = WaitOption::waitTime(parser);
    const bool asks = !parser.isSet(YesOption);
    // Checked before any waiting or backup, so a job without a terminal fails at once and not at
    // the question. Only standard input counts, since the answer is read there; output may be
    // redirected.
    if (asks && !console.inputIsTerminal())
        throw CommandError(QStringLiteral("restore asks first: give --yes when not on a terminal"));
    // This first look-up makes a mistyped alias fail without waiting for the lock. Its result only
    // supplies the alias for the second look-up.
    const std::optional<Host> stored = HostRepository::find(positional.first());
    if (!stored)
        throw CommandError(QStringLiteral("no host is named '%1'").arg(positional.first()));

    // Held until run() returns, so it covers the backup, the time the question stands open and the
    // restore itself.
    RunLock lock;
    if (!lock.acquire(wait))
        throw CommandError(QStringLiteral("another run is in progress"));
    StoreRunSettings settings = StoreRunSettings::read();
    // The run counts as unwatched only when neither input nor output is a terminal. It is set
    // before the settings are handed to the run.
    settings.setFailuresUnwatched(!console.inputIsTerminal() && !console.outputIsTerminal());
    if (!QFileInfo(settings.storePath()).isDir()) {
        throw CommandError(
            QStringLiteral("the store folder '%1' does not exist").arg(settings.storePath()));
    }
    // Read again under the lock: another program may have changed it meanwhile.
    const std::optional<Host> host = HostRepository::find(stored->alias);
    if (!host)
        throw CommandError(QStringLiteral("no host is named '%1'").arg(stored->alias));
    // Resolved before restore.run() makes its backup. Without VERSION the newest version is meant,
    // and after the backup that could be the configuration just fetched from the device, not the
    // one the user wants back.
    const Result<HistoryVersion> version = RestoreRun::versionOf(
        settings.storePath(), host->alias, positional.size() > 1 ? positional[1] : QString());
    if (!version)
        throw CommandError(version.reason());

    // The 1 is the number of hosts at once, as a restore works on a single host.
    CommandRunSink results(console, console.errorIsTerminal(), 1);
    StopSignals::watch();
    RestoreRun restore(settings, results, {}, &StopSignals::stopRequested());
    // The function passed here decides whether the restore goes on: true lets it proceed, false
    // declines it. The preview is printed in both cases, so --yes skips only the question and the
    // differences still reach the output.
    const RestoreRun::Ending ending =
        restore.run(*host, version.value(), [&](const RestoreRun::Preview& preview) {
            printDiff(preview, console);
            console.printLine(
                QStringLiteral("Restoring version %1 to %2: %3. The device "
                               "reboots by itself after the restore.")
                    .arg(versionName(preview.version), preview.alias, preview.changeText()));
            if (!asks)
                return true;
            return console.askYes(QStringLiteral("Restore this version to the device? [y/N] "));
        });
    switch (ending.outcome) {
    case RestoreRun::Outcome::Restored:
        console.printLine(
            QStringLiteral("The device restored the configuration and reboots by itself now."));
        return ExitDone;
    case RestoreRun::Outcome::Declined:
        console.printLine(QStringLiteral("Nothing was restored."));
        // A "no" gives the same status as a failed host, so a script can take 0 to mean that the
        // configuration was restored.
        return ExitHostFailed;
    case RestoreRun::Outcome::Cancelled:
        // The status depends on the signal that stopped the run, and no message is printed.
        return StopSignals::exitStatus();
    case RestoreRun::Outcome::NotBackedUp:
    case RestoreRun::Outcome::Refused:
        // A failed backup and a refused restore differ only in the reason that the run supplies,
        // so both are reported the same way on standard error.
        console.printError(QStringLiteral("cfgvault: ") + ending.reason + QLatin1Char('\n'),
                           Console::Priority::Error);
        return ExitHostFailed;
    }
    // Reached only by an outcome without a case above, which then counts as a failure and not as a
    // success.
    return ExitHostFailed;
}

} // namespace cfgvault
