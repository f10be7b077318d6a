#pragma once

#include <QTableWidget>

namespace cfgvault {

// A grid addressed the way the program's handlers address it: row 0 is the fixed
// header row (shown as the table's header), host rows count from 1, RowCount()
// includes the header row. Whole rows are selected; cells are never edited in place.
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    StringGrid(int columns, QWidget* parent = nullptr);

    QString Cells(int column, int row) const;
    void setCells(int column, int row, const QString& text);
    int RowCount() const { return rowCount() + 1; }
    void setRowCount(int rowsWithHeader);
    // The current row (1 and up); 1 when the grid has only its blank row.
    int Row() const;
    void setRow(int row);

signals:
    // A key press carrying a character (Enter gives "\r").
    void keyPressed(QChar key);
    // A double click anywhere on the grid, below its rows too.
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The current row stays selected: a Ctrl+click never leaves the grid
    // without a highlighted row while a command acts on the current one.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

} // namespace cfgvault
