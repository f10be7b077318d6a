// The host editor and the host list commands, through the real widgets.
#include "gui/HostEditorDialog.h"
#include "gui/MainWindow.h"
#include "runs/CertificateChanges.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Values copied out of the editor while it is open, so that a test can compare them after the
// dialog has closed or has been filled for another host. The members are filled by position in
// stateOf(), so their order here and there must stay the same.
struct EditorState {
    QString caption, host, alias, user, pass, status;
    bool https, reboot, actions, hint;
};

// Reads the controls by object name. `actions` is judged by the Backup button alone, and `hint` by
// isHidden(), which tells whether the label itself was hidden and does not depend on its window
// being on screen.
EditorState stateOf(const HostEditorDialog* f) {
    return {f->windowTitle(),
            control<QLineEdit>(*f, "hostEdit")->text(),
            control<QLineEdit>(*f, "aliasEdit")->text(),
            control<QLineEdit>(*f, "userEdit")->text(),
            control<QLineEdit>(*f, "passwordEdit")->text(),
            control<QComboBox>(*f, "statusCombo")->currentText(),
            control<QCheckBox>(*f, "httpsCheck")->isChecked(),
            control<QCheckBox>(*f, "rebootCheck")->isChecked(),
            control<QPushButton>(*f, "backupButton")->isEnabled(),
            !control<QLabel>(*f, "changesHint")->isHidden()};
}

// Replaces the text through key events, as a user would, so that the edit emits textEdited, which
// setText() does not. An empty `text` just leaves the field cleared.
void type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

// Runs each test against a fresh home folder holding three hosts, with message boxes answered by a
// script, and drives the real main window and its editor. A test usually selects a grid row, opens
// the editor through whileOpen(), works on it from inside the modal loop, and then checks the
// store, the grid or the recorded messages. The editor belongs to the main window and is reused
// for every opening, so a pointer to it stays good for the whole test. Grid rows count the header
// as row 0, so the first host is grid row 1 but model row 0.
class HostEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // The scripted answers are used up in order; a question with no answer left gets Yes, which
    // the tests rely on when they script a single No and then click again.
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    // Runs `inside` while the editor is shown modally by `open`, then closes it.
    void whileOpen(const std::function<void()>& open, const std::function<void()>& inside) {
        // `open` has to block until the dialog closes, because the callback refers to this
        // function's locals. The timer cannot fire before an event loop runs, and the first one to
        // run is the dialog's own, so `inside` finds the editor already open.
        bool ran = false;
        QTimer::singleShot(0, m_form.get(), [&] {
            ran = true;
            inside();
            // Ends the modal loop and lets open() return. A failed check in `inside` normally
            // returns from that lambda only, so this line is still reached and the test does not
            // hang in the dialog.
            control<HostEditorDialog>(*m_form, "hostEditor")->close();
        });
        open();
        // Fails when `open` came back without running an event loop, for instance because the
        // button was disabled; otherwise the checks in `inside` would be skipped unnoticed.
        QVERIFY(ran);
    }

