/*
 * Answers a run's questions from the form's controls and writes its results back to them. Settings
 * and host rows are read afresh at each call, so an edit made during a run shows in the next read.
 * As these are widgets, calls belong on the GUI thread. The failed aliases and the error box flag
 * are the only state kept here, and nothing here clears them between runs.
 */
#include "gui/MainWindowRunFront.h"

#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "gui/Dialogs.h"
#include "resources/TlsProvisioning.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace cfgvault {

int MainWindowRunFront::rowCount() const {
    return m_form.StringGrid1->RowCount();
}

int MainWindowRunFront::currentRow() const {
    return m_form.StringGrid1->Row();
}

// Cells() takes the column first: row 2 is read from Cells(0, 2) to Cells(6, 2), in the order
// HostRow expects.
HostRow MainWindowRunFront::row(int index) const {
    const StringGrid* grid = m_form.StringGrid1;
    return HostRow{grid->Cells(0, index), grid->Cells(1, index), grid->Cells(2, index),
                   grid->Cells(3, index), grid->Cells(4, index), grid->Cells(5, index),
                   grid->Cells(6, index)};
}

void MainWindowRunFront::setStatusText(int panel, const QString& text) {
    (panel == 0 ? m_form.StatusPanel0 : m_form.StatusPanel1)->setText(text);
}

void MainWindowRunFront::repaintStatusBar() {
    m_form.StatusBar1->repaint();
}

void MainWindowRunFront::showErrorBox(const QString& message) {
    // Set before the box opens, so it already holds while the box is up.
    errorBoxShown = true;
    Dialogs::error(&m_form, message);
}

void MainWindowRunFront::showResponseBody(const QByteArray& body) {
    m_form.Memo2->setPlainText(QString::fromUtf8(body));
}

void MainWindowRunFront::checkStoreFolder() {
    m_form.Button3Click();
}

void MainWindowRunFront::provisionTlsLibraries() {
    ProvisionTlsLibraries();
}

void MainWindowRunFront::reloadLogTable() {
    m_form.Button1Click();
}

bool MainWindowRunFront::loggingEnabled() const {
    return m_form.CheckBox9->isChecked();
}

QString MainWindowRunFront::retryLimitText(RunKind kind) const {
    return (kind == RunKind::Backup ? m_form.ComboBox1 : m_form.ComboBox5)->currentText();
}

bool MainWindowRunFront::silentErrors(RunKind kind) const {
    return (kind == RunKind::Backup ? TForm1::SilentBackupErrors : TForm1::SilentRebootErrors) != 0;
}

QString MainWindowRunFront::storePath() const {
    return m_form.StorePath;
}

// Aliases gather in the order the hosts finish, and one that fails twice is listed twice.
void MainWindowRunFront::hostFinished(const HostOutcome& outcome) {
    if (!outcome.succeeded)
        failedAliases << outcome.alias;
}

} // namespace cfgvault
