#pragma once

#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "runs/RunController.h"

#include <QTest>

// The host grid as tests read it: row 0 is the header, hosts from row 1;
// columns Alias, Host, Status, User, Password, Https, Reboot.
namespace cfgvault::test {

inline QString gridCell(const MainWindow& window, int column, int row) {
    if (row == 0)
        return window.hostTable->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const Host host = window.hostTable->host(row - 1);
    const QString cells[] = {host.alias,    host.host,  host.status, host.user,
                             host.password, host.https, host.reboot};
    return cells[column];
}

// The rows, the header row included.
inline int gridRowCount(const MainWindow& window) {
    return window.hostTable->rowCount() + 1;
}

// The current row, from 1.
inline int gridRow(const MainWindow& window) {
    return window.hostGrid->currentHostRow() + 1;
}

inline void selectGridRow(MainWindow& window, int row) {
    window.hostGrid->selectHostRow(row - 1);
}

// Waits for the run in progress to end, its last events shown.
inline bool waitForRun(const MainWindow& window, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return !window.runInProgress(); }, timeoutMs);
}

} // namespace cfgvault::test
