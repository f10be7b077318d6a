/*
 * Lets the user edit one host in a modal dialog, store it under its alias, and ping, back up or
 * reboot it. The selected row of the main window's grid is the reference: after each user edit the
 * fields are compared with that row, and the three host actions are enabled only while everything
 * matches. Saving checks the fields, writes the store, has the main window reload its grid,
 * selects the row with the saved alias and compares again, in that order. Reboot and backup are
 * passed on to the main window, while ping uses the address as typed.
 */
#include "gui/TForm2.h"

#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "gui/WidgetBuilders.h"
#include "device/HostPing.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "store/CredentialTransform.h"
#include "model/HostFieldRules.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cfgvault {

using namespace widgets;

namespace {

// Label6 shows this until a ping result replaces it; FormActivate puts it back.
const QString kPingHint =
    QStringLiteral("Your can save a host properties and check the host with the Ping button");

// Creates a caption and its edit box as one row. The caption sits 4 pixels lower because it is 20
// pixels high and the box 27, which roughly centres the two on each other.
QLineEdit* field(QWidget* parent, const QString& name, const QString& caption, int top) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setGeometry(190, top, 250, 27);
    label(parent, name + QStringLiteral("Label"), caption, {14, top + 4, 170, 20}, edit);
    return edit;
}

// The same "1" and "0" go to the store and into the comparison with the grid, so both uses must
// keep this form.
QString flagText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The controls must exist before connectHandlers, which uses their pointers at once.
TForm2::TForm2(TForm1* form1) : QDialog(form1), m_form1(form1) {
    buildWindow();
    connectHandlers();
}

void TForm2::buildWindow() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Add Host"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(470, 430);

    GroupBox1 =
        named(new QGroupBox(QStringLiteral("Host properties"), this), QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 454, 246);
    Edit1 = field(GroupBox1, QStringLiteral("Edit1"), QStringLiteral("IP Address / DNS Name"), 26);
    Edit2 = field(GroupBox1, QStringLiteral("Edit2"), QStringLiteral("Device Name / Alias"), 58);
    Edit3 = field(GroupBox1, QStringLiteral("Edit3"), QStringLiteral("User Name"), 90);
    Edit4 = field(GroupBox1, QStringLiteral("Edit4"), QStringLiteral("Password"), 122);
    // This masks the display only; text() still returns what was typed, which the checks, the save
    // and the comparison rely on.
    Edit4->setEchoMode(QLineEdit::Password);
    auto* statusLabel =
        named(new QLabel(QStringLiteral("Status"), GroupBox1), QStringLiteral("ComboBox1Label"));
    statusLabel->setGeometry(14, 158, 170, 20);
    ComboBox1 = comboBox(GroupBox1, QStringLiteral("ComboBox1"),
                         {QStringLiteral("OFF"), QStringLiteral("ON")}, QStringLiteral("ON"),
                         {190, 154, 100, 27});
    ComboBox1->setAccessibleName(QStringLiteral("Status"));
    statusLabel->setBuddy(ComboBox1);
    CheckBox1 =
        named(new QCheckBox(QStringLiteral("HTTPS"), GroupBox1), QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(190, 188, 110, 22);
    CheckBox1->setAccessibleName(QStringLiteral("HTTPS"));
    CheckBox2 =
        named(new QCheckBox(QStringLiteral("REBOOT"), GroupBox1), QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(310, 188, 120, 22);
    CheckBox2->setAccessibleName(QStringLiteral("REBOOT"));

    GroupBox2 = named(new QGroupBox(QStringLiteral("Ping"), this), QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 260, 454, 60);
    Label6 = named(new QLabel(kPingHint, GroupBox2), QStringLiteral("Label6"));
    Label6->setGeometry(8, 26, 438, 22);
    Label6->setAlignment(Qt::AlignCenter);
    Label6->setStyleSheet(QStringLiteral("color: blue;"));

    BitBtn4 = button(this, QStringLiteral("BitBtn4"), QStringLiteral("Reboot"), {8, 330, 82, 27});
    BitBtn6 = button(this, QStringLiteral("BitBtn6"), QStringLiteral("BackUp"), {94, 330, 82, 27});
    BitBtn3 =
        button(this, QStringLiteral("BitBtn3"), QStringLiteral("  Ping    "), {180, 330, 82, 27});
    Label7 = named(new QLabel(QStringLiteral("For activate buttons, you need save sattings or undo "
                                             "all changes!"),
                              this),
                   QStringLiteral("Label7"));
    Label7->setGeometry(270, 326, 192, 40);
    Label7->setWordWrap(true);
    Label7->setStyleSheet(QStringLiteral("color: red;"));
    Label7->hide();

    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("Save"), {290, 392, 82, 27});
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("Close"), {380, 392, 82, 27});
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit box
    // would then press one of them.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn6})
        b->setAutoDefault(false);
}

