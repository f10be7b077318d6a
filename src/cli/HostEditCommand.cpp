/*
 * Adds a host or changes a stored one, depending on the mode given at construction. The run method
 * first lets edited build the whole host in memory, from defaults or from the stored host with its
 * credentials, with the given options laid over it. It then settles where the password comes from:
 * a command, standard input, a hidden prompt or the kept one. Only after hostProblem finds nothing
 * wrong does HostSecrets::save write the result, so a refused option or field ends the command
 * before that write.
 */
#include "cli/HostEditCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "device/DeviceKinds.h"
#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "model/HostSecrets.h"
#include "platform/SecretWiping.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

const QString HostOption = QStringLiteral("host");
const QString UserOption = QStringLiteral("user");
const QString StatusOption = QStringLiteral("status");
const QString KindOption = QStringLiteral("kind");
const QString HttpsOption = QStringLiteral("https");
const QString NoHttpsOption = QStringLiteral("no-https");
const QString RebootOption = QStringLiteral("reboot");
const QString NoRebootOption = QStringLiteral("no-reboot");
const QString PasswordStdinOption = QStringLiteral("password-stdin");
const QString PasswordCommandOption = QStringLiteral("password-command");

// A switch given as --x or --no-x; nothing when neither is given.
std::optional<QString> flag(const QCommandLineParser& parser, const QString& on,
                            const QString& off) {
    // A contradiction is refused, so the order of the two switches on the command line never
    // matters.
    if (parser.isSet(on) && parser.isSet(off))
        throw CommandError(QStringLiteral("--%1 and --%2 exclude each other").arg(on, off));
    if (parser.isSet(on))
        return QStringLiteral("1");
    if (parser.isSet(off))
        return QStringLiteral("0");
    // Nothing given is not the same as "0": edited uses value_or on this result, so the host's
    // present value stays.
    return std::nullopt;
}

// "The device: m0n0wall (the default), pfSense or OPNsense, in any case."
QString kindHelp() {
    // The first name is presented as the default and taken off the list, so names must not be
    // empty here. With a single kind the middle part falls away and the sentence reads "The
    // device: X, in any case."
    QStringList names = DeviceKinds::names();
    const QString standard = names.takeFirst();
    return QStringLiteral("The device: ") + standard +
           (names.isEmpty()
                ? QString()
                : QStringLiteral(" (the default), ") + DeviceKinds::sentenceList(names)) +
           QStringLiteral(", in any case.");
}

} // namespace

QString HostEditCommand::name() const {
    return m_mode == Mode::Add ? QStringLiteral("host add") : QStringLiteral("host edit");
}

QString HostEditCommand::summary() const {
    return m_mode == Mode::Add
               ? QStringLiteral("Add a host.")
               : QStringLiteral("Change a host's address, credentials or switches.");
}

QString HostEditCommand::description() const {
    if (m_mode == Mode::Add) {
        const QString text = QStringLiteral(
            "Adds a host under ALIAS, as the host editor's Save does. --host and --user\n"
            "are required; Status defaults to ON, HTTPS to off and reboot to on, the device\n"
            "(--kind) to %1. The password is read from standard input with\n"
            "--password-stdin, or asked on the terminal without echo; it is never taken\n"
            "from the command line. With --password-command no password is kept: the\n"
            "command gives it at each attempt. The user name and password go into the\n"
            "desktop's keyring where one answers, else into the store, obfuscated only\n"
            "(said on standard error; see \"cfgvault set secrets\").");
        // The default is asked from DeviceKinds, so the help follows when the standard device
        // changes.
        return text.arg(DeviceKinds::standard().name);
    }
    return QStringLiteral(
        "Changes the host ALIAS: what is given replaces the stored value, the rest\n"
        "stays. The password changes only with --password-stdin, which reads it from\n"
        "standard input, or asks for it without echo when that is a terminal, or with\n"
        "--password-command, which replaces the kept password by a command (\"\" goes\n"
        "back to a kept one, asked for as above). A new --host clears the pinned key of\n"
        "an HTTPS host: it is pinned anew on first use.");
}

