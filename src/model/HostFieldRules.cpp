/*
 * Checks what a host's fields may hold and words each refusal for the user, without touching the
 * store. hostProblem takes a complete host through the rules and hands back the first failure,
 * while checkHostField applies the rule of a single field. A failed check carries its message as
 * the reason of a Result, and hostProblem passes that reason on unchanged. newHost gives the
 * starting values, on which these checks still find fields to fill.
 */
#include "model/HostFieldRules.h"

#include "store/StoreText.h"

#include <QList>

namespace cfgvault {

namespace {

// The activity log's file in the store folder, which host folders share.
const QLatin1StringView LogFileName("cfgvault.log");

// The category is Unicode's Cc: tab, line feed, DEL and U+0080 to U+009F are found, while
// invisible format characters such as the zero-width space pass. An empty text passes too.
bool hasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Compared as the store compares names, so that "CfgVault.LOG" is refused too: a
// store folder on a file system that ignores case would meet the log file.
bool isLogFileName(const QString& alias) {
    return foldName(alias) == foldName(LogFileName);
}

} // namespace

Result<void> checkControlCharacters(const QString& fieldLabel, const QString& text) {
    if (hasControlCharacter(text))
        return Failure{
            QStringLiteral("The field \"%1\" must not hold control characters.").arg(fieldLabel)};
    return {};
}

Result<void> checkAlias(const QString& alias) {
    if (alias.isEmpty())
        return Failure{QStringLiteral("The Alias must not be empty.")};
    if (alias.contains(QLatin1Char('/')) || alias.contains(QLatin1Char('\\')))
        return Failure{
            QStringLiteral("The Alias \"%1\" must not hold \"/\" or \"\\\": it names a folder.")
                .arg(alias)};
    // The test for a leading "." further down would refuse these two as well; asked first, they
    // get the message that fits them.
    if (alias == QLatin1String(".") || alias == QLatin1String(".."))
        return Failure{QStringLiteral("The Alias \"%1\" cannot name a folder.").arg(alias)};
    if (hasControlCharacter(alias))
        return Failure{QStringLiteral("The Alias must not hold control characters.")};
    // The store folder keeps its own entries beside the host folders: the history
    // in ".history" (hidden names are cfgvault's) and the log file.
    if (alias.startsWith(QLatin1Char('.')) || isLogFileName(alias))
        return Failure{
            QStringLiteral("The Alias \"%1\" names an entry of the store folder; it must not "
                           "begin with \".\" or be \"%2\".")
                .arg(alias, LogFileName)};
    return {};
}

Result<void> checkAddress(const QString& address) {
    if (Result<void> checked = checkControlCharacters(hostFieldLabel(HostField::Host), address);
        !checked)
        return checked;
    // An "@" is refused wherever it stands, even as the first or last character.
    if (address.contains(QLatin1Char('@')))
        return Failure{
            QStringLiteral("The field \"%1\" must not hold \"@\": it takes an address or a DNS "
                           "name, with \":\" and a port if needed; credentials go into the "
                           "fields \"%2\" and \"%3\".")
                .arg(hostFieldLabel(HostField::Host), hostFieldLabel(HostField::User),
                     hostFieldLabel(HostField::Password))};
    return {};
}

QString shownAddress(const QString& address) {
    // The last "@" counts, since a password may hold one itself: "user:p@ss@fw:8080" is shown as
    // "fw:8080". Cutting at the first would show "ss@fw:8080".
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? address : address.mid(at + 1);
}

QString hostFieldLabel(HostField field) {
    switch (field) {
    case HostField::Host:
        return QStringLiteral("IP Address / DNS Name");
    case HostField::User:
        return QStringLiteral("User Name");
    // Leaves the switch for the return below it, so the function also ends in a return for a value
    // outside the enum.
    case HostField::Password:
        break;
    }
    return QStringLiteral("Password");
}

Result<void> checkHostField(HostField field, const QString& text) {
    if (field == HostField::Host)
        return checkAddress(text);
    return checkControlCharacters(hostFieldLabel(field), text);
}

std::optional<HostProblem> hostProblem(const Host& host) {
    // The order here is the order in which empty fields are reported.
    QList<std::pair<QString, QString>> fields = {
        {hostFieldLabel(HostField::Host), host.host},
        {QStringLiteral("Device Name / Alias"), host.alias},
        {hostFieldLabel(HostField::User), host.user},
    };
    // A password command gives the password at each attempt; none is kept.
    if (host.passwordCommand.isEmpty())
        fields.append({hostFieldLabel(HostField::Password), host.password});
    else
        fields.append({QStringLiteral("Password Command"), host.passwordCommand});
    for (const auto& [label, text] : fields) {
        if (text.isEmpty())
            return HostProblem{
                .emptyField = true,
                .text = QStringLiteral("The field \"%1\" must not be empty.").arg(label)};
    }
    // A pass of its own, so an empty field anywhere is reported before a control character: with a
    // tab in the address and no Alias, the Alias is named.
    for (const auto& [label, text] : fields) {
        if (const Result<void> checked = checkControlCharacters(label, text); !checked)
            return HostProblem{.emptyField = false, .text = checked.reason()};
    }
    if (const Result<void> checked = checkAlias(host.alias); !checked)
        return HostProblem{.emptyField = false, .text = checked.reason()};
    // Control characters are ruled out by now, so only an "@" can still fail here.
    if (const Result<void> checked = checkAddress(host.host); !checked)
        return HostProblem{.emptyField = false, .text = checked.reason()};
    return std::nullopt;
}

Host newHost(const QString& alias) {
    Host host;
    host.alias = alias;
    host.status = QStringLiteral("ON");
    host.https = QStringLiteral("0");
    host.reboot = QStringLiteral("1");
    return host;
}

} // namespace cfgvault
