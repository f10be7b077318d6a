// The host editor and the host list commands, through the real widgets.
#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "gui/TForm2.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"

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

struct EditorState {
    QString caption, host, alias, user, pass, status;
    bool https, reboot, actions, hint;
};

EditorState stateOf(const TForm2* f) {
    return {f->windowTitle(),          f->Edit1->text(),          f->Edit2->text(),
            f->Edit3->text(),          f->Edit4->text(),          f->ComboBox1->currentText(),
            f->CheckBox1->isChecked(), f->CheckBox2->isChecked(), f->BitBtn6->isEnabled(),
            !f->Label7->isHidden()};
}

void type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class HostEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // Runs `inside` while the editor is shown modally by `open`, then closes it.
    void whileOpen(const std::function<void()>& open, const std::function<void()>& inside) {
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            ran = true;
            inside();
            form->Form2->close();
        });
        open();
        QVERIFY(ran);
    }

private slots:
    void init() {
        home = std::make_unique<test::TempHome>();
        QDir::setCurrent(home->path());
        dialogs = std::make_unique<test::ScriptedDialogs>();
        storeHost({.alias = "fw1", .host = "192.0.2.1", .https = "1", .reboot = "0"});
        storeHost({"fw2", "192.0.2.2"});
        storeHost({"fw3", "192.0.2.3"});
        form = std::make_unique<TForm1>();
        form->FormActivate();
    }
    void cleanup() {
        form.reset();
        dialogs.reset();
        home.reset();
    }

    void addAndEditOpenTheirStates() {
        form->StringGrid1->setRow(1);
        EditorState edit{}, add{}, byDoubleClick{}, byEnter{};
        whileOpen([&] { form->BitBtn4->click(); }, [&] { edit = stateOf(form->Form2); });
        whileOpen([&] { form->BitBtn1->click(); }, [&] { add = stateOf(form->Form2); });
        QCOMPARE(edit.caption, QString("Edit Host"));
        QCOMPARE(edit.host, QString("192.0.2.1"));
        QCOMPARE(edit.alias, QString("fw1"));
        QCOMPARE(edit.pass, QString("secret"));
        QVERIFY(edit.https && !edit.reboot && edit.actions && !edit.hint);
        QCOMPARE(add.caption, QString("Add Host"));
        QVERIFY(add.host.isEmpty() && add.alias.isEmpty() && add.user.isEmpty() &&
                add.pass.isEmpty());
        QCOMPARE(add.status, QString("ON"));
        QVERIFY(!add.https && add.reboot && !add.actions && add.hint);
        QCOMPARE(form->Form2->Edit4->echoMode(), QLineEdit::Password);

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QRect cell = form->StringGrid1->visualItemRect(form->StringGrid1->item(0, 0));
        whileOpen(
            [&] {
                // An item view takes a double click on the cell it was pressed on.
                QWidget* viewport = form->StringGrid1->viewport();
                QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
                QTest::mousePress(viewport, Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
            },
            [&] { byDoubleClick = stateOf(form->Form2); });
        whileOpen([&] { QTest::keyClick(form->StringGrid1, Qt::Key_Return); },
                  [&] { byEnter = stateOf(form->Form2); });
        QCOMPARE(byDoubleClick.alias, QString("fw1"));
        QCOMPARE(byEnter.caption, QString("Edit Host"));
        QCOMPARE(byEnter.alias, QString("fw1"));

        // Below the rows a double click edits the current row too.
        form->StringGrid1->setRow(2);
        EditorState belowRows{};
        const QPoint below(cell.center().x(), form->StringGrid1->viewport()->height() - 5);
        QVERIFY(!form->StringGrid1->indexAt(below).isValid());
        whileOpen(
            [&] {
                QTest::mousePress(form->StringGrid1->viewport(), Qt::LeftButton, {}, below);
                QTest::mouseDClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, below);
            },
            [&] { belowRows = stateOf(form->Form2); });
        QCOMPARE(belowRows.alias, QString("fw2"));
    }

    void bothWindowsOpenAtTheCentreOfTheDesktop() {
        // Centred up to the window frame, which the window system adds.
        const QRect free = form->screen()->availableGeometry();
        auto centred = [&](const QRect& window) {
            return (window.center() - free.center()).manhattanLength() <= 8;
        };
        QVERIFY(centred(form->geometry()));
        form->move(free.topLeft());
        QRect editor;
        whileOpen([&] { form->BitBtn1->click(); }, [&] { editor = form->Form2->geometry(); });
        QVERIFY(centred(editor));
    }

    void theCurrentRowStaysSelected() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        StringGrid* grid = form->StringGrid1;
        grid->setRow(2);
        const QPoint at = grid->visualItemRect(grid->item(1, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QVERIFY(grid->selectionModel()->isRowSelected(1, {}));
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid->Row(), 2);
    }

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
        };
        TForm2* f = form->Form2;
        for (const auto& c : cases) {
            dialogs->messages.clear();
            f->Edit1->setText(c.host);
            f->Edit2->setText(c.alias);
            f->Edit3->setText(c.user);
            f->Edit4->setText(c.pass);
            f->BitBtn2->click();
            QCOMPARE(dialogs->messages.size(), 1);
            QString expected = c.message;
            if (expected.endsWith("..."))
                QVERIFY2(dialogs->messages[0].text.startsWith(expected.chopped(3)),
                         qPrintable(dialogs->messages[0].text));
            else
                QCOMPARE(dialogs->messages[0].text, expected); // trailing blanks included
            QCOMPARE(dialogs->messages[0].caption, QString("Error"));
            QCOMPARE(hostAliases(), QStringList({"fw1", "fw2", "fw3"}));
        }
    }

    void saveStoresSelectsAndKeepsRenamedHosts() {
        TForm2* f = form->Form2;
        whileOpen([&] { form->BitBtn1->click(); },
                  [&] {
                      type(f->Edit1, "10.0.0.9:8443");
                      type(f->Edit2, "Branch");
                      type(f->Edit3, "root");
                      type(f->Edit4, "pw");
                      f->ComboBox1->setEditText("on");
                      f->BitBtn2->click();
                      QCOMPARE(form->StringGrid1->Cells(0, form->StringGrid1->Row()),
                               QString("Branch"));
                      QVERIFY(f->BitBtn6->isEnabled() && f->Label7->isHidden());
                  });
        QCOMPARE(hostValue("Branch", "Host"), QString("10.0.0.9:8443"));
        QCOMPARE(CredentialTransform(hostValue("Branch", "Pass"), 0), QString("pw"));
        QVERIFY(hostValue("Branch", "Pass") != QString("pw"));
        QCOMPARE(hostValue("Branch", "Status"), QString("on"));
        QCOMPARE(hostValue("Branch", "Https"), QString("0"));
        QCOMPARE(hostValue("Branch", "Reboot"), QString("1"));

        // Renaming writes a new host and keeps the old one.
        form->StringGrid1->setRow(2); // fw1 (Branch sorts first)
        whileOpen([&] { form->BitBtn4->click(); },
                  [&] {
                      type(f->Edit2, "fw9");
                      f->BitBtn2->click();
                  });
        QCOMPARE(hostAliases(), QStringList({"Branch", "fw1", "fw2", "fw3", "fw9"}));
        QCOMPARE(form->StringGrid1->Cells(0, form->StringGrid1->Row()), QString("fw9"));
    }

    void statusIsStoredAsTypedAndChosenFromTheList() {
        TForm2* f = form->Form2;
        form->StringGrid1->setRow(2); // fw2
        const struct {
            QString keys;
            bool enter;
            QString stored;
        } cases[] = {{"of", false, "of"}, {"on", true, "on"}, {"OFF", true, "OFF"}};
        for (const auto& c : cases) {
            whileOpen([&] { form->BitBtn4->click(); },
                      [&] {
                          type(f->ComboBox1->lineEdit(), c.keys);
                          if (c.enter)
                              QTest::keyClick(f->ComboBox1->lineEdit(), Qt::Key_Return);
                          f->BitBtn2->click();
                      });
            QCOMPARE(hostValue("fw2", "Status"), c.stored);
        }
        whileOpen([&] { form->BitBtn4->click(); },
                  [&] {
                      f->ComboBox1->setCurrentIndex(0); // "OFF"
                      QTest::keyClick(f->ComboBox1, Qt::Key_Down);
                      QCOMPARE(f->ComboBox1->currentText(), QString("ON"));
                      f->BitBtn2->click();
                  });
        QCOMPARE(hostValue("fw2", "Status"), QString("ON"));
    }

    void changeTrackingFollowsTheFields() {
        TForm2* f = form->Form2;
        form->StringGrid1->setRow(2); // fw2
        whileOpen([&] { form->BitBtn4->click(); },
                  [&] {
                      type(f->Edit1, "192.0.2.99");
                      QVERIFY(!f->BitBtn4->isEnabled() && !f->BitBtn3->isEnabled());
                      QVERIFY(!f->Label7->isHidden());
                      type(f->Edit1, "192.0.2.2");
                      QVERIFY(f->BitBtn4->isEnabled() && f->Label7->isHidden());
                      f->CheckBox1->click();
                      QVERIFY(!f->BitBtn6->isEnabled());
                      f->CheckBox1->click();
                      QVERIFY(f->BitBtn6->isEnabled());
                  });
        // A stored Https other than "1" or "0" never equals the editor's.
        storeHost({.alias = "odd", .host = "192.0.2.7", .https = "2"});
        form->Button2Click();
        form->StringGrid1->setRow(4);
        whileOpen([&] { form->BitBtn4->click(); },
                  [&] {
                      f->CheckBox2->click();
                      f->CheckBox2->click();
                      QVERIFY(!f->BitBtn6->isEnabled() && !f->Label7->isHidden());
                  });
    }

    void escapeClosesFromTheBoundControlsOnly() {
        TForm2* f = form->Form2;
        const struct {
            QWidget* target;
            bool closes;
        } cases[] = {{f->Edit1, true},   {f->Edit4, true},      {f->CheckBox1, true},
                     {f->BitBtn2, true}, {f->CheckBox2, false}, {f->BitBtn6, false}};
        for (const auto& c : cases) {
            bool stillOpen = false;
            QTimer::singleShot(0, form.get(), [&] {
                QTest::keyClick(c.target, Qt::Key_Escape);
                stillOpen = f->isVisible();
                f->close();
            });
            form->BitBtn4->click();
            QCOMPARE(stillOpen, !c.closes);
        }
    }

    void deleteAsksAndLeavesABlankRowForTheLastHost() {
        form->StringGrid1->setRow(3);
        dialogs->answers = {Dialogs::Answer::No};
        form->BitBtn2->click();
        QCOMPARE(hostAliases().size(), 3);
        QCOMPARE(dialogs->messages[0].text, QString("Do you really want to delete this item?"));
        QCOMPARE(dialogs->messages[0].caption, QString("Confirm"));

        form->BitBtn2->click(); // Yes: fw3 goes, the selection moves to the new last row
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        QCOMPARE(form->StringGrid1->RowCount(), 3);
        QCOMPARE(form->StringGrid1->Row(), 2);
        form->BitBtn2->click();
        form->BitBtn2->click();
        QVERIFY(hostAliases().isEmpty());
        QCOMPARE(form->StringGrid1->RowCount(), 2);
        for (int c = 0; c < 7; ++c)
            QCOMPARE(form->StringGrid1->Cells(c, 1), QString());
        form->BitBtn2->click(); // the blank row erases nothing
        QVERIFY(hostAliases().isEmpty());
    }

    void pingShowsTheReplyAndActivationRestoresTheHint() {
        TForm2* f = form->Form2;
        form->StringGrid1->setRow(1);
        QString line;
        whileOpen([&] { form->BitBtn4->click(); },
                  [&] {
                      f->Edit1->setText("127.0.0.1");
                      f->BitBtn3->setEnabled(true);
                      f->BitBtn3->click();
                      line = f->Label6->text();
                      f->FormActivate();
                  });
        QVERIFY2(QRegularExpression(
                     R"(^Reply from:  127\.0\.0\.1  \[127\.0\.0\.1\]  with  time = \d+ ms$)")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        QCOMPARE(f->Label6->text(), QString("Your can save a host properties and check the host "
                                            "with the Ping button"));
        f->Edit1->clear();
        f->Label6->setText("kept");
        f->BitBtn3Click();
        QCOMPARE(f->Label6->text(), QString("kept"));
    }
};

QTEST_MAIN(HostEditorTest)
#include "HostEditorTest.moc"
