// "Save settings" and "Load settings": the whole set-up to and from a settings file.
#include "gui/Dialogs.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "gui/OpenSaveDialog.h"
#include "settingsfile/SettingsFile.h"
#include "store/StoreDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace cfgvault {

namespace {
const QString kSettingsFilter = QStringLiteral("cfgvault Settings Files|*.cvx");
const QString kSettingsExtension = QStringLiteral("cvx");
} // namespace

void MainWindow::exportSettings() {
    QString fileName = QStringLiteral("cfgvaultsettings.cvx");
    if (!RunFileDialog(this, kSettingsExtension, kSettingsFilter, false, fileName,
                       QStringLiteral("Save sattings to")))
        return;
    try {
        StoreDatabase db;
        ExportSettingsFile(db, fileName);
    } catch (const SettingsFileError& e) {
        Dialogs::error(this, QString::fromUtf8(e.what()));
    }
}

void MainWindow::importSettings() {
    QString fileName;
    if (!RunFileDialog(this, kSettingsExtension, kSettingsFilter, true, fileName,
                       QStringLiteral("Load sattings from")))
        return;
    // The whole file is read and checked, then stored in one transaction, before
    // the window changes: a file that cannot be read or stored leaves the store
    // and the window as they are.
    ParsedSettings settings;
    try {
        settings = ReadSettingsFile(fileName);
    } catch (const SettingsFileError& e) {
        Dialogs::error(this, QString::fromUtf8(e.what()));
        return;
    }
    {
        StoreDatabase db;
        ImportSettings(db, settings); // weekdays cleared, hosts replaced, settings written
    }
    clearScheduleFields();
    hostTable->blankAllRows();
    reloadFromStore();
}

// Empties the schedule fields and unticks the weekday boxes of the window only:
// the store already holds what the import made of them, and the reload that
// follows shows it.
void MainWindow::clearScheduleFields() {
    for (QComboBox* box : {backupDaysCombo, backupHourCombo, backupMinuteCombo, rebootDaysCombo,
                           rebootHourCombo, rebootMinuteCombo})
        box->setEditText(QString());
    for (const auto* days : {&backupDayChecks, &rebootDayChecks}) {
        for (QCheckBox* day : *days) {
            const QSignalBlocker blocker(day);
            day->setChecked(false);
        }
    }
    noteScheduleChange();
}

} // namespace cfgvault
