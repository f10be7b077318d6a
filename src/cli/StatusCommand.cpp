/*
 * Reports how recent each stored host's last good backup is and turns the answer into an exit
 * status. run() settles the age limit and the current moment, joins each host with the result
 * recorded under its alias, and keeps the verdict in HostStatus::good. table() and json() only
 * format that list, so what they print rests on the same verdict as the exit status.
 */
#include "cli/StatusCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "cli/HistoryCommand.h"
#include "cli/TextTable.h"
#include "model/HostRepository.h"
#include "model/HostResults.h"
#include "store/WholeNumber.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace cfgvault {

namespace {

const QString JsonOption = QStringLiteral("json");
const QString MaxAgeOption = QStringLiteral("max-age");

// The age limit in hours, from 1 to 10 * 366 * 24 = 87840. The upper bound also keeps hours * 3600
// in run() at 316224000 or less, far from overflowing.
qint64 maxAgeHours(const QCommandLineParser& parser) {
    // The default stands in only for an option that was not given; one given with an unusable text
    // is an error.
    if (!parser.isSet(MaxAgeOption))
        return StatusCommand::DefaultMaxAgeHours;
    const QString text = parser.value(MaxAgeOption);
    const std::optional<qint64> hours = parseWholeNumber(text);
    // The empty optional is tested first, because *hours may not be read from it. The bounds
    // themselves are accepted: 1 and 87840 pass, 0 and 87841 do not.
    if (!hours || *hours < 1 || *hours > StatusCommand::LongestMaxAgeHours)
        throw CommandError(
            QStringLiteral("--max-age takes a number of hours from 1 to %1, not '%2'")
                .arg(StatusCommand::LongestMaxAgeHours)
                .arg(text));
    return *hours;
}

// Local time, as the history and the log show their times.
QString shownTime(const QDateTime& time, const QString& none) {
    // An invalid time means that there is none, and the caller chooses the word for it: table()
    // passes "never" for backups and "-" for a change.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : none;
}

QString resultText(const HostResult& result) {
    // Tested before succeeded, which alone cannot tell a host without a backup from one whose
    // backup failed.
    if (!result.attempted())
        return QStringLiteral("-");
    return result.succeeded ? QStringLiteral("ok") : QStringLiteral("failed");
}

QJsonValue timeOrNull(const QDateTime& time) {
    // UTC keeps the value independent of the machine's time zone: 14:00 at UTC+2 goes out as
    // 12:00:00Z.
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate))
                          : QJsonValue(QJsonValue::Null);
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A field of a line stays on its line.
QString oneLine(QString text) {
    // Each character is replaced by one blank, so a CR LF pair leaves two. A failure reason of
    // several lines would otherwise spill into lines that read like entries of their own.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString StatusCommand::summary() const {
    return QStringLiteral("Show each host's last backup; fail when one is missing or too old.");
}

QString StatusCommand::description() const {
    // The number of digits comes from the constant that table() cuts the version with, so the help
    // and the output agree.
    return QStringLiteral(
               "Lists every stored host with its last backup: when it ended (local time),\n"
               "\"ok\" or \"failed\", when the last good one ended, when the history last saw\n"
               "the host's configuration change, and the history's newest version of it (its\n"
               "first %1 hexadecimal digits, as \"cfgvault diff\" takes it). Below the table,\n"
               "a line for each host whose last backup failed, with the reason, and one for\n"
               "each host that fails the check.\n"
               "\n"
               "The exit status is 0 when every host whose Status is not OFF had a good\n"
               "backup within the last --max-age hours, and 1 otherwise; a host never backed\n"
               "up has none. Hosts that are OFF are listed but not checked. A monitoring\n"
               "system can run it as a check as it is.\n"
               "\n"
               "Every backup is recorded in the store as its host is done, from the window\n"
               "and from the commands alike, whether logging is on or off. A version and\n"
               "a change are known while the history keeps versions.")
        .arg(HistoryCommand::ShortIdDigits);
}

QList<QCommandLineOption> StatusCommand::options() const {
    // The keys listed in this help text are those json() writes; a key added or renamed there has
    // to change here too.
    return {QCommandLineOption(
                JsonOption,
                QStringLiteral("Print a JSON array of {alias, host, status, enabled, lastBackup, "
                               "result, reason, lastGood, lastChange, version, good}.")),
            QCommandLineOption(MaxAgeOption,
                               QStringLiteral("The age in hours a good backup may have (default "
                                              "%1).")
                                   .arg(DefaultMaxAgeHours),
                               QStringLiteral("hours"))};
}

