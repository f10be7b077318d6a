/*
 * Lists the kept versions of one host, as an aligned table or as JSON. The run method checks the
 * arguments and hands the alias to read, which finds the store folder, looks the host up and opens
 * the history if there is one. The result carries the versions together with the repository they
 * were read from, but only the list goes on to table or json. Those two just build text in the
 * order they are given, so nothing is printed until every check has passed.
 */
#include "cli/HistoryCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "cli/TextTable.h"
#include "history/HistoryRepository.h"
#include "model/HostRepository.h"
#include "model/SettingsRepository.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace cfgvault {

namespace {

const QString JsonOption = QStringLiteral("json");

// Lines a version changed, or null for a version too large to count them.
QJsonValue linesOrNull(int lines) {
    // A negative count marks lines that were not counted: -1 becomes null, while 0 stays the
    // number 0, so a script can tell "none" from "unknown".
    return lines < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(lines);
}

} // namespace

QString HistoryCommand::summary() const {
    return QStringLiteral("List the kept versions of a host's configuration.");
}

QString HistoryCommand::description() const {
    // The %1 is filled from ShortIdDigits, the same constant table cuts the ids with, so the help
    // and the printed ids agree on the length.
    return QStringLiteral(
               "Lists the versions of the host ALIAS's configuration kept in the history\n"
               "<store folder>/.history, newest first: the version's id (its first %1\n"
               "hexadecimal digits, as \"cfgvault diff\" takes it), the date and time of the\n"
               "run that kept it, its size in bytes, and how many lines it changed against\n"
               "the version before, or \"first\" for the first one. A host without versions\n"
               "lists none.\n"
               "\n"
               "A host removed from the store keeps its history: its alias is still taken.\n"
               "An alias that names neither a stored host nor a kept history is a usage\n"
               "error (exit status 2).")
        .arg(ShortIdDigits);
}

QList<QCommandLineOption> HistoryCommand::options() const {
    return {QCommandLineOption(
        JsonOption, QStringLiteral("Print a JSON array of {id, date, size, added, removed, "
                                   "first}: the whole id, the date in ISO 8601 with the run's "
                                   "offset from UTC."))};
}

QList<CommandArgument> HistoryCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"),
                            QStringLiteral("The host whose versions to list."),
                            QStringLiteral("ALIAS")}};
}

int HistoryCommand::run(const QCommandLineParser& parser, Console& console) const {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw CommandError(QStringLiteral("history takes one ALIAS"));
    // A stored host without versions comes back with an empty list, not an error: the table is
    // then an empty string and the JSON an empty array.
    const HostHistory history = read(positional.first());
    console.print(parser.isSet(JsonOption) ? json(history.versions) : table(history.versions));
    return ExitDone;
}

HistoryCommand::HostHistory HistoryCommand::read(const QString& alias) {
    const QString storePath = SettingsRepository::load().storePath;
    if (!QFileInfo(storePath).isDir())
        throw CommandError(QStringLiteral("the store folder '%1' does not exist").arg(storePath));
    // An unknown alias is no error yet: the host may have been removed while its versions are
    // still kept, which only the history can tell.
    const std::optional<Host> stored = HostRepository::find(alias);
    HostHistory history;
    // The history keeps the alias as the store spelled it when the run kept it.
    history.alias = stored ? stored->alias : alias;
    // Reading never creates the history: a store without one has no versions.
    if (HistoryRepository::existsIn(storePath)) {
        // Without an existing history the pointer stays null, so a caller of read must check it
        // before use.
        history.repository = std::make_unique<HistoryRepository>(storePath);
        history.versions = history.repository->versions(history.alias);
    }
    // Either one is enough: a stored host with no versions passes, and so does a removed host with
    // some. Only an alias with neither is refused.
    if (!stored && history.versions.isEmpty())
        throw CommandError(
            QStringLiteral("no host is named '%1' and no versions of it are kept").arg(alias));
    return history;
}

QString HistoryCommand::table(const QList<HistoryVersion>& versions) {
    // Without this, a host with no versions would print a header row alone.
    if (versions.isEmpty())
        return QString();
    QList<QStringList> rows{{QStringLiteral("Version"), QStringLiteral("Date"),
                             QStringLiteral("Size"), QStringLiteral("Change")}};
    for (const HistoryVersion& version : versions) {
        // The id is shortened and the time loses its offset here, for reading; json keeps the
        // whole id.
        rows += QStringList{version.commitId.left(ShortIdDigits),
                            version.runTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QString::number(version.size), version.changeText()};
    }
    return alignedColumns(rows);
}

QString HistoryCommand::json(const QList<HistoryVersion>& versions) {
    QJsonArray array;
    for (const HistoryVersion& version : versions) {
        array.append(QJsonObject{{QStringLiteral("id"), version.commitId},
                                 {QStringLiteral("date"), version.runTime.toString(Qt::ISODate)},
                                 {QStringLiteral("size"), version.size},
                                 {QStringLiteral("added"), linesOrNull(version.addedLines)},
                                 {QStringLiteral("removed"), linesOrNull(version.removedLines)},
                                 {QStringLiteral("first"), version.first}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace cfgvault
