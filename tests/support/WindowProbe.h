#pragma once

#include "gui/HostEditorDialog.h"
#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "log/LogTableModel.h"
#include "model/Settings.h"
#include "runs/RunController.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <array>

// The host grid as tests read it: row 0 is the header, hosts from row 1;
// columns Alias, Host, Status, User, Password, Https, Reboot.
namespace cfgvault::test {

// A control of the window by its object name, as automation finds it; nullptr
// when the window has none of that name and type.
template <typename T> T* control(const QObject& window, const QString& name) {
    return window.findChild<T*>(name);
}

// A control of the window's host editor by its object name: the editor has
// buttons named as the window's own (BackUp, Reboot, Close).
template <typename T> T* editorControl(const QObject& window, const QString& name) {
    return control<T>(*control<QObject>(window, QStringLiteral("hostEditor")), name);
}

// A schedule's weekday boxes, Monday to Sunday: "backup" or "reboot".
inline std::array<QCheckBox*, 7> dayChecks(const QObject& window, const QString& run) {
    std::array<QCheckBox*, 7> days{};
    for (size_t d = 0; d < days.size(); ++d)
        days[d] = control<QCheckBox>(window, run + SettingNames::Days[d] + QStringLiteral("Check"));
    return days;
}

inline QString gridCell(const MainWindow& window, int column, int row) {
    if (row == 0)
        return control<HostTableModel>(window, "hostTable")
            ->headerData(column, Qt::Horizontal, Qt::DisplayRole)
            .toString();
    const Host host = control<HostTableModel>(window, "hostTable")->host(row - 1);
    const QString cells[] = {host.alias,    host.host,  host.status, host.user,
                             host.password, host.https, host.reboot};
    return cells[column];
}

// The rows, the header row included.
inline int gridRowCount(const MainWindow& window) {
    return control<HostTableModel>(window, "hostTable")->rowCount() + 1;
}

// The current row, from 1.
inline int gridRow(const MainWindow& window) {
    return control<HostGrid>(window, "hostGrid")->currentHostRow() + 1;
}

inline void selectGridRow(MainWindow& window, int row) {
    control<HostGrid>(window, "hostGrid")->selectHostRow(row - 1);
}

// Waits for the run in progress to end, its last events shown.
inline bool waitForRun(const MainWindow& window, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return !window.runInProgress(); }, timeoutMs);
}

} // namespace cfgvault::test
