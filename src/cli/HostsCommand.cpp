#include "cli/HostsCommand.h"

#include "cli/Console.h"
#include "cli/TextTable.h"
#include "model/DeviceKind.h"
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
    return QStringLiteral(
        "Lists the stored hosts in the window's order: Alias, Host, Status, Https,\n"
        "Reboot, for an HTTPS host whether its key is pinned (\"yes\" or \"no\"; \"-\"\n"
        "for HTTP), and Kind (m0n0wall, pfSense or OPNsense). User names and\n"
        "passwords are never shown.");
}

QList<QCommandLineOption> HostsCommand::options() const {
    return {QCommandLineOption(
        JsonOption,
        QStringLiteral(
            "Print a JSON array of {alias, host, status, https, reboot, pinned, kind}."))};
}

int HostsCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QList<Host> hosts = HostRepository::load();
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
                            deviceKindName(deviceKindOf(host.kind))};
    }
    return alignedColumns(rows);
}

QString HostsCommand::json(const QList<Host>& hosts) {
    QJsonArray array;
    for (const Host& host : hosts) {
        array.append(
            QJsonObject{{QStringLiteral("alias"), host.alias},
                        {QStringLiteral("host"), host.host},
                        {QStringLiteral("status"), host.status},
                        {QStringLiteral("https"), host.https == QLatin1String("1")},
                        {QStringLiteral("reboot"), host.reboot == QLatin1String("1")},
                        {QStringLiteral("pinned"), host.usesHttps() && host.isPinned()},
                        {QStringLiteral("kind"), deviceKindName(deviceKindOf(host.kind))}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
