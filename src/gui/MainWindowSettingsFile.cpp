// "Save settings" and "Load settings": the whole set-up to and from a settings file.
#include "gui/Dialogs.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "gui/OpenSaveDialog.h"
#include "gui/SettingsPage.h"
#include "settingsfile/SettingsFile.h"
#include "store/StoreDatabase.h"

namespace cfgvault {

namespace {
const QString SettingsFilter = QStringLiteral("cfgvault Settings Files|*.cvx");
const QString SettingsExtension = QStringLiteral("cvx");
} // namespace

void MainWindow::exportSettings() {
    QString fileName = QStringLiteral("cfgvaultsettings.cvx");
    if (!runFileDialog(this, SettingsExtension, SettingsFilter, false, fileName,
                       QStringLiteral("Save sattings to")))
        return;
    try {
        StoreDatabase db;
        exportSettingsFile(db, fileName);
    } catch (const SettingsFileError& e) {
        Dialogs::error(this, QString::fromUtf8(e.what()));
    }
}

void MainWindow::importSettings() {
    QString fileName;
    if (!runFileDialog(this, SettingsExtension, SettingsFilter, true, fileName,
                       QStringLiteral("Load sattings from")))
        return;
    // The whole file is read and checked, then stored in one transaction, before
    // the window changes: a file that cannot be read or stored leaves the store
    // and the window as they are.
    ParsedSettings settings;
    try {
        settings = readSettingsFile(fileName);
    } catch (const SettingsFileError& e) {
        Dialogs::error(this, QString::fromUtf8(e.what()));
        return;
    }
    QStringList left;
    {
        StoreDatabase db;
        // weekdays cleared, hosts replaced, settings written
        left = cfgvault::importSettings(db, settings);
    }
    m_settingsPage->clearScheduleFields();
    m_hostTable->blankAllRows();
    reloadFromStore();
    if (!left.isEmpty())
        Dialogs::error(this, left.join(QLatin1Char('\n')));
}

} // namespace cfgvault
