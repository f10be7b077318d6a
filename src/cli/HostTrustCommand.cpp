/*
 * Replaces or sets the pinned key of an HTTPS host with the key it presents now. The run method
 * checks the alias and any given fingerprint first, then fetches the current key, prints it beside
 * the pinned one and stops if they are equal. Otherwise agreed decides, by fingerprint, by --yes
 * or by asking, and only then is the new pin saved. Pins are compared in their stored form; shown
 * turns them into fingerprints for display.
 */
#include "cli/HostTrustCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "device/CertificateProbe.h"
#include "device/PublicKeyPin.h"
#include "model/HostRepository.h"
#include "runs/StoredProxy.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

const QString FingerprintOption = QStringLiteral("fingerprint");
const QString YesOption = QStringLiteral("yes");

QString shown(const QString& pin) {
    // An empty pin means no key has been pinned yet.
    return pin.isEmpty() ? QStringLiteral("(none)") : PublicKeyPin::fingerprint(pin);
}

// The pin of the fingerprint given, read before anything goes out.
std::optional<QString> givenPin(const QCommandLineParser& parser) {
    // No option gives no value, while an unreadable fingerprint throws, so a typing mistake never
    // falls back to the question or to --yes.
    if (!parser.isSet(FingerprintOption))
        return std::nullopt;
    const QString given = parser.value(FingerprintOption);
    const std::optional<QString> pin = PublicKeyPin::fromFingerprint(given);
    if (!pin)
        throw CommandError(
            QStringLiteral("'%1' is no SHA-256 fingerprint (AB:CD:… or sha256//…)").arg(given));
    return pin;
}

// Whether the presented key is to be pinned: the fingerprint given must be its
// own, --yes takes it, and a terminal asks. Throws when nobody can be asked.
bool agreed(const QCommandLineParser& parser, const std::optional<QString>& given,
            const QString& alias, const QString& presented, Console& console) {
    // The fingerprint comes before --yes: with both given, a key that does not match is still
    // refused.
    if (given) {
        if (*given == presented)
            return true;
        console.printError(QStringLiteral("cfgvault: %1 presents another key than the "
                                          "fingerprint given; nothing was changed\n")
                               .arg(alias),
                           Console::Priority::Error);
        return false;
    }
    if (parser.isSet(YesOption))
        return true;
    // Without a terminal the question could not be answered by a person, so the command demands
    // that the decision be made in the options.
    if (!console.inputIsTerminal())
        throw CommandError(QStringLiteral(
            "host trust asks first: give --fingerprint or --yes when not on a terminal"));
    return console.askYes(QStringLiteral("Trust the current certificate of %1? [y/N] ").arg(alias));
}

} // namespace

QString HostTrustCommand::summary() const {
    return QStringLiteral("Pin the key an HTTPS host presents now.");
}

QString HostTrustCommand::description() const {
    return QStringLiteral(
        "An HTTPS host's key is pinned on first use; a host that later presents\n"
        "another key fails its attempts until that key is trusted. This command\n"
        "fetches the key the host ALIAS presents now (a TLS handshake only: no\n"
        "credential is sent), prints the pinned and the current fingerprint\n"
        "(SHA-256 of the public key) and pins the current key once you agree: asked\n"
        "on a terminal, or with --yes, or when it has the fingerprint given with\n"
        "--fingerprint, which is the way to check it against the one the appliance's\n"
        "console shows. A fingerprint that differs changes nothing and ends with exit\n"
        "status 1.");
}

QList<QCommandLineOption> HostTrustCommand::options() const {
    return {
        QCommandLineOption(FingerprintOption,
                           QStringLiteral("Pin the key only if it has this SHA-256 fingerprint "
                                          "(colon-separated hex, or sha256//base64)."),
                           QStringLiteral("SHA256")),
        QCommandLineOption(YesOption, QStringLiteral("Pin the current key without asking.")),
    };
}

QList<CommandArgument> HostTrustCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"), QStringLiteral("The HTTPS host."),
                            QStringLiteral("ALIAS")}};
}

int HostTrustCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw CommandError(QStringLiteral("host trust takes one ALIAS"));
    const std::optional<Host> host = HostRepository::find(positional.first());
    if (!host)
        throw CommandError(QStringLiteral("no host is named '%1'").arg(positional.first()));
    // Only HTTPS hosts present a certificate, so there would be no key to fetch.
    if (!host->usesHttps())
        throw CommandError(QStringLiteral("'%1' is not an HTTPS host").arg(host->alias));

    // Read before the probe, so that a malformed fingerprint is reported without contacting the
    // host.
    const std::optional<QString> given = givenPin(parser);

    const CertificateProbe::Result probe =
        CertificateProbe::fetch(host->host, false, {}, storedProxy());
    // An empty pin is the sign that no key was obtained; the failure text then says why, and the
    // stored pin is left alone.
    if (probe.pin.isEmpty()) {
        console.printError(QStringLiteral("cfgvault: %1: %2\n").arg(host->alias, probe.failure),
                           Console::Priority::Error);
        return ExitHostFailed;
    }
    // Both are printed before any decision, so that the user has them in view when the question
    // comes.
    console.printLine(QStringLiteral("pinned:  ") + shown(host->pin));
    console.printLine(QStringLiteral("current: ") + shown(probe.pin));
    // With equal keys there is nothing to write and nothing to ask. A host with no pin yet never
    // ends here, because the fetched pin is not empty at this point.
    if (probe.pin == host->pin) {
        console.printLine(QStringLiteral("The current key is the pinned one."));
        return ExitDone;
    }
    // Refusal has two meanings: a key that does not match the given fingerprint is a failure,
    // while a "no" at the prompt is the user's choice and ends as done.
    if (!agreed(parser, given, host->alias, probe.pin, console))
        return given ? ExitHostFailed : ExitDone;
    // The question may have stood open for a while. The address that was probed goes along with
    // the new pin, and a false result is reported as a host that changed in the meantime.
    if (!HostRepository::savePin(host->alias, host->host, probe.pin))
        throw CommandError(
            QStringLiteral("'%1' changed meanwhile; nothing was pinned").arg(host->alias));
    console.printLine(QStringLiteral("Pinned."));
    return ExitDone;
}

} // namespace cfgvault
