/*
 * Lines up fields in two passes: the first finds each column's widest field, the second pads to
 * it.
 */
#include "cli/TextTable.h"

#include <algorithm>

namespace cfgvault {

QString alignedColumns(const QList<QStringList>& rows) {
    QList<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Rows may differ in length; a column seen for the first time starts at width 0.
        widths.resize(std::max(widths.size(), row.size()));
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        // With a widest field of 5, fields are padded to 7.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace cfgvault
