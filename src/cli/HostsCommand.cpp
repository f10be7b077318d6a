#include "cli/HostsCommand.h"

#include "cli/Console.h"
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
} // namespace

QString HostsCommand::summary() const {
    return QStringLiteral("List the hosts and their switches, never a credential.");
}

QString HostsCommand::description() const {
    return QStringLiteral(
        "Lists the stored hosts in the window's order: Alias, Host, Status, Https and\n"
        "Reboot. User names and passwords are never shown.");
}

QList<QCommandLineOption> HostsCommand::options() const {
    return {QCommandLineOption(
        JsonOption, QStringLiteral("Print a JSON array of {alias, host, status, https, reboot}."))};
}

int HostsCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QList<Host> hosts = HostRepository::load();
    console.print(parser.isSet(JsonOption) ? json(hosts) : table(hosts));
    return 0;
}

QString HostsCommand::table(const QList<Host>& hosts) {
    using Row = std::array<QString, 5>;
    QList<Row> rows{Row{QStringLiteral("Alias"), QStringLiteral("Host"), QStringLiteral("Status"),
                        QStringLiteral("Https"), QStringLiteral("Reboot")}};
    for (const Host& host : hosts)
        rows += Row{host.alias, host.host, host.status, host.https, host.reboot};
    std::array<qsizetype, 5> widths{};
    for (const Row& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    QString text;
    for (const Row& row : rows) {
        QString line;
        for (size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString HostsCommand::json(const QList<Host>& hosts) {
    QJsonArray array;
    for (const Host& host : hosts) {
        array.append(QJsonObject{{QStringLiteral("alias"), host.alias},
                                 {QStringLiteral("host"), host.host},
                                 {QStringLiteral("status"), host.status},
                                 {QStringLiteral("https"), host.https == QLatin1String("1")},
                                 {QStringLiteral("reboot"), host.reboot == QLatin1String("1")}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