int StatusCommand::run(const QCommandLineParser& parser, Console& console) const {
    // Read before the store, so that a bad --max-age throws before anything is loaded or printed.
    const qint64 hours = maxAgeHours(parser);
    // Taken once, so that every host is measured against the same moment however long the loop
    // takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<HostStatus> hosts;
    for (const Host& host : HostRepository::load()) {
        const HostResult result = HostResults::read(host.alias);
        // The limit is handed over in seconds: the default of 24 hours becomes 86400.
        hosts += HostStatus{host, result, result.goodWithin(now, hours * 3600)};
    }
    console.print(parser.isSet(JsonOption) ? json(hosts) : table(hosts, hours));
    // A host that is OFF passes whatever its result. std::all_of is true for an empty list, so a
    // store without hosts ends with ExitDone.
    const bool allGood = std::all_of(hosts.cbegin(), hosts.cend(), [](const HostStatus& status) {
        return status.good || !status.isChecked();
    });
    return allGood ? ExitDone : ExitHostFailed;
}

QString StatusCommand::table(const QList<HostStatus>& hosts, qint64 maxAgeHours) {
    // The titles are a row like the others, so they count towards the column widths. Their order
    // must match that of the fields added below.
    QList<QStringList> rows{{QStringLiteral("Alias"), QStringLiteral("Status"),
                             QStringLiteral("Last backup"), QStringLiteral("Result"),
                             QStringLiteral("Last good"), QStringLiteral("Last change"),
                             QStringLiteral("Version")}};
    const QString never = QStringLiteral("never");
    const QString none = QStringLiteral("-");
    for (const HostStatus& status : hosts) {
        const HostResult& result = status.result;
        rows += QStringList{
            status.host.alias,
            status.host.status,
            shownTime(result.lastAttempt, never),
            resultText(result),
            shownTime(result.lastSuccess, never),
            shownTime(result.lastChange, none),
            result.version.isEmpty() ? none : result.version.left(HistoryCommand::ShortIdDigits)};
    }
    QString text = alignedColumns(rows);
    // Two loops keep all failure reasons ahead of all age lines. A host can be in both or in one:
    // if its backup failed an hour ago but one succeeded 10 hours ago, a limit of 24 hours gives
    // it the failure line alone. The failure line also appears for a host that is OFF.
    for (const HostStatus& status : hosts) {
        if (status.result.attempted() && !status.result.succeeded)
            text += status.host.alias + QStringLiteral(": failed: ") +
                    oneLine(status.result.failure) + QLatin1Char('\n');
    }
    for (const HostStatus& status : hosts) {
        // A checked host that was never backed up shows up here, though the loop above passed over
        // it for want of an attempt.
        if (status.isChecked() && !status.good)
            text += status.host.alias +
                    QStringLiteral(": no good backup in the last %1 hours\n").arg(maxAgeHours);
    }
    return text;
}

QString StatusCommand::json(const QList<HostStatus>& hosts) {
    QJsonArray array;
    for (const HostStatus& status : hosts) {
        const HostResult& result = status.result;
        // The version is given in full, where table() shortens it. "good" is set for OFF hosts
        // too, so a reader must combine it with "enabled" to arrive at the exit status.
        array.append(QJsonObject{
            {QStringLiteral("alias"), status.host.alias},
            {QStringLiteral("host"), status.host.host},
            {QStringLiteral("status"), status.host.status},
            {QStringLiteral("enabled"), status.isChecked()},
            {QStringLiteral("lastBackup"), timeOrNull(result.lastAttempt)},
            {QStringLiteral("result"),
             result.attempted() ? QJsonValue(resultText(result)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("reason"), textOrNull(result.failure)},
            {QStringLiteral("lastGood"), timeOrNull(result.lastSuccess)},
            {QStringLiteral("lastChange"), timeOrNull(result.lastChange)},
            {QStringLiteral("version"), textOrNull(result.version)},
            {QStringLiteral("good"), status.good},
        });
    }
    // Indented JSON from Qt already ends with a line feed, so none is added. Without hosts the
    // text is an empty array, which still parses.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
