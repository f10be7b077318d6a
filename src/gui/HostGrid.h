#pragma once

#include <QTableView>

namespace cfgvault {

class HostTableModel;

// The host grid: one row selected at a time, whole rows, never edited in place.
// The current row always stays selected (a Ctrl+click cannot leave the grid
// without a highlighted row while the commands act on the current one).
class HostGrid : public QTableView {
    Q_OBJECT
public:
    explicit HostGrid(QWidget* parent = nullptr);

    HostTableModel* hosts() const;
    void setHosts(HostTableModel* model);

    // The current row (from 0); 0 while no row is current.
    int currentHostRow() const;
    // Makes a row current and selected; a row out of range changes nothing.
    void selectHostRow(int row);

signals:
    // Enter on the grid.
    void enterPressed();
    // A double click anywhere on the grid, below its rows too.
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

} // namespace cfgvault
