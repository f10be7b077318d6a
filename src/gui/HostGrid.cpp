/*
 * Shows the hosts as a read-only table in which one whole row is selected. Commands act on the
 * current row, so setHosts() makes row 0 current and selectionCommand() keeps clicks from
 * deselecting it. Enter and double clicks are passed on as signals without a row; receivers can
 * ask currentHostRow().
 */
#include "gui/HostGrid.h"

#include "gui/HostTableModel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace cfgvault {

HostGrid::HostGrid(QWidget* parent) : QTableView(parent) {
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
    horizontalHeader()->setStretchLastSection(false);
}

HostTableModel* HostGrid::hosts() const {
    // The cast is unchecked, so models must be set through setHosts() only; before that the result
    // is null.
    return static_cast<HostTableModel*>(model());
}

void HostGrid::setHosts(HostTableModel* model) {
    setModel(model);
    // A reload resets the model: the row made current again is the caller's.
    selectHostRow(0);
}

int HostGrid::currentHostRow() const {
    // An invalid index has row -1, which becomes 0.
    return std::max(0, currentIndex().row());
}

void HostGrid::selectHostRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    // Keeps the current column when the row changes; without a current cell the -1 becomes column
    // 0.
    const int column = std::max(0, currentIndex().column());
    setCurrentIndex(model()->index(row, column));
}

void HostGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPressed();
    QTableView::keyPressEvent(event);
}

void HostGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // This signal hides the base class's doubleClicked(const QModelIndex&), which is emitted only
    // for a valid index.
    emit doubleClicked();
}

QItemSelectionModel::SelectionFlags HostGrid::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    // Ctrl+click on the selected row would yield Deselect; it is turned into selecting that row
    // again.
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

} // namespace cfgvault