QList<QCommandLineOption> HostEditCommand::options() const {
    // The choices shown for the kind come from DeviceKinds::optionWords, the same list edited
    // quotes when it refuses a value.
    return {
        QCommandLineOption(HostOption,
                           QStringLiteral("IP address or DNS name, with :port if needed."),
                           QStringLiteral("host")),
        QCommandLineOption(
            UserOption, QStringLiteral("User name of the web interface, or an OPNsense API key."),
            QStringLiteral("user")),
        QCommandLineOption(
            StatusOption,
            QStringLiteral("ON, or OFF to leave the host out of runs over all hosts."),
            QStringLiteral("ON|OFF")),
        QCommandLineOption(KindOption, kindHelp(),
                           DeviceKinds::optionWords().join(QLatin1Char('|'))),
        QCommandLineOption(HttpsOption, QStringLiteral("Talk to the host over HTTPS.")),
        QCommandLineOption(NoHttpsOption, QStringLiteral("Talk to the host over HTTP.")),
        QCommandLineOption(RebootOption,
                           QStringLiteral("Take part in reboot runs over all hosts.")),
        QCommandLineOption(NoRebootOption,
                           QStringLiteral("Stay out of reboot runs over all hosts.")),
        QCommandLineOption(PasswordStdinOption,
                           QStringLiteral("Read the password as one line of standard input.")),
        QCommandLineOption(
            PasswordCommandOption,
            QStringLiteral("A command for /bin/sh run at each attempt, its first line of output "
                           "the password (pass show fw1); never kept, never logged."),
            QStringLiteral("command")),
    };
}

QList<CommandArgument> HostEditCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"),
                            QStringLiteral("The host's name: its key in the store and its folder."),
                            QStringLiteral("ALIAS")}};
}

int HostEditCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw CommandError(QStringLiteral("%1 takes one ALIAS").arg(name()));
    // Nothing is saved yet: this is a copy in memory, and any check that throws from here on
    // discards it.
    Host host = edited(parser, positional.first());
    // An option given as "" still counts as set. That is how an edit drops a stored command, so
    // the test is on isSet and not on the value being empty.
    if (parser.isSet(PasswordCommandOption)) {
        if (parser.isSet(PasswordStdinOption))
            throw CommandError(QStringLiteral("--password-command and --password-stdin exclude "
                                              "each other"));
        host.passwordCommand = parser.value(PasswordCommandOption);
        // Both line ends are looked for, since a lone carriage return would break the rule of one
        // line too.
        if (host.passwordCommand.contains(QLatin1Char('\n')) ||
            host.passwordCommand.contains(QLatin1Char('\r')))
            throw CommandError(QStringLiteral("--password-command takes one line"));
    }
    // A command's password is never kept; without one, a host that had one
    // needs a password of its own.
    const bool needsPassword =
        m_mode == Mode::Edit && host.password.isEmpty() && parser.isSet(PasswordCommandOption);
    // A command takes the place of a password: whatever was kept is wiped from the host before the
    // save, and nobody is asked for one. If an edit empties the command of a host with no kept
    // password, needsPassword is true and the other branch must get one.
    if (!host.passwordCommand.isEmpty()) {
        wipeSecret(host.password);
    } else if (const std::optional<QString> pass =
                   password(parser, host.alias, console, needsPassword)) {
        // When password returns nothing, this line is skipped and the password loaded by edited
        // stays.
        host.password = *pass;
    }
    // The rules run last, on the host with all its changes, because a single option cannot show
    // whether the whole is valid.
    if (const std::optional<HostProblem> problem = hostProblem(host))
        throw CommandError(problem->text);
    const QString notice = HostSecrets::save(host);
    // Wiped as soon as the save is over, before the notice is dealt with.
    wipeSecret(host.password);
    // The notice is a warning and not a failure: the exit status stays 0, and the text goes to
    // standard error, apart from regular output.
    if (!notice.isEmpty())
        console.printError(QStringLiteral("cfgvault: ") + notice + QLatin1Char('\n'),
                           Console::Priority::Warning);
    return 0;
}

