#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cfgvault {

// Rows of text in columns lined up with two blanks between them, one line per
// row; the last column is not padded.
QString alignedColumns(const QList<QStringList>& rows);

} // namespace cfgvault
