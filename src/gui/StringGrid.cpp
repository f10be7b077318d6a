#include "gui/StringGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace cfgvault {

StringGrid::StringGrid(int columns, QWidget* parent) : QTableWidget(1, columns, parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCurrentCell(0, 0);
}

QString StringGrid::Cells(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, column);
    return cell ? cell->text() : QString();
}

void StringGrid::setCells(int column, int row, const QString& text) {
    if (row == 0) {
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (row - 1 >= rowCount())
        QTableWidget::setRowCount(row);
    if (QTableWidgetItem* cell = item(row - 1, column))
        cell->setText(text);
    else
        setItem(row - 1, column, new QTableWidgetItem(text));
}

void StringGrid::setRowCount(int rowsWithHeader) {
    QTableWidget::setRowCount(std::max(1, rowsWithHeader - 1));
}

int StringGrid::Row() const {
    return std::max(0, currentRow()) + 1;
}

void StringGrid::setRow(int row) {
    if (row >= 1 && row - 1 < rowCount())
        setCurrentCell(row - 1, std::max(0, currentColumn()));
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit keyPressed(QChar('\r'));
    else if (!text.isEmpty())
        emit keyPressed(text.at(0));
    QTableWidget::keyPressEvent(event);
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command =
        QTableWidget::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

} // namespace cfgvault
