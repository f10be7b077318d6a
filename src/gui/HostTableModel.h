#pragma once

#include "model/Host.h"

#include <QAbstractTableModel>
#include <QList>

namespace cfgvault {

// The hosts as the host grid shows them: Alias, Host and Status. It holds at
// least one row; rows without a host are blank (the grid of an empty store).
// A load with no hosts leaves the rows as they are, as the window's loader has
// always done; a load with hosts replaces them all.
class HostTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HostTableModel(QObject* parent = nullptr);

    // The loaded hosts replace the rows; no hosts leave them as they are.
    void load(const QList<Host>& hosts);
    // Row `row` becomes blank (what Delete and an import leave behind).
    void blankRow(int row);
    void blankAllRows();

    // The host of a row; a blank Host for a blank row or a row out of range.
    Host host(int row) const;
    // The row of the host with exactly this Alias, or -1.
    int rowOf(const QString& alias) const;
    const QList<Host>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Host> m_rows{Host{}};
};

} // namespace cfgvault
