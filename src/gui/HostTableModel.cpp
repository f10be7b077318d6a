/*
 * Supplies the host grid with a flat, three-column table of hosts. The list starts with one blank
 * row and never becomes empty, because load() ignores an empty list and blanking overwrites rows
 * without removing them.
 */
#include "gui/HostTableModel.h"

namespace cfgvault {

namespace {
const char* const Headers[] = {"Device Name / Alias", "IP Address / DNS Name", "Status"};
} // namespace

HostTableModel::HostTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HostTableModel::load(const QList<Host>& hosts) {
    if (hosts.isEmpty())
        return;
    beginResetModel();
    m_rows = hosts;
    endResetModel();
}

void HostTableModel::blankRow(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    // The row stays in place, so the indexes of the other rows remain valid.
    m_rows[row] = Host{};
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void HostTableModel::blankAllRows() {
    for (int row = 0; row < m_rows.size(); ++row)
        blankRow(row);
}

Host HostTableModel::host(int row) const {
    // value() returns a default Host for an index outside the list.
    return m_rows.value(row);
}

int HostTableModel::rowOf(const QString& alias) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        // The match is exact, including case, and the first hit wins; an empty alias finds the
        // first blank row.
        if (m_rows[row].alias == alias)
            return row;
    }
    return -1;
}

int HostTableModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HostTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const Host& host = m_rows[index.row()];
    switch (index.column()) {
    case 0:
        return host.alias;
    case 1:
        return host.host;
    case 2:
        return host.status;
    default:
        return {};
    }
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bound of 2 matches the three entries of Headers and columnCount(); change them together.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 2)
        return {};
    return QString::fromLatin1(Headers[section]);
}

} // namespace cfgvault