// Each handler is wrapped in guarded(). The lambda keeps its own copy of the member pointer
// because it outlives this function.
void TForm2::connectHandlers() {
    auto run = [this](void (TForm2::*handler)()) {
        return [this, handler] { guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(BitBtn2, &QPushButton::clicked, this, run(&TForm2::BitBtn2Click));
    connect(BitBtn1, &QPushButton::clicked, this, run(&TForm2::BitBtn1Click));
    connect(BitBtn4, &QPushButton::clicked, this, run(&TForm2::BitBtn4Click));
    connect(BitBtn6, &QPushButton::clicked, this, run(&TForm2::BitBtn6Click));
    connect(BitBtn3, &QPushButton::clicked, this, run(&TForm2::BitBtn3Click));
    // The change tracking runs on every change a user makes to a field.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        connect(edit, &QLineEdit::textEdited, this, run(&TForm2::ComboBox1Change));
    // The combo box needs two connections: this one for typed text and the next for a choice from
    // the list. Like textEdited and clicked on the other fields, they fire for user input only, so
    // code that fills the fields has to call InspectFormFields itself.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, run(&TForm2::ComboBox1Change));
    connect(ComboBox1, &QComboBox::textActivated, this, run(&TForm2::ComboBox1Change));
    connect(CheckBox1, &QCheckBox::clicked, this, run(&TForm2::ComboBox1Change));
    connect(CheckBox2, &QCheckBox::clicked, this, run(&TForm2::ComboBox1Change));
    // Esc closes the dialog from these controls only.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, ComboBox1, Edit3, Edit4,
                                                      CheckBox1, BitBtn1, BitBtn2, BitBtn3})
        w->installEventFilter(this);
    // The inner line edit is an object of its own, and a filter on the combo box does not see
    // events sent to it.
    ComboBox1->lineEdit()->installEventFilter(this);
}

// Returning true stops the key here, so neither the control nor keyPressEvent gets it. Everything
// else goes on to the base class.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog would reject the dialog on Esc, so the key is consumed before the base class sees it.
// Pressed on BitBtn4, for instance, which has no filter, Esc ends up here and does nothing.
void TForm2::keyPressEvent(QKeyEvent* event) {
    // Esc closes only from the controls bound to it (above), not from every control.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Activation also happens when the dialog becomes the active window again, such as after a message
// box closes. Focus then returns to Edit1 and a ping result gives way to the hint.
bool TForm2::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        guarded(this, [this] { FormActivate(); });
    return QDialog::event(event);
}

// Centring is repeated for each run, so a position the user dragged the dialog to is not kept.
int TForm2::exec() {
    centreOnScreen(this);
    return QDialog::exec();
}

void TForm2::FormActivate() {
    Edit1->setFocus();
    Label6->setText(kPingHint);
}

void TForm2::BitBtn1Click() {
    close();
}

// Returns the first problem found, or no value if the input can be saved. The checks go in rounds
// over all fields: with an empty password and a control character in the address, the empty field
// is reported. The alias rules come last.
std::optional<QString> TForm2::fieldProblem() const {
    const std::pair<QLineEdit*, QString> fields[] = {
        {Edit1, QStringLiteral("IP Address / DNS Name")},
        {Edit2, QStringLiteral("Device Name / Alias")},
        {Edit3, QStringLiteral("User Name")},
        {Edit4, QStringLiteral("Password")},
    };
    for (const auto& [edit, label] : fields) {
        if (edit->text().isEmpty())
            return QStringLiteral("Please, specify all parameters  ");
    }
    for (const auto& [edit, label] : fields) {
        if (auto problem = controlCharacterProblem(label, edit->text()))
            return problem;
    }
    return aliasProblem(Edit2->text());
}

