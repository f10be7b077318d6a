// The main window as the working copy of the store: loader, pages, settings
// page, store folder and log table, driven through the real widgets.
#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/Autostart.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Types into an editable combo box as a user does (one change per key).
void typeInto(QComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::ScriptedDialogs> dialogs;

    std::unique_ptr<TForm1> makeForm() {
        auto form = std::make_unique<TForm1>();
        form->FormActivate();
        return form;
    }

private slots:
    void init() {
        home = std::make_unique<test::TempHome>();
        QDir::setCurrent(home->path());
        dialogs = std::make_unique<test::ScriptedDialogs>();
    }
    void cleanup() {
        dialogs.reset();
        home.reset();
    }

    void firstStartShowsDefaults() {
        auto form = makeForm();
        QCOMPARE(form->ComboBox3->currentText(), QString("00"));
        QCOMPARE(form->ComboBox4->currentText(), QString("00"));
        QCOMPARE(form->ComboBox2->currentText(), QString("Every day"));
        QCOMPARE(form->ComboBox1->currentText(), QString("2"));
        QCOMPARE(form->ComboBox5->currentText(), QString("2"));
        QVERIFY(!form->CheckBox1->isChecked() && !form->CheckBox9->isChecked());
        QVERIFY(!form->ComboBox2->isEnabled() && !form->DownloadDays[0]->isEnabled());
        QCOMPARE(form->StringGrid1->RowCount(), 2);
        QCOMPARE(form->StringGrid1->Cells(0, 1), QString());
        QCOMPARE(form->StringGrid1->Cells(0, 0), QString("Device Name / Alias"));
        QCOMPARE(form->StringGrid1->Cells(2, 0), QString("Status"));
        QCOMPARE(form->StorePath, QDir::currentPath());
        QCOMPARE(form->Label1->toolTip(), QDir::currentPath());
        QCOMPARE(form->StatusPanel1->text(), QString(" Err:"));
        QVERIFY(QFile::exists(LogFilePath(form->StorePath)));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void hostsListInCaseInsensitiveOrderWithPlainCredentials() {
        storeHost({"b", "10.0.0.2"});
        storeHost({.alias = "A", .host = "10.0.0.1", .status = "OFF", .user = QString(300, 'u')});
        storeHost({"c", "10.0.0.3"});
        {
            SettingsStore store(HostsKeyPath);
            store.WriteString("d", "Host", "no other values");
        }
        auto form = makeForm();
        const StringGrid* grid = form->StringGrid1;
        QCOMPARE(grid->RowCount(), 5);
        QCOMPARE(grid->Cells(0, 1), QString("A"));
        QCOMPARE(grid->Cells(0, 2), QString("b"));
        QCOMPARE(grid->Cells(0, 3), QString("c"));
        QCOMPARE(grid->Cells(2, 1), QString("OFF"));
        QCOMPARE(grid->Cells(3, 1), QString(255, 'u'));
        QCOMPARE(grid->Cells(4, 2), QString("secret"));
        QCOMPARE(grid->Cells(6, 2), QString("1"));
        QCOMPARE(grid->Cells(2, 4), QString()); // a missing value shows empty
        for (int c = 3; c < 7; ++c)
            QVERIFY(grid->isColumnHidden(c));

        // The selection is put back, or moves to the last row when it is gone.
        form->StringGrid1->setRow(4);
        {
            SettingsStore store(HostsKeyPath);
            store.EraseSection("d");
        }
        form->Button2Click();
        QCOMPARE(grid->RowCount(), 4);
        QCOMPARE(grid->Row(), 3);
    }

    void loaderOnlyChecksBoxesAndWritesThemBack() {
        setSys("DMonday", "01");
        setSys("DScheduling", "1");
        setSys("DSchedMenu", "Only selected days");
        setSys("RScheduling", "1");
        auto form = makeForm();
        QVERIFY(form->DownloadDays[0]->isChecked());
        QCOMPARE(sysValue("DMonday"), QString("1")); // the box's handler wrote it back
        QVERIFY(form->DownloadDays[3]->isEnabled()); // day mode read before the enable box
        QCOMPARE(TForm1::SilentBackupErrors, 1);
        // Reboot group with "Every day": day mode and time enabled, weekdays not.
        QVERIFY(form->ComboBox6->isEnabled() && form->ComboBox7->isEnabled());
        QVERIFY(!form->RebootDays[0]->isEnabled());
        QCOMPARE(TForm1::SilentRebootErrors, 1);

        // "0" in the store never unchecks a box the window holds checked.
        setSys("DMonday", "0");
        form->Button2Click();
        QVERIFY(form->DownloadDays[0]->isChecked());
    }

    void loadErrorStopsAtTheBadValue() {
        setSys("DTries", "7");
        auto form = makeForm();
        QCOMPARE(form->ComboBox1->currentText(), QString("7"));
        setSys("Logging", "x");
        setSys("DTries", "9");
        setSys("DHours", "05");
        form->Button2->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].text, QString("'x' is not a valid integer value"));
        QCOMPARE(dialogs->messages[0].caption, QString("cfgvault"));
        QCOMPARE(form->ComboBox3->currentText(), QString("05")); // read before the error
        QCOMPARE(form->ComboBox1->currentText(), QString("7"));  // after it: unchanged
    }

    void settingsControlsWriteTheirValues() {
        auto form = makeForm();
        const struct {
            QCheckBox* box;
            const char* ident;
        } boxes[] = {
            {form->CheckBox1, "DScheduling"},    {form->CheckBox12, "RScheduling"},
            {form->DownloadDays[0], "DMonday"},  {form->DownloadDays[6], "DSunday"},
            {form->RebootDays[2], "RWednesday"}, {form->RebootDays[5], "RSaturday"},
            {form->CheckBox9, "Logging"},        {form->CheckBox11, "Minimized"},
        };
        for (const auto& b : boxes) {
            b.box->setEnabled(true);
            b.box->click();
            QCOMPARE(sysValue(b.ident), QString("1"));
            b.box->click();
            QCOMPARE(sysValue(b.ident), QString("0"));
        }
        const struct {
            QComboBox* box;
            const char* ident;
            const char* text;
        } combos[] = {
            {form->ComboBox3, "DHours", "07"},
            {form->ComboBox4, "DMinutes", "45"},
            {form->ComboBox7, "RHours", "23"},
            {form->ComboBox8, "RMinutes", "5"},
            {form->ComboBox2, "DSchedMenu", "Only selected days"},
            {form->ComboBox6, "RSchedMenu", "every day"},
        };
        for (const auto& c : combos) {
            c.box->setEnabled(true);
            typeInto(c.box, c.text);
            QCOMPARE(sysValue(c.ident), QString(c.text));
        }
        // A text set by the program writes nothing.
        form->ComboBox3->setEditText("11");
        QCOMPARE(sysValue("DHours"), QString("07"));

        // Either retry box writes both values.
        typeInto(form->ComboBox5, "15");
        QCOMPARE(sysValue("RTries"), QString("15"));
        QCOMPARE(sysValue("DTries"), QString("2"));
        typeInto(form->ComboBox1, "4");
        QCOMPARE(sysValue("DTries"), QString("4"));
        QCOMPARE(sysValue("RTries"), QString("15"));
    }

    void scheduleBoxesEnableTheirGroup() {
        auto form = makeForm();
        const struct {
            bool enabled;
            const char* dayMode;
            bool timeEnabled;
            bool daysEnabled;
        } cases[] = {
            {false, "Every day", false, false},
            {true, "Every day", true, false},
            {true, "Only selected days", true, true},
            {true, "anything else", true, true},
        };
        for (const auto& c : cases) {
            form->ComboBox2->setEditText(c.dayMode);
            form->CheckBox1->setChecked(!c.enabled);
            form->CheckBox1->setChecked(c.enabled);
            QCOMPARE(form->ComboBox3->isEnabled(), c.timeEnabled);
            QCOMPARE(form->Label3->isEnabled(), c.timeEnabled);
            QCOMPARE(form->ComboBox2->isEnabled(), c.timeEnabled);
            for (QCheckBox* day : form->DownloadDays)
                QCOMPARE(day->isEnabled(), c.daysEnabled);
            QCOMPARE(TForm1::SilentBackupErrors, c.enabled ? 1 : 0);
        }
        // The day mode switches the weekday boxes and writes its text each time.
        form->CheckBox12->setChecked(true);
        typeInto(form->ComboBox6, "Only selected days");
        QVERIFY(form->RebootDays[0]->isEnabled());
        form->ComboBox6->setEditText("");
        typeInto(form->ComboBox6, "Every day");
        QVERIFY(!form->RebootDays[0]->isEnabled());
        QCOMPARE(sysValue("RSchedMenu"), QString("Every day"));
    }

    void typedScheduleTextsAreKeptAsTyped() {
        auto form = makeForm();
        form->CheckBox1->setChecked(true);
        typeInto(form->ComboBox2, "Only selected days");
        typeInto(form->ComboBox2, "every day");
        QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Return);
        QCOMPARE(form->ComboBox2->currentText(), QString("every day"));
        QCOMPARE(sysValue("DSchedMenu"), QString("every day"));
        QVERIFY(form->DownloadDays[0]->isEnabled()); // still a schedule of selected days

        typeInto(form->ComboBox3, "0");
        QTest::keyClick(form->ComboBox3->lineEdit(), Qt::Key_Return);
        QCOMPARE(sysValue("DHours"), QString("0"));

        // Picking from the list still writes the item.
        QTest::keyClick(form->ComboBox2, Qt::Key_Down);
        QTest::keyClick(form->ComboBox2, Qt::Key_Up);
        QCOMPARE(form->ComboBox2->currentText(), QString("Every day"));
        QCOMPARE(sysValue("DSchedMenu"), QString("Every day"));
        QVERIFY(!form->DownloadDays[0]->isEnabled());
    }

    void autostartEntryFollowsTheBox() {
        auto form = makeForm();
        const QString entry = Autostart::entryFile();
        form->CheckBox10->click();
        QCOMPARE(sysValue("Start"), QString("1"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(
            ("Exec=" + Autostart::execLine(QCoreApplication::applicationFilePath())).toUtf8()));
        file.close();

        // A moved executable: the first load of a new start writes the entry again.
        QFile::remove(entry);
        form.reset();
        form = makeForm();
        QVERIFY(form->CheckBox10->isChecked());
        QVERIFY(QFile::exists(entry));

        form->CheckBox10->click();
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(sysValue("Start"), QString("0"));
        form->CheckBox10->click(); // unticking without an entry is no error either
        form->CheckBox10->click();
        QVERIFY(dialogs->messages.isEmpty());

        // A folder that cannot be written: the error, and "Start" stays unwritten.
        QDir(Autostart::entryFile()).removeRecursively();
        QDir(home->path() + "/home/autostart").removeRecursively();
        QFile blocker(home->path() + "/home/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        form->CheckBox10->click();
        QVERIFY(form->CheckBox10->isChecked());
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].text, QString("Failed to set data for 'cfgvault.exe'"));
        QCOMPARE(sysValue("Start"), QString("0"));
    }

    void missingStoreFolderIsDemandedUntilChosen() {
        const QString chosen = home->path() + "/backups";
        QDir().mkpath(chosen);
        setSys("Path", home->path() + "/gone");
        dialogs->folders = {QString(), QString(), chosen};
        auto form = makeForm();
        QCOMPARE(dialogs->messages.size(), 3);
        for (const auto& m : dialogs->messages) {
            QCOMPARE(m.text, "Path '" + home->path() + "/gone' not found, please set path! ");
            QCOMPARE(m.caption, QString("Error"));
        }
        QCOMPARE(dialogs->folderTitles.value(0), QString("Please specify a directory"));
        QCOMPARE(form->StorePath, chosen);
        QCOMPARE(sysValue("Path"), chosen);
        QVERIFY(QFile::exists(chosen + "/cfgvault.log"));

        // "Browse" with the same folder writes nothing; with another it writes it.
        setSys("Path", "sentinel");
        dialogs->folders = {chosen};
        form->BitBtn5->click();
        QCOMPARE(sysValue("Path"), QString("sentinel"));
        const QString other = home->path() + "/other";
        QDir().mkpath(other);
        AppendLogLine("d|t|[Inf] in other", LogFilePath(other));
        dialogs->folders = {other};
        form->BitBtn5->click();
        QCOMPARE(sysValue("Path"), other);
        QCOMPARE(form->LogTable->cell(2, 1), QString("[Inf] in other"));
    }

    void logTableNewestFirstAndClear() {
        auto form = makeForm();
        const QString log = LogFilePath(form->StorePath);
        for (const char* line : {"d|t|[Inf] a", "d|t|[Err] b", "d|t|[Inf] c"})
            AppendLogLine(line, log);
        AppendLogLine(LogSeparatorLine(), log);
        form->Button1->click();
        QCOMPARE(form->LogTable->rowCount(), 4);
        QCOMPARE(form->LogTable->cell(1, 1), QString(15, '-'));
        QCOMPARE(form->LogTable->cell(2, 4), QString("[Inf] a"));
        form->BitBtn7->click();
        QVERIFY(QFile::exists(log));
        QCOMPARE(QFileInfo(log).size(), 0);
        QCOMPARE(form->LogTable->rowCount(), 1);
        QCOMPARE(form->LogTable->cell(2, 1), QString());
    }

    void tabsShowTheirPage() {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTabBar* tabs = form->TabControl1Tabs;
        QCOMPARE(tabs->tabText(0), QString(" m0n0wall hosts "));
        QCOMPARE(tabs->tabText(1), QString(" Settings "));
        QCOMPARE(tabs->tabText(2), QString(" Log "));
        auto clickTab = [&](int index) {
            const QPoint at = tabs->tabRect(index).center();
            QTest::mouseMove(tabs, at);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, at);
        };
        clickTab(1);
        QCOMPARE(form->HoveredTab, 1);
        QVERIFY(form->GroupBox4->isVisible() && form->BitBtn8->isVisible());
        QVERIFY(form->GroupBox2->isVisible() && form->GroupBox5->isVisible());
        QVERIFY(!form->GroupBox1->isVisible() && !form->BitBtn1->isVisible());
        clickTab(2);
        QVERIFY(form->GroupBox9->isVisible() && form->BitBtn7->isVisible());
        QVERIFY(!form->GroupBox4->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->StringGrid2));
        clickTab(0);
        QVERIFY(form->GroupBox1->isVisible() && form->BitBtn4->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->StringGrid1));
        for (QWidget* w :
             {static_cast<QWidget*>(form->BitBtn10), static_cast<QWidget*>(form->BitBtn6),
              static_cast<QWidget*>(form->BitBtn3), form->StatusBar1})
            QVERIFY(w->isVisible());
        // A change by keyboard (or by the program) shows the selected tab's page.
        tabs->setCurrentIndex(2);
        QCOMPARE(form->shownPage(), 2);
        // Also after a press on the tab already shown, which changes nothing.
        QTest::mouseMove(tabs, tabs->tabRect(2).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QTest::mouseMove(tabs, tabs->tabRect(0).center());
        tabs->setCurrentIndex(1);
        QCOMPARE(form->shownPage(), 1);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