private slots:
    // Qt Test calls this before each test function. The home comes first because the hosts are
    // written into it, and the hosts come before the window so that its grid shows them from the
    // start. A test that writes to the store directly later on has to call reloadFromStore().
    void init() {
        m_home = std::make_unique<test::TempHome>();
        QDir::setCurrent(m_home->path());
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        // Https on and Reboot off are the reverse of what the Add editor starts with, so a test
        // can tell loaded values from defaults.
        storeHost({.alias = "fw1", .host = "192.0.2.1", .https = "1", .reboot = "0"});
        storeHost({"fw2", "192.0.2.2"});
        storeHost({"fw3", "192.0.2.3"});
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    // Runs after each test function, also after a failed one. The window goes first, while the
    // dialogs and the home folder it works with still exist.
    void cleanup() {
        m_form.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    // Opens the editor in four ways: the Edit button, the Add button, a double click and Enter.
    // Add comes after Edit on purpose: the same dialog has just shown fw1, so empty fields prove
    // that it was reset.
    void addAndEditOpenTheirStates() {
        selectGridRow(*m_form, 1);
        EditorState edit{}, add{}, byDoubleClick{}, byEnter{};
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] { edit = stateOf(control<HostEditorDialog>(*m_form, "hostEditor")); });
        whileOpen([&] { control<QPushButton>(*m_form, "addButton")->click(); },
                  [&] { add = stateOf(control<HostEditorDialog>(*m_form, "hostEditor")); });
        QCOMPARE(edit.caption, QString("Edit Host"));
        QCOMPARE(edit.host, QString("192.0.2.1"));
        QCOMPARE(edit.alias, QString("fw1"));
        QCOMPARE(edit.pass, QString("secret"));
        // All four flags follow from the stored host: Https "1", Reboot "0", and no unsaved
        // change, hence buttons enabled and no hint.
        QVERIFY(edit.https && !edit.reboot && edit.actions && !edit.hint);
        QCOMPARE(add.caption, QString("Add Host"));
        QVERIFY(add.host.isEmpty() && add.alias.isEmpty() && add.user.isEmpty() &&
                add.pass.isEmpty());
        QCOMPARE(add.status, QString("ON"));
        // A host that is not stored yet has nothing to act on, so the action buttons are off and
        // the hint about saving is shown.
        QVERIFY(!add.https && add.reboot && !add.actions && add.hint);
        QCOMPARE(editorControl<QLineEdit>(*m_form, "passwordEdit")->echoMode(),
                 QLineEdit::Password);

        // Mouse positions come from the grid's laid-out cells, so the window must really be on
        // screen before visualRect() is asked.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Model row 0 is grid row 1, that is fw1.
        const QRect cell =
            control<HostGrid>(*m_form, "hostGrid")
                ->visualRect(control<HostTableModel>(*m_form, "hostTable")->index(0, 0));
        whileOpen(
            [&] {
                // An item view takes a double click on the cell it was pressed on.
                QWidget* viewport = control<HostGrid>(*m_form, "hostGrid")->viewport();
                QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
                QTest::mousePress(viewport, Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
            },
            [&] { byDoubleClick = stateOf(control<HostEditorDialog>(*m_form, "hostEditor")); });
        // Enter edits the current row, which the double click before it left on fw1.
        whileOpen([&] { QTest::keyClick(control<HostGrid>(*m_form, "hostGrid"), Qt::Key_Return); },
                  [&] { byEnter = stateOf(control<HostEditorDialog>(*m_form, "hostEditor")); });
        QCOMPARE(byDoubleClick.alias, QString("fw1"));
        QCOMPARE(byEnter.caption, QString("Edit Host"));
        QCOMPARE(byEnter.alias, QString("fw1"));

        // Below the rows a double click edits the current row too.
        selectGridRow(*m_form, 2);
        // Row 2 is current now, so the expected alias is fw2; a result still showing fw1 would
        // mean that the click had been tied to the earlier row.
        EditorState belowRows{};
        const QPoint below(cell.center().x(),
                           control<HostGrid>(*m_form, "hostGrid")->viewport()->height() - 5);
        // Makes sure that the point, 5 pixels above the lower edge of the viewport, lies on no
        // row. With more hosts or a lower window it could hit one, and the test would then prove
        // nothing.
        QVERIFY(!control<HostGrid>(*m_form, "hostGrid")->indexAt(below).isValid());
        whileOpen(
            [&] {
                // The press on empty space must leave the current row alone, as the double click
                // that follows edits whichever row is current.
                QTest::mousePress(control<HostGrid>(*m_form, "hostGrid")->viewport(),
                                  Qt::LeftButton, {}, below);
                QTest::mouseDClick(control<HostGrid>(*m_form, "hostGrid")->viewport(),
                                   Qt::LeftButton, {}, below);
            },
            [&] { belowRows = stateOf(control<HostEditorDialog>(*m_form, "hostEditor")); });
        QCOMPARE(belowRows.alias, QString("fw2"));
    }

    void bothWindowsOpenAtTheCentreOfTheDesktop() {
        // Centred up to the window frame, which the window system adds.
        const QRect free = m_form->screen()->availableGeometry();
        // Adds the horizontal and the vertical distance of the centres: 3 and 5 pixels pass with
        // 8, 5 and 4 fail with 9.
        auto centred = [&](const QRect& window) {
            return (window.center() - free.center()).manhattanLength() <= 8;
        };
        QVERIFY(centred(m_form->geometry()));
        // Moved into the corner, the main window no longer shares its centre with the desktop, so
        // an editor centred on its parent would fail the check below.
        m_form->move(free.topLeft());
        QRect editor;
        whileOpen([&] { control<QPushButton>(*m_form, "addButton")->click(); },
                  [&] { editor = control<HostEditorDialog>(*m_form, "hostEditor")->geometry(); });
        QVERIFY(centred(editor));
    }

    // A Ctrl+click on a selected row would normally deselect it. The grid has to keep exactly one
    // row selected, since the Edit and Delete commands work on the current one.
    void theCurrentRowStaysSelected() {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        HostGrid* grid = control<HostGrid>(*m_form, "hostGrid");
        selectGridRow(*m_form, 2);
        const QPoint at =
            grid->visualRect(control<HostTableModel>(*m_form, "hostTable")->index(1, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        // The same row under its two numbers: model row 1 here, grid row 2 in the last check.
        QVERIFY(grid->selectionModel()->isRowSelected(1, {}));
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(gridRow(*m_form), 2);
    }

    // Each case breaks one rule and must give exactly one message and leave the store untouched.
    // The dialog is not opened for this; its controls and its Save button work while it is hidden.
    void saveRefusesIncompleteOrUnsafeFields() {
        const struct {
            const char* host;
            const char* alias;
            const char* user;
            const char* pass;
            const char* message; // the message, or its start when it ends in "..."
        } cases[] = {
            {"", "new", "u", "p", "Please, specify all parameters  "},
            {"h", "", "u", "p", "Please, specify all parameters  "},
            {"h", "new", "", "p", "Please, specify all parameters  "},
            {"h", "new", "u", "", "Please, specify all parameters  "},
            {"h", "a/b", "u", "p", "The Alias..."},
            {"h", "a\\b", "u", "p", "The Alias..."},
            {"h", ".", "u", "p", "The Alias..."},
            {"h", "..", "u", "p", "The Alias..."},
            {"h", "new", "u\x01", "p", "The field \"User Name\"..."},
            // The store folder's own entries: the history and the log file.
            {"h", ".history", "u", "p", "The Alias \".history\" names an entry of the store..."},
            {"h", ".hidden", "u", "p", "The Alias..."},
            {"h", "CfgVault.Log", "u", "p", "The Alias \"CfgVault.Log\" names an entry..."},
            // Credentials belong in their fields, not in the day file's name.
            {"admin:secret@10.0.0.1", "new", "u", "p",
             "The field \"IP Address / DNS Name\" must not hold \"@\": it takes an address or a "
             "DNS name, with \":\" and a port if needed; credentials go into the fields \"User "
             "Name\" and \"Password\"."},
        };
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        for (const auto& c : cases) {
            // Emptied for each case, so that the count below covers one click and index 0 is the
            // message of this case.
            m_dialogs->messages.clear();
            control<QLineEdit>(*f, "hostEdit")->setText(c.host);
            control<QLineEdit>(*f, "aliasEdit")->setText(c.alias);
            control<QLineEdit>(*f, "userEdit")->setText(c.user);
            control<QLineEdit>(*f, "passwordEdit")->setText(c.pass);
            control<QPushButton>(*f, "saveButton")->click();
            QCOMPARE(m_dialogs->messages.size(), 1);
            QString expected = c.message;
            // "The Alias..." is cut by three characters and compared as a start, "The Alias". The
            // last case ends in a single full stop and is therefore compared whole, as are the
            // messages that end in blanks.
            if (expected.endsWith("..."))
                QVERIFY2(m_dialogs->messages[0].text.startsWith(expected.chopped(3)),
                         qPrintable(m_dialogs->messages[0].text));
            else
                QCOMPARE(m_dialogs->messages[0].text, expected); // trailing blanks included
            QCOMPARE(m_dialogs->messages[0].caption, QString("Error"));
            // The refused host must not have been written, not even in part, so the three hosts of
            // init() are still the whole list.
            QCOMPARE(hostAliases(), QStringList({"fw1", "fw2", "fw3"}));
        }
    }

    // Adds a host, then renames another, and checks after each save that the grid's current row
    // has moved to the host just saved.
    void saveStoresSelectsAndKeepsRenamedHosts() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        whileOpen([&] { control<QPushButton>(*m_form, "addButton")->click(); },
                  [&] {
                      type(control<QLineEdit>(*f, "hostEdit"), "10.0.0.9:8443");
                      type(control<QLineEdit>(*f, "aliasEdit"), "Branch");
                      type(control<QLineEdit>(*f, "userEdit"), "root");
                      type(control<QLineEdit>(*f, "passwordEdit"), "pw");
                      control<QComboBox>(*f, "statusCombo")->setEditText("on");
                      control<QPushButton>(*f, "saveButton")->click();
                      // Checked while the editor is still open: the save itself refreshes the grid
                      // and selects the new host, without waiting for the dialog to close.
                      QCOMPARE(gridCell(*m_form, 0, gridRow(*m_form)), QString("Branch"));
                      // Once saved, the fields match the store again, so the editor behaves as for
                      // an existing host.
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled() &&
                              control<QLabel>(*f, "changesHint")->isHidden());
                  });
        QCOMPARE(hostValue("Branch", "Host"), QString("10.0.0.9:8443"));
        // The password is kept transformed. Applying credentialTransform() to the stored value
        // gives back the typed text, and the next check makes sure that the stored value is not
        // that text itself.
        QCOMPARE(credentialTransform(hostValue("Branch", "Pass"), 0), QString("pw"));
        QVERIFY(hostValue("Branch", "Pass") != QString("pw"));
        QCOMPARE(hostValue("Branch", "Status"), QString("on"));
        // Neither box was touched, so these are the Add defaults: Https off, Reboot on.
        QCOMPARE(hostValue("Branch", "Https"), QString("0"));
        QCOMPARE(hostValue("Branch", "Reboot"), QString("1"));

        // Renaming writes a new host and keeps the old one.
        selectGridRow(*m_form, 2); // fw1 (Branch sorts first)
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      type(control<QLineEdit>(*f, "aliasEdit"), "fw9");
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        // Five hosts, because fw1 is still there beside fw9. Capital "Branch" comes first, which
        // is why fw1 was on row 2 above.
        QCOMPARE(hostAliases(), QStringList({"Branch", "fw1", "fw2", "fw3", "fw9"}));
        QCOMPARE(gridCell(*m_form, 0, gridRow(*m_form)), QString("fw9"));
    }

    // A password command instead of a kept password: the field is labelled,
    // the host saves without a password, and the Settings page says where the
    // credentials are (no keyring answers in the tests' environment).
    void aPasswordCommandReplacesTheKeptPassword() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        QLineEdit* command = control<QLineEdit>(*f, "passwordCommandEdit");
        const auto* label = control<QLabel>(*f, "passwordCommandEditLabel");
        // The buddy ties the label to its field, and the accessible name gives a screen reader the
        // same words.
        QCOMPARE(label->buddy(), command);
        QCOMPARE(command->accessibleName(), QString("Password Command"));
        // The password field is left empty here. Without the command this is the very case that is
        // refused for missing parameters.
        whileOpen([&] { control<QPushButton>(*m_form, "addButton")->click(); },
                  [&] {
                      type(control<QLineEdit>(*f, "hostEdit"), "10.0.0.7");
                      type(control<QLineEdit>(*f, "aliasEdit"), "fw7");
                      type(control<QLineEdit>(*f, "userEdit"), "root");
                      type(command, "pass show fw7");
                      control<QPushButton>(*f, "saveButton")->click();
                      // The enabled Backup button shows that the save went through, as an unsaved
                      // new host keeps it disabled.
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled());
                  });
        QCOMPARE(hostValue("fw7", "PassCommand"), QString("pass show fw7"));
        // No password was typed, so turning the stored value back must give an empty text.
        QCOMPARE(credentialTransform(hostValue("fw7", "Pass"), 0), QString());
        QVERIFY(m_dialogs->messages.isEmpty());

        // Emptied, the host needs a password again.
        selectGridRow(*m_form, 4);
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      QCOMPARE(command->text(), QString("pass show fw7"));
                      type(command, "");
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        // The count of one holds only because no message came up in the first half, which was
        // checked above.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QString("Please, specify all parameters  "));
        // The refused save leaves the old command in the store, although the field has been
        // emptied.
        QCOMPARE(hostValue("fw7", "PassCommand"), QString("pass show fw7"));

        auto* secrets = control<QLineEdit>(*m_form, "secretsEdit");
        QVERIFY(secrets->isReadOnly());
        QCOMPARE(secrets->text(), QString("store (obfuscated only)"));
        QCOMPARE(secrets->accessibleName(), QString("Secrets kept in:"));
    }

    // The Status box has a list but also takes free text. What was typed must reach the store
    // letter by letter, neither completed nor changed to the spelling of a list entry.
    void statusIsStoredAsTypedAndChosenFromTheList() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        selectGridRow(*m_form, 2); // fw2
        const struct {
            QString keys;
            bool enter;
            // "of" must not grow into "OFF", and "on" must stay in small letters even after Enter,
            // although the list has "ON".
            QString stored;
        } cases[] = {{"of", false, "of"}, {"on", true, "on"}, {"OFF", true, "OFF"}};
        for (const auto& c : cases) {
            // The row is selected once, before the loop. Each save leaves fw2 selected, so every
            // round edits the same host.
            whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                      [&] {
                          type(control<QComboBox>(*f, "statusCombo")->lineEdit(), c.keys);
                          if (c.enter)
                              QTest::keyClick(control<QComboBox>(*f, "statusCombo")->lineEdit(),
                                              Qt::Key_Return);
                          control<QPushButton>(*f, "saveButton")->click();
                      });
            QCOMPARE(hostValue("fw2", "Status"), c.stored);
        }
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      // Starts from a known entry, so that one press of Down has a definite
                      // result. The key goes to the box itself, not to its line edit.
                      control<QComboBox>(*f, "statusCombo")->setCurrentIndex(0); // "OFF"
                      QTest::keyClick(control<QComboBox>(*f, "statusCombo"), Qt::Key_Down);
                      QCOMPARE(control<QComboBox>(*f, "statusCombo")->currentText(), QString("ON"));
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        QCOMPARE(hostValue("fw2", "Status"), QString("ON"));
    }

    void deviceKindIsChosenBesideStatusAndStored() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        const auto* label = f->findChild<QLabel*>("deviceLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Device"));
        QCOMPARE(label->buddy(), control<QComboBox>(*f, "deviceCombo"));
        QCOMPARE(control<QComboBox>(*f, "deviceCombo")->accessibleName(), QString("Device"));
        // The same top edge, and a left edge beyond the right edge of Status, put the two boxes
        // side by side.
        QCOMPARE(control<QComboBox>(*f, "deviceCombo")->y(),
                 control<QComboBox>(*f, "statusCombo")->y());
        QVERIFY(control<QComboBox>(*f, "deviceCombo")->x() >
                control<QComboBox>(*f, "statusCombo")->x() +
                    control<QComboBox>(*f, "statusCombo")->width());
        // Tab goes from Status (and its line edit) to Device.
        QWidget* next = control<QComboBox>(*f, "statusCombo")->nextInFocusChain();
        while (control<QComboBox>(*f, "statusCombo")->isAncestorOf(next) ||
               !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(next, static_cast<QWidget*>(control<QComboBox>(*f, "deviceCombo")));

        // Goes through the three kinds in turn, with a save and a new opening between them, so
        // each choice is also read back from the store.
        selectGridRow(*m_form, 2); // fw2
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      QCOMPARE(control<QComboBox>(*f, "deviceCombo")->currentText(),
                               QString("m0n0wall"));
                      QCOMPARE(control<QComboBox>(*f, "deviceCombo")->count(), 3);
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled());
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        // A host without a stored kind is shown as m0n0wall, and saving it unchanged does not add
        // the value.
        QCOMPARE(hostValue("fw2", "Kind"), QString("<missing>")); // m0n0wall, as before

        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      // One step down from m0n0wall, the first entry, is pfSense; index 2 further
                      // down is OPNsense.
                      QTest::keyClick(control<QComboBox>(*f, "deviceCombo"), Qt::Key_Down);
                      QCOMPARE(control<QComboBox>(*f, "deviceCombo")->currentText(),
                               QString("pfSense"));
                      // A changed kind counts as an unsaved change, so the actions stay off until
                      // it is saved.
                      QVERIFY(!control<QPushButton>(*f, "backupButton")->isEnabled());
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        QCOMPARE(hostValue("fw2", "Kind"), QString("pfSense"));
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      QCOMPARE(control<QComboBox>(*f, "deviceCombo")->currentText(),
                               QString("pfSense"));
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled() &&
                              control<QLabel>(*f, "changesHint")->isHidden());
                      control<QComboBox>(*f, "deviceCombo")->setCurrentIndex(2);
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        QCOMPARE(hostValue("fw2", "Kind"), QString("OPNsense"));
    }

    // The editor compares field values with the stored host and does not merely note that
    // something was edited: putting the old value back turns the actions on again and hides the
    // hint.
    void changeTrackingFollowsTheFields() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        selectGridRow(*m_form, 2); // fw2
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      type(control<QLineEdit>(*f, "hostEdit"), "192.0.2.99");
                      QVERIFY(!control<QPushButton>(*f, "rebootButton")->isEnabled() &&
                              !control<QPushButton>(*f, "pingButton")->isEnabled());
                      QVERIFY(!control<QLabel>(*f, "changesHint")->isHidden());
                      // This is the address fw2 was stored with, so no difference is left.
                      type(control<QLineEdit>(*f, "hostEdit"), "192.0.2.2");
                      QVERIFY(control<QPushButton>(*f, "rebootButton")->isEnabled() &&
                              control<QLabel>(*f, "changesHint")->isHidden());
                      // Clicked twice, the box is back at its stored state; the actions go off
                      // after the first click and on after the second.
                      control<QCheckBox>(*f, "httpsCheck")->click();
                      QVERIFY(!control<QPushButton>(*f, "backupButton")->isEnabled());
                      control<QCheckBox>(*f, "httpsCheck")->click();
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled());
                  });
        // A stored Https other than "1" or "0" never equals the editor's.
        storeHost({.alias = "odd", .host = "192.0.2.7", .https = "2"});
        // The host was written behind the window's back, so the grid has to read the store again.
        // "odd" sorts after fw3, which makes it row 4.
        m_form->reloadFromStore();
        selectGridRow(*m_form, 4);
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      // Two clicks put Reboot back where it was but make the editor compare again.
                      // Only the stored Https "2" can still differ, as the box gives "1" or "0".
                      control<QCheckBox>(*f, "rebootCheck")->click();
                      control<QCheckBox>(*f, "rebootCheck")->click();
                      QVERIFY(!control<QPushButton>(*f, "backupButton")->isEnabled() &&
                              !control<QLabel>(*f, "changesHint")->isHidden());
                  });
    }

    // Prepares a host whose pinned key differs from the one its device presented, refuses the new
    // key, accepts it, and at last changes the address. Trusting writes the pin at once, without
    // Save.
    void certificateShowsThePinAndTrustsANewKeyAfterAQuestion() {
        // A key is stored as "sha256//" and the Base64 of its 32 bytes. The editor shows the bytes
        // as hex pairs instead: 32 bytes of 0x01 become 31 times "01:" and a last "01".
        const QString pinned = "sha256//" + QByteArray(32, '\x01').toBase64();
        const QString presented = "sha256//" + QByteArray(32, '\xab').toBase64();
        // The store object is a temporary and is gone at the end of the statement, before the
        // window reads the hosts again.
        SettingsStore(HostsKeyPath).writeString("fw1", "Pin", pinned);
        CertificateChanges::record("fw1", {pinned, presented});
        m_form->reloadFromStore();
        selectGridRow(*m_form, 1);
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      QCOMPARE(control<QLineEdit>(*f, "pinnedKeyEdit")->text(),
                               QString("01:").repeated(31) + "01");
                      QCOMPARE(control<QLineEdit>(*f, "pinnedKeyEdit")->accessibleName(),
                               QString("Pinned key"));
                      QCOMPARE(control<QLineEdit>(*f, "presentedKeyEdit")->text(),
                               QString("AB:").repeated(31) + "AB");
                      // The note gives both keys in their stored form, while the two fields above
                      // it show them as hex pairs.
                      QCOMPARE(control<QLabel>(*f, "certificateNote")->text(),
                               "the certificate of fw1 changed: expected " + pinned + ", got " +
                                   presented);
                      QVERIFY(!control<QPushButton>(*f, "trustButton")->isHidden());
                      QCOMPARE(control<QPushButton>(*f, "trustButton")->accessibleName(),
                               QString("Trust new certificate"));

                      // Scripts one No. The second click finds no answer left and gets Yes.
                      m_dialogs->answers = {Dialogs::Answer::No};
                      control<QPushButton>(*f, "trustButton")->click();
                      QCOMPARE(hostValue("fw1", "Pin"), pinned);
                      // value(0) gives an empty entry when no message came, so the check fails
                      // cleanly instead of reading past the end of the list.
                      QVERIFY(m_dialogs->messages.value(0).text.startsWith(
                          "Do you really want to trust the new certificate of fw1?"));
                      // The question has to show the same hex pairs as the field, so that the user
                      // can compare the key before answering.
                      QVERIFY(m_dialogs->messages.value(0).text.contains(
                          control<QLineEdit>(*f, "presentedKeyEdit")->text()));

                      control<QPushButton>(*f, "trustButton")->click(); // Yes
                      // After Yes the presented key is the pin. With nothing left to trust, the
                      // button disappears and the pinned field shows the new key.
                      QCOMPARE(hostValue("fw1", "Pin"), presented);
                      QVERIFY(control<QPushButton>(*f, "trustButton")->isHidden());
                      QCOMPARE(control<QLineEdit>(*f, "pinnedKeyEdit")->text(),
                               QString("AB:").repeated(31) + "AB");
                      // The new pin is already stored and is not an open change of the fields, so
                      // the actions stay available.
                      QVERIFY(control<QPushButton>(*f, "backupButton")->isEnabled());

                      // Another address may be another device: its key is learnt anew.
                      type(control<QLineEdit>(*f, "hostEdit"), "192.0.2.50");
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        QCOMPARE(hostValue("fw1", "Pin"), QString());
        // The change was recorded under "fw1", an alias that every test here stores, so it is
        // taken back at the end.
        CertificateChanges::forget("fw1");
    }

    // A key a run put in place of the pin on an authority's word stays in
    // sight next to the pin, until the address changes.
    void certificateShowsWhenAndWhyARunReplacedThePin() {
        const QString pinned = "sha256//" + QByteArray(32, '\x02').toBase64();
        SettingsStore hosts(HostsKeyPath);
        hosts.writeString("fw1", "Pin", pinned);
        hosts.writeString("fw1", "PinReplaced", "2026-01-02T03:04:05Z");
        hosts.writeString("fw1", "PinReplacedWhy",
                          "a new certificate for 192.0.2.1, issued by "
                          "CN=Example CA, trusted by the system");
        // Unlike a temporary, this named store object would live until the end of the test, so it
        // is released before the window and the editor use the store.
        hosts.release();
        m_form->reloadFromStore();
        selectGridRow(*m_form, 1);
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        // Put together from the two stored values: "Key replaced ", the time, a colon, the reason
        // and a closing full stop, which the stored reason does not have.
        const QString note = "Key replaced 2026-01-02T03:04:05Z: a new certificate for "
                             "192.0.2.1, issued by CN=Example CA, trusted by the system.";
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      QCOMPARE(control<QLineEdit>(*f, "pinnedKeyEdit")->text(),
                               QString("02:").repeated(31) + "02");
                      QCOMPARE(control<QLabel>(*f, "certificateNote")->text(), note);
                      QVERIFY(!control<QLabel>(*f, "certificateNote")->isHidden());
                      QCOMPARE(control<QLineEdit>(*f, "pinnedKeyEdit")->toolTip(), note);
                      // Saving another address drops the pin together with the time and the reason
                      // of its replacement, as all three speak of the device at the old address.
                      type(control<QLineEdit>(*f, "hostEdit"), "192.0.2.60");
                      control<QPushButton>(*f, "saveButton")->click();
                  });
        QCOMPARE(hostValue("fw1", "Pin"), QString());
        QCOMPARE(hostValue("fw1", "PinReplaced"), QString());
        QCOMPARE(hostValue("fw1", "PinReplacedWhy"), QString());
    }

    // Escape closes the editor from some controls and is ignored on others. The key is sent
    // straight to each control, so the result does not depend on where the focus is.
    void escapeClosesFromTheBoundControlsOnly() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        const struct {
            QWidget* target;
            bool closes;
        } cases[] = {{control<QLineEdit>(*f, "hostEdit"), true},
                     {control<QLineEdit>(*f, "passwordEdit"), true},
                     {control<QCheckBox>(*f, "httpsCheck"), true},
                     {control<QPushButton>(*f, "saveButton"), true},
                     {control<QCheckBox>(*f, "rebootCheck"), false},
                     {control<QPushButton>(*f, "backupButton"), false}};
        for (const auto& c : cases) {
            bool stillOpen = false;
            QTimer::singleShot(0, m_form.get(), [&] {
                QTest::keyClick(c.target, Qt::Key_Escape);
                // Read before close(), which would make the answer the same for every case. The
                // close is still needed where Escape leaves the dialog open, or the click below
                // would not return.
                stillOpen = f->isVisible();
                f->close();
            });
            control<QPushButton>(*m_form, "editButton")->click();
            QCOMPARE(stillOpen, !c.closes);
        }
    }

    // Deletes from the bottom row upwards until the list is empty, after one refused attempt.
    void deleteAsksAndLeavesABlankRowForTheLastHost() {
        selectGridRow(*m_form, 3);
        m_dialogs->answers = {Dialogs::Answer::No};
        control<QPushButton>(*m_form, "deleteButton")->click();
        QCOMPARE(hostAliases().size(), 3);
        QCOMPARE(m_dialogs->messages[0].text, QString("Do you really want to delete this item?"));
        QCOMPARE(m_dialogs->messages[0].caption, QString("Confirm"));

        control<QPushButton>(*m_form, "deleteButton")
            ->click(); // Yes: fw3 goes, the selection moves to the new last row
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        // Two hosts and the header row make three.
        QCOMPARE(gridRowCount(*m_form), 3);
        QCOMPARE(gridRow(*m_form), 2);
        // Removes fw2 and then fw1 without selecting anything in between, because the selection
        // moves to the new last row after each delete.
        control<QPushButton>(*m_form, "deleteButton")->click();
        control<QPushButton>(*m_form, "deleteButton")->click();
        QVERIFY(hostAliases().isEmpty());
        // The header and one blank row remain; the loop checks that all seven cells of that row
        // are empty.
        QCOMPARE(gridRowCount(*m_form), 2);
        for (int c = 0; c < 7; ++c)
            QCOMPARE(gridCell(*m_form, c, 1), QString());
        control<QPushButton>(*m_form, "deleteButton")->click(); // the blank row erases nothing
        QVERIFY(hostAliases().isEmpty());
    }

    void pingShowsTheReplyAndActivationRestoresTheHint() {
        HostEditorDialog* f = control<HostEditorDialog>(*m_form, "hostEditor");
        selectGridRow(*m_form, 1);
        QString line;
        whileOpen([&] { control<QPushButton>(*m_form, "editButton")->click(); },
                  [&] {
                      // Activating the window puts the hint back into the label. An activation
                      // arriving late could wipe out the reply, so it has to be over before the
                      // ping starts.
                      QVERIFY(QTest::qWaitForWindowActive(f)); // as when a user clicks
                      control<QLineEdit>(*f, "hostEdit")->setText("127.0.0.1");
                      // The address was just changed and not saved, which turns Ping off. The
                      // button is enabled by hand so that the click works without storing the
                      // host.
                      control<QPushButton>(*f, "pingButton")->setEnabled(true);
                      control<QPushButton>(*f, "pingButton")->click();
                      // The answer comes later: the window never waits on the host.
                      QCOMPARE(control<QLabel>(*f, "pingLabel")->text(),
                               QString("Your can save a host properties "
                                       "and check the host with the Ping "
                                       "button"));
                      // Keeps events running and looks again until the reply is there or the time
                      // limit of the macro is reached.
                      QTRY_VERIFY2(control<QLabel>(*f, "pingLabel")->text().startsWith("Reply"),
                                   qPrintable(control<QLabel>(*f, "pingLabel")->text()));
                      // Kept here because onActivated() on the next line replaces the label's text
                      // with the hint.
                      line = control<QLabel>(*f, "pingLabel")->text();
                      f->onActivated();
                  });
        // The doubled blanks are part of the expected text. The time is matched as whole
        // milliseconds of any length, since it differs from run to run.
        QVERIFY2(QRegularExpression(
                     R"(^Reply from:  127\.0\.0\.1  \[127\.0\.0\.1\]  with  time = \d+ ms$)")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        QCOMPARE(control<QLabel>(*f, "pingLabel")->text(),
                 QString("Your can save a host properties and check the host "
                         "with the Ping button"));
        // With an empty address pingHost() must do nothing. It is called directly, and the label
        // holds a marker text that a reply, an error or the hint would overwrite.
        control<QLineEdit>(*f, "hostEdit")->clear();
        control<QLabel>(*f, "pingLabel")->setText("kept");
        f->pingHost();
        // An answer would come later, so the label is only checked after giving it 300 ms to
        // arrive.
        QTest::qWait(300);
        QCOMPARE(control<QLabel>(*f, "pingLabel")->text(), QString("kept"));
    }
};

// Supplies main() with the application object the widgets need and runs the private slots as
// tests. The .moc file is included below because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(HostEditorTest)
#include "HostEditorTest.moc"