// Nothing is written unless all checks pass. The alias is the key for the six values, so saving
// under an existing alias overwrites that host's values.
void TForm2::BitBtn2Click() {
    if (const auto problem = fieldProblem()) {
        Dialogs::error(this, *problem);
        return;
    }
    const QString alias = Edit2->text();
    {
        // The block ends the store object's life before Button2Click reloads the grid.
        SettingsStore store(HostsKeyPath);
        store.WriteString(alias, QStringLiteral("Host"), Edit1->text());
        // User name and password are written in transformed form, but InspectFormFields compares
        // the typed text with grid columns 3 and 4. The grid must therefore hold the plain values
        // for a saved host to match.
        store.WriteString(alias, QStringLiteral("User"), CredentialTransform(Edit3->text(), 1));
        store.WriteString(alias, QStringLiteral("Pass"), CredentialTransform(Edit4->text(), 1));
        store.WriteString(alias, QStringLiteral("Status"), ComboBox1->currentText());
        store.WriteString(alias, QStringLiteral("Https"), flagText(CheckBox1));
        store.WriteString(alias, QStringLiteral("Reboot"), flagText(CheckBox2));
        store.release();
    }
    m_form1->Button2Click();
    StringGrid* grid = m_form1->StringGrid1;
    // The row is looked up by alias because the reload may have moved it. The search starts at 1,
    // where the hosts begin. Selecting the row must precede the comparison, which reads the
    // selected row.
    for (int row = 1; row < grid->RowCount(); ++row) {
        if (grid->Cells(0, row) == alias) {
            grid->setRow(row);
            InspectFormFields();
        }
    }
}

// Despite its name this runs for all seven fields, not just for ComboBox1.
void TForm2::ComboBox1Change() {
    InspectFormFields();
}

// The red hint is visible exactly when the buttons are disabled.
void TForm2::setPerHostActions(bool enabled) {
    for (QPushButton* b : {BitBtn4, BitBtn6, BitBtn3})
        b->setEnabled(enabled);
    Label7->setVisible(!enabled);
}

// The two arrays belong together: entry i of editor is compared with the grid column in entry i of
// columns, so a new field needs a place in both.
void TForm2::InspectFormFields() {
    const StringGrid* grid = m_form1->StringGrid1;
    const int row = grid->Row();
    const QString editor[] = {Edit1->text(),
                              Edit2->text(),
                              Edit3->text(),
                              Edit4->text(),
                              ComboBox1->currentText(),
                              flagText(CheckBox1),
                              flagText(CheckBox2)};
    // Host, Alias, User, Pass, Status, Https, Reboot: grid columns 1, 0, 3, 4, 2, 5, 6.
    const int columns[] = {1, 0, 3, 4, 2, 5, 6};
    bool same = true;
    // Stops at the first difference. If only the alias changes from "fw1" to "fw2", i = 0 matches,
    // i = 1 differs from column 0 and the buttons go off. The comparison is exact, including case,
    // and typing the old text again turns them back on.
    for (int i = 0; i < 7 && same; ++i)
        same = editor[i] == grid->Cells(columns[i], row);
    setPerHostActions(same);
}

// No host is passed along. The button is enabled only while the fields equal the selected grid
// row, which keeps what the user sees in step with that row.
void TForm2::BitBtn4Click() {
    if (Dialogs::confirm(this, QStringLiteral("Do you really want to reboot this host?")))
        m_form1->Reboot(true);
}

// With any of the four fields empty the click does nothing and shows no message.
void TForm2::BitBtn6Click() {
    for (const QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4}) {
        if (edit->text().isEmpty())
            return;
    }
    m_form1->BackUp(true);
}

// If PingHost returns no value, the label keeps its previous text.
void TForm2::BitBtn3Click() {
    if (const auto line = PingHost(Edit1->text()))
        Label6->setText(*line);
}

} // namespace cfgvault
