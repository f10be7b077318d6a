/*
 * Turns the stored hosts into text for the hosts command, either a padded table or a JSON array.
 * run() loads the list once and hands it to table() or json(), which are static and work only on
 * the hosts they are given. Both take a kind's name from DeviceKinds and add the details of a
 * replaced key only for hosts that have one. The fields are picked one by one, so a new field of
 * Host stays out of the output until it is added here.
 */
#include "cli/HostsCommand.h"

#include "cli/Console.h"
#include "cli/TextTable.h"
#include "device/DeviceKinds.h"
#include "model/HostRepository.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace cfgvault {

namespace {
const QString JsonOption = QStringLiteral("json");

// Asks for HTTPS first, so a pin stored for a host that uses plain HTTP still shows as "-", not as
// "yes".
QString pinnedText(const Host& host) {
    if (!host.usesHttps())
        return QStringLiteral("-");
    return host.isPinned() ? QStringLiteral("yes") : QStringLiteral("no");
}
} // namespace

QString HostsCommand::summary() const {
    return QStringLiteral("List the hosts and their switches, never a credential.");
}

QString HostsCommand::description() const {
    const QString text = QStringLiteral(
        "Lists the stored hosts in the window's order: Alias, Host, Status, Https,\n"
        "Reboot, for an HTTPS host whether its key is pinned (\"yes\" or \"no\"; \"-\"\n"
        "for HTTP), and Kind (%1). User names and\n"
        "passwords are never shown. Below the table, one line for each host whose\n"
        "pinned key a run replaced on its own, since a certificate authority the\n"
        "system trusts vouched for the new one: when (UTC) and why.");
    // The kind names come from DeviceKinds, while the column names above are plain prose and must
    // be changed by hand together with table().
    return text.arg(DeviceKinds::sentenceList(DeviceKinds::names()));
}

QList<QCommandLineOption> HostsCommand::options() const {
    return {QCommandLineOption(
        JsonOption,
        QStringLiteral(
            "Print a JSON array of {alias, host, status, https, reboot, pinned, kind}, "
            "with keyReplaced and keyReplacedWhy for a host whose key a run replaced."))};
}

int HostsCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QList<Host> hosts = HostRepository::load();
    // An empty host list is no error: the table is then its heading row alone, the JSON an empty
    // array, and the exit status stays 0.
    console.print(parser.isSet(JsonOption) ? json(hosts) : table(hosts));
    return 0;
}

QString HostsCommand::table(const QList<Host>& hosts) {
    QList<QStringList> rows{{QStringLiteral("Alias"), QStringLiteral("Host"),
                             QStringLiteral("Status"), QStringLiteral("Https"),
                             QStringLiteral("Reboot"), QStringLiteral("Pinned"),
                             QStringLiteral("Kind")}};
    for (const Host& host : hosts) {
        rows += QStringList{host.alias,
                            host.host,
                            host.status,
                            host.https,
                            host.reboot,
                            pinnedText(host),
                            DeviceKinds::of(host.kind).name};
    }
    // The heading is the first row, so it is aligned together with the values. The replacement
    // lines are added only after this call, so that a long reason does not widen a column.
    QString text = alignedColumns(rows);
    for (const Host& host : hosts) {
        if (!host.pinReplaced.isEmpty())
            text += replacementLine(host) + QLatin1Char('\n');
    }
    return text;
}

QString HostsCommand::replacementLine(const Host& host) {
    return host.alias + QStringLiteral(": key replaced ") + host.pinReplaced +
           QStringLiteral(" (") + host.pinReplacedWhy + QLatin1Char(')');
}

QString HostsCommand::json(const QList<Host>& hosts) {
    QJsonArray array;
    for (const Host& host : hosts) {
        // QJsonObject keeps its keys sorted, so the output runs alias, host, https, kind and so
        // on, whatever the order here. "pinned" is false both for an HTTP host and for an HTTPS
        // host without a pin; the table tells these apart with "-" and "no".
        QJsonObject object{{QStringLiteral("alias"), host.alias},
                           {QStringLiteral("host"), host.host},
                           {QStringLiteral("status"), host.status},
                           {QStringLiteral("https"), host.https == QLatin1String("1")},
                           {QStringLiteral("reboot"), host.reboot == QLatin1String("1")},
                           {QStringLiteral("pinned"), host.usesHttps() && host.isPinned()},
                           {QStringLiteral("kind"), DeviceKinds::of(host.kind).name}};
        // Both keys are left out, not set to empty, when no key was replaced, so a script has to
        // test whether they are present.
        if (!host.pinReplaced.isEmpty()) {
            object.insert(QStringLiteral("keyReplaced"), host.pinReplaced);
            object.insert(QStringLiteral("keyReplacedWhy"), host.pinReplacedWhy);
        }
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
