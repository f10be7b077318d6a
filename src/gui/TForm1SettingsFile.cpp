// "Save settings" and "Load settings": the whole set-up to and from a settings file.
#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "gui/Dialogs.h"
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

void TForm1::BitBtn8Click() {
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

void TForm1::BitBtn9Click() {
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
    ClearSettings();
    for (int row = 1; row < StringGrid1->RowCount(); ++row) {
        for (int column = 0; column < 7; ++column)
            StringGrid1->setCells(column, row, QString());
    }
    Button2Click();
}

// Empties the schedule fields and unticks the weekday boxes of the window only:
// the store already holds what the import made of them, and the reload that
// follows shows it.
void TForm1::ClearSettings() {
    for (QComboBox* box : {ComboBox2, ComboBox3, ComboBox4, ComboBox6, ComboBox7, ComboBox8})
        box->setEditText(QString());
    for (const auto* days : {&DownloadDays, &RebootDays}) {
        for (QCheckBox* day : *days) {
            const QSignalBlocker blocker(day);
            day->setChecked(false);
        }
    }
}

} // namespace cfgvault
