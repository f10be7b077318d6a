/*
 * Prints the top of the activity log as tab-separated lines. run() settles the number of entries
 * first, then finds the log through the store folder of the current settings, and lets
 * LogTableModel split the file into cells. A bad number or a missing store folder ends the command
 * with a CommandError, while a missing or empty log is a normal, silent success.
 */
#include "cli/LogCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "cli/StoreRunSettings.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "store/WholeNumber.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>

namespace cfgvault {

namespace {
const QString LinesOption = QStringLiteral("n");
} // namespace

QString LogCommand::summary() const {
    return QStringLiteral("Show the newest entries of the activity log.");
}

QString LogCommand::description() const {
    return QStringLiteral(
               "Prints the newest entries of <store folder>/cfgvault.log, newest first, one\n"
               "per line: date, time and message, tab-separated, as the Log page shows\n"
               "them. A run's entries come below its separator line. Shows %1 entries\n"
               "unless -n says otherwise.")
        .arg(DefaultEntries);
}

QList<QCommandLineOption> LogCommand::options() const {
    return {QCommandLineOption(LinesOption, QStringLiteral("Show the newest <N> entries."),
                               QStringLiteral("N"))};
}

int LogCommand::run(const QCommandLineParser& parser, Console& console) const {
    qint64 count = DefaultEntries;
    if (parser.isSet(LinesOption)) {
        const std::optional<qint64> n = parseWholeNumber(parser.value(LinesOption));
        // Text that is no whole number and a negative number are both refused. Zero passes and
        // prints no entries.
        if (!n || *n < 0)
            throw CommandError(QStringLiteral("-n takes a number of entries, not '%1'")
                                   .arg(parser.value(LinesOption)));
        count = *n;
    }
    const QString storePath = StoreRunSettings::read().storePath();
    if (!QFileInfo(storePath).isDir())
        throw CommandError(QStringLiteral("the store folder '%1' does not exist").arg(storePath));
    const QString path = logFilePath(storePath);
    // No log yet, or an empty one: no entries (and no file made for them).
    if (QFileInfo(path).size() == 0)
        return 0;
    LogTableModel table;
    table.reload(path);
    // The comparison is made in 64 bits and narrowed afterwards, so a huge -n cannot overflow the
    // int: with 12 rows in the table, -n 5000000000 gives 12.
    const int rows = int(std::min<qint64>(count, table.rowCount()));
    QString text;
    // Rows count from 1 and columns from 0, so the last row wanted is included in the loop: -n 3
    // prints rows 1, 2 and 3.
    for (int row = 1; row <= rows; ++row) {
        text += table.cell(0, row) + QLatin1Char('\t') + table.cell(1, row) + QLatin1Char('\t') +
                table.cell(2, row) + QLatin1Char('\n');
    }
    console.print(text);
    return 0;
}

} // namespace cfgvault
