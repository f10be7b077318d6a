/*
 * Serves a list of versions as a flat, read-only table, one row each in the order given. The list
 * is only ever replaced whole, by setVersions(); views then ask data() for the texts they need.
 */
#include "gui/HistoryVersionModel.h"

#include "platform/LocalTimeFormat.h"

#include <QLocale>

namespace cfgvault {

HistoryVersionModel::HistoryVersionModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryVersionModel::setVersions(const QList<HistoryVersion>& versions) {
    // The reset makes views drop their indexes and selection, which belong to the old rows.
    beginResetModel();
    m_versions = versions;
    endResetModel();
}

QString HistoryVersionModel::dateText(const HistoryVersion& version) {
    return LocalTimeFormat::text(version.runTime, "%x %X");
}

int HistoryVersionModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children; a tree view asks for this too.
    return parent.isValid() ? 0 : int(m_versions.size());
}

int HistoryVersionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryVersionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_versions.size())
        return {};
    const HistoryVersion& version = m_versions.at(index.row());
    // Sizes line up at the right so that their digits compare; this must precede the role check
    // below, which turns other roles away.
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case DateColumn:
        return dateText(version);
    case SizeColumn:
        // Digits are grouped by the locale: 12345 reads "12,345 bytes" in English.
        return QLocale().toString(version.size) + QStringLiteral(" bytes");
    case ChangeColumn:
        return version.changeText();
    default:
        return {};
    }
}

QVariant HistoryVersionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return QStringLiteral("Date");
    case SizeColumn:
        return QStringLiteral("Size");
    case ChangeColumn:
        return QStringLiteral("Change");
    default:
        return {};
    }
}

} // namespace cfgvault