Host HostEditCommand::edited(const QCommandLineParser& parser, const QString& alias) const {
    const std::optional<Host> stored = HostRepository::find(alias);
    Host host;
    if (m_mode == Mode::Add) {
        // The message quotes the stored spelling, because the lookup ignores case: adding "FW1"
        // beside a stored "fw1" is refused, and the user sees which host is in the way.
        if (stored)
            throw CommandError(
                QStringLiteral("a host named '%1' exists already").arg(stored->alias));
        // Only an add needs both; an edit already has an address and a user to fall back on.
        if (!parser.isSet(HostOption) || !parser.isSet(UserOption))
            throw CommandError(QStringLiteral("host add needs --host and --user"));
        host = newHost(alias);
    } else {
        if (!stored)
            throw CommandError(QStringLiteral("no host is named '%1'").arg(alias));
        // The credentials as kept, so that what is not given stays.
        Result<Host> kept = HostSecrets::withCredentials(*stored);
        // If the kept credentials cannot be read, the edit stops here. Going on without them would
        // save the host with credentials the user never meant to change.
        if (!kept)
            throw CommandError(kept.reason());
        host = std::move(kept).value();
    }
    // From here on both modes share the code: an option that was given replaces the value, the
    // rest stays as the default or the stored host had it.
    if (parser.isSet(HostOption))
        host.host = parser.value(HostOption);
    if (parser.isSet(UserOption))
        host.user = parser.value(UserOption);
    if (parser.isSet(StatusOption)) {
        host.status = parser.value(StatusOption);
        // The comparison is exact, so "on" is refused, unlike --kind, which takes any case.
        if (host.status != QLatin1String("ON") && host.status != QLatin1String("OFF"))
            throw CommandError(QStringLiteral("--status is ON or OFF, not '%1'").arg(host.status));
    }
    if (parser.isSet(KindOption)) {
        const QString text = parser.value(KindOption);
        const std::optional<DeviceKind> kind = DeviceKinds::named(text);
        if (!kind)
            throw CommandError(
                QStringLiteral("--kind is %1, not '%2'")
                    .arg(DeviceKinds::sentenceList(DeviceKinds::optionWords()), text));
        // The kind's own word is stored, not the text typed, so different spellings of one device
        // end up as the same value.
        host.kind = kind->word;
    }
    // For a host with "1", --no-https gives "0", --https gives "1" again, and neither switch
    // leaves "1".
    host.https = flag(parser, HttpsOption, NoHttpsOption).value_or(host.https);
    host.reboot = flag(parser, RebootOption, NoRebootOption).value_or(host.reboot);
    return host;
}

std::optional<QString> HostEditCommand::password(const QCommandLineParser& parser,
                                                 const QString& alias, Console& console,
                                                 bool needed) const {
    const bool fromInput = parser.isSet(PasswordStdinOption);
    // An edit touches the password only when asked to. The exception is needed, set by run when
    // the host would otherwise be left with neither a command nor a password.
    if (!fromInput && m_mode == Mode::Edit && !needed)
        return std::nullopt; // the stored one stays
    // The terminal is tested before the option, so --password-stdin typed by hand leads to the
    // hidden prompt too.
    if (console.inputIsTerminal()) {
        // Typed at the terminal: never echoed, whether asked for or not.
        const std::optional<QString> typed =
            console.askHidden(QStringLiteral("Password for %1: ").arg(alias));
        if (!typed)
            throw CommandError(QStringLiteral("no password was typed"));
        return typed;
    }
    // Input that is not a terminal is read only when the option says so; otherwise a script's
    // unrelated input could be taken for the password.
    if (!fromInput) {
        throw CommandError(
            QStringLiteral("give the password on standard input with --password-stdin"));
    }
    // No line at all is an error, while an empty line is a value and is left to the field rules in
    // run.
    const std::optional<QString> line = console.readLine();
    if (!line)
        throw CommandError(QStringLiteral("standard input holds no password"));
    return line;
}

} // namespace cfgvault
