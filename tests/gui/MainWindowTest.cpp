// The main window as the working copy of the store: loader, pages, settings
// page, store folder and log table, driven through the real widgets.
#include "gui/MainWindow.h"
#include "gui/ApplicationIcon.h"
#include "gui/ErrorGuard.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/Autostart.h"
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
    // The delete and the letters arrive as separate edits, so a handler that writes to the store
    // also sees the unfinished texts. Check the stored value only after this call has returned.
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

// Each test builds its own window on a fresh home folder and compares what the widgets show with
// what the store holds. Values put in the store with setSys() act on a window at its next load,
// not at once.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;

    // activate() does the first load from the store, so whatever the window should start with has
    // to be stored before this call.
    std::unique_ptr<MainWindow> makeForm() {
        auto form = std::make_unique<MainWindow>();
        form->activate();
        return form;
    }

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        // Relative paths also end up inside the temporary home.
        QDir::setCurrent(m_home->path());
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
    }
    void cleanup() {
        // The window is a local of the test and is already gone here, so nothing can still ask for
        // a dialog or a file.
        m_dialogs.reset();
        m_home.reset();
    }

    void firstStartShowsDefaults() {
        auto form = makeForm();
        QCOMPARE(control<QComboBox>(*form, "backupHourCombo")->currentText(), QString("00"));
        QCOMPARE(control<QComboBox>(*form, "backupMinuteCombo")->currentText(), QString("00"));
        QCOMPARE(control<QComboBox>(*form, "backupDaysCombo")->currentText(), QString("Every day"));
        QCOMPARE(control<QComboBox>(*form, "backupRetriesCombo")->currentText(), QString("2"));
        QCOMPARE(control<QComboBox>(*form, "rebootRetriesCombo")->currentText(), QString("2"));
        QVERIFY(!control<QCheckBox>(*form, "backupScheduleCheck")->isChecked() &&
                !control<QCheckBox>(*form, "loggingCheck")->isChecked());
        // With the schedule box off, neither the day mode nor the weekdays can be changed.
        QVERIFY(!control<QComboBox>(*form, "backupDaysCombo")->isEnabled() &&
                !dayChecks(*form, "backup")[0]->isEnabled());
        // gridCell() takes the column first and then the row, and row 0 holds the titles. Without
        // hosts one blank row remains below them, which makes the count 2.
        QCOMPARE(gridRowCount(*form), 2);
        QCOMPARE(gridCell(*form, 0, 1), QString());
        QCOMPARE(gridCell(*form, 0, 0), QString("Device Name / Alias"));
        QCOMPARE(gridCell(*form, 2, 0), QString("Status"));
        // The window's first start settles the store folder as a command's does.
        const QString storeFolder = qEnvironmentVariable("CFGVAULT_HOME") + "/data";
        // The same folder has to turn up in three places: the window's own member, the label's
        // tooltip and the stored "Path".
        QCOMPARE(form->storePath, storeFolder);
        QCOMPARE(control<QLabel>(*form, "storeFolderLabel")->toolTip(), storeFolder);
        QCOMPARE(sysValue("Path"), storeFolder);
        // On Unix, Qt reports the owner's rights a second time as the rights of the current user,
        // so both sets are listed. The comparison is exact: a right for group or others would fail
        // it.
        QVERIFY(QFile::permissions(storeFolder) ==
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser));
        QCOMPARE(control<QLabel>(*form, "errorCountText")->text(), QString(" Err:"));
        // The log file is there although the logging box is off.
        QVERIFY(QFile::exists(logFilePath(form->storePath)));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The window's and the tray's icon is drawn at their sizes whether or not
    // the toolkit reads SVG (the Windows build's does not).
    void theIconIsDrawnWithOrWithoutAnSvgReader() {
        auto form = makeForm();
        QVERIFY(!form->windowIcon().pixmap(32, 32).isNull());
        const QIcon renditions = applicationIcon(false);
        // availableSizes() shows that a picture of this very size is held. The pixmap check alone
        // would also accept one scaled down from a larger size.
        for (const int size : {16, 24, 32, 48, 256}) {
            QVERIFY(renditions.availableSizes().contains(QSize(size, size)));
            QCOMPARE(renditions.pixmap(size, size).size(), QSize(size, size));
        }
    }

    void hostsListInCaseInsensitiveOrderWithPlainCredentials() {
        storeHost({"b", "10.0.0.2"});
        // The user name is longer than the grid takes: 300 characters are stored and the cell
        // below holds 255.
        storeHost({.alias = "A", .host = "10.0.0.1", .status = "OFF", .user = QString(300, 'u')});
        storeHost({"c", "10.0.0.3"});
        {
            // The block ends the store object before the window opens the same key.
            SettingsStore store(HostsKeyPath);
            store.writeString("d", "Host", "no other values");
        }
        auto form = makeForm();
        // One title row and four hosts make 5 rows.
        QCOMPARE(gridRowCount(*form), 5);
        QCOMPARE(gridCell(*form, 0, 1), QString("A"));
        QCOMPARE(gridCell(*form, 0, 2), QString("b"));
        QCOMPARE(gridCell(*form, 0, 3), QString("c"));
        QCOMPARE(gridCell(*form, 2, 1), QString("OFF"));
        // Columns 3, 4 and 6 are read from the cells behind the view, which hold more than the
        // three columns the model shows.
        QCOMPARE(gridCell(*form, 3, 1), QString(255, 'u'));
        QCOMPARE(gridCell(*form, 4, 2), QString("secret"));
        QCOMPARE(gridCell(*form, 6, 2), QString("1"));
        QCOMPARE(gridCell(*form, 2, 4), QString()); // a missing value shows empty
        // The credentials and switches never show: the grid has three columns.
        QCOMPARE(control<HostGrid>(*form, "hostGrid")->model()->columnCount(), 3);

        // The selection is put back, or moves to the last row when it is gone.
        selectGridRow(*form, 4);
        {
            // Row 4 is "d". Once it is erased, the title row and three hosts are left, so the
            // count falls to 4 and the selection moves to row 3, the host "c".
            SettingsStore store(HostsKeyPath);
            store.eraseSection("d");
        }
        form->reloadFromStore();
        QCOMPARE(gridRowCount(*form), 4);
        QCOMPARE(gridRow(*form), 3);
    }

    void loaderOnlyChecksBoxesAndWritesNothingBack() {
        // "01" counts as checked, but a box writes "1" or "0". Had loading triggered the box's own
        // write, the text would have changed to "1", and the check below would show it.
        setSys("DMonday", "01");
        setSys("DScheduling", "1");
        setSys("DSchedMenu", "Only selected days");
        setSys("RScheduling", "1");
        auto form = makeForm();
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked());
        QCOMPARE(sysValue("DMonday"), QString("01"));        // loading writes nothing back
        QVERIFY(dayChecks(*form, "backup")[3]->isEnabled()); // day mode read before the enable box
        // Nothing sets this directly: it follows from the stored schedule switch, as it does for
        // the reboot group further down.
        QCOMPARE(form->silentBackupErrors(), true);
        // Reboot group with "Every day": day mode and time enabled, weekdays not.
        QVERIFY(control<QComboBox>(*form, "rebootDaysCombo")->isEnabled() &&
                control<QComboBox>(*form, "rebootHourCombo")->isEnabled());
        QVERIFY(!dayChecks(*form, "reboot")[0]->isEnabled());
        QCOMPARE(form->silentRebootErrors(), true);

        // "0" in the store never unchecks a box the window holds checked.
        setSys("DMonday", "0");
        form->reloadFromStore();
        // The box was checked by the first load, and the second load leaves it so.
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked());
    }

    void loadErrorStopsAtTheBadValue() {
        // This first load is a good one and puts "7" in the box, which gives the failed load
        // something to leave unchanged.
        setSys("DTries", "7");
        auto form = makeForm();
        QCOMPARE(control<QComboBox>(*form, "backupRetriesCombo")->currentText(), QString("7"));
        setSys("Logging", "x");
        setSys("DTries", "9");
        setSys("DHours", "05");
        // The error leaves reloadFromStore() midway, and guarded() turns it into a message box.
        // The hour is read before "Logging" and the retries after it, so the window ends up with
        // the new "05" beside the old "7", and the stored "9" is not shown.
        guarded(form.get(), [&] { form->reloadFromStore(); }); // as every activation does
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QString("'x' is not a valid integer value"));
        QCOMPARE(m_dialogs->messages[0].caption, QString("cfgvault"));
        QCOMPARE(control<QComboBox>(*form, "backupHourCombo")->currentText(),
                 QString("05")); // read before the error
        QCOMPARE(control<QComboBox>(*form, "backupRetriesCombo")->currentText(),
                 QString("7")); // after it: unchanged
    }

    void settingsControlsWriteTheirValues() {
        auto form = makeForm();
        const struct {
            QCheckBox* box;
            const char* ident;
        } boxes[] = {
            {control<QCheckBox>(*form, "backupScheduleCheck"), "DScheduling"},
            {control<QCheckBox>(*form, "rebootScheduleCheck"), "RScheduling"},
            {dayChecks(*form, "backup")[0], "DMonday"},
            {dayChecks(*form, "backup")[6], "DSunday"},
            {dayChecks(*form, "reboot")[2], "RWednesday"},
            {dayChecks(*form, "reboot")[5], "RSaturday"},
            {control<QCheckBox>(*form, "loggingCheck"), "Logging"},
            {control<QCheckBox>(*form, "startMinimizedCheck"), "Minimized"},
        };
        // The boxes start unchecked, so the first click has to store "1" and the second "0".
        for (const auto& b : boxes) {
            // click() does nothing on a disabled button, and the weekday boxes are disabled while
            // their schedule is off. The same goes for keys typed into the disabled combo boxes
            // further down.
            b.box->setEnabled(true);
            b.box->click();
            QCOMPARE(sysValue(b.ident), QString("1"));
            b.box->click();
            QCOMPARE(sysValue(b.ident), QString("0"));
        }
        // The texts need not match a list item: "5" has no leading zero and "every day" has a
        // small first letter, and both must be stored exactly so.
        const struct {
            QComboBox* box;
            const char* ident;
            const char* text;
        } combos[] = {
            {control<QComboBox>(*form, "backupHourCombo"), "DHours", "07"},
            {control<QComboBox>(*form, "backupMinuteCombo"), "DMinutes", "45"},
            {control<QComboBox>(*form, "rebootHourCombo"), "RHours", "23"},
            {control<QComboBox>(*form, "rebootMinuteCombo"), "RMinutes", "5"},
            {control<QComboBox>(*form, "backupDaysCombo"), "DSchedMenu", "Only selected days"},
            {control<QComboBox>(*form, "rebootDaysCombo"), "RSchedMenu", "every day"},
            {control<QComboBox>(*form, "hostsAtOnceCombo"), "Parallel", "16"},
            {control<QComboBox>(*form, "keepDaysCombo"), "KeepDays", "30"},
        };
        for (const auto& c : combos) {
            c.box->setEnabled(true);
            typeInto(c.box, c.text);
            QCOMPARE(sysValue(c.ident), QString(c.text));
        }
        // "Keep every version" is on until it is turned off.
        QVERIFY(control<QCheckBox>(*form, "keepHistoryCheck")->isChecked());
        // The box is checked with nothing stored, so one click is enough to write "0". The reload
        // then must not bring the default back.
        control<QCheckBox>(*form, "keepHistoryCheck")->click();
        QCOMPARE(sysValue("History"), QString("0"));
        form->reloadFromStore();
        QVERIFY(!control<QCheckBox>(*form, "keepHistoryCheck")->isChecked());

        // A text set by the program writes nothing.
        control<QComboBox>(*form, "backupHourCombo")->setEditText("11");
        // "07" is what was typed in the loop above; "11" reached the box but not the store.
        QCOMPARE(sysValue("DHours"), QString("07"));

        // Either retry box writes both values.
        typeInto(control<QComboBox>(*form, "rebootRetriesCombo"), "15");
        // Typing in the reboot box also stores the backup box's shown default "2". The next edit
        // goes the other way: "4" is stored for the backup, and "15" is written again from the
        // reboot box.
        QCOMPARE(sysValue("RTries"), QString("15"));
        QCOMPARE(sysValue("DTries"), QString("2"));
        typeInto(control<QComboBox>(*form, "backupRetriesCombo"), "4");
        QCOMPARE(sysValue("DTries"), QString("4"));
        QCOMPARE(sysValue("RTries"), QString("15"));
    }

    void scheduleBoxesEnableTheirGroup() {
        auto form = makeForm();
        // Only the exact text "Every day" turns the weekdays off. Any other text, such as
        // "anything else", counts as a schedule of selected days. With the schedule off, the day
        // mode makes no difference.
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
            control<QComboBox>(*form, "backupDaysCombo")->setEditText(c.dayMode);
            // setChecked() signals nothing when the state stays the same. Going through the
            // opposite state first makes sure that the second call is a real change, even in the
            // first case, where the box is already off.
            control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(!c.enabled);
            control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(c.enabled);
            QCOMPARE(control<QComboBox>(*form, "backupHourCombo")->isEnabled(), c.timeEnabled);
            QCOMPARE(control<QLabel>(*form, "backupHourLabel")->isEnabled(), c.timeEnabled);
            QCOMPARE(control<QComboBox>(*form, "backupDaysCombo")->isEnabled(), c.timeEnabled);
            for (QCheckBox* day : dayChecks(*form, "backup"))
                QCOMPARE(day->isEnabled(), c.daysEnabled);
            // The flag follows the schedule box alone, whatever the day mode says.
            QCOMPARE(form->silentBackupErrors(), c.enabled);
        }
        // The day mode switches the weekday boxes and writes its text each time.
        control<QCheckBox>(*form, "rebootScheduleCheck")->setChecked(true);
        // Here the schedule is already on, so it is the typed text itself that has to switch the
        // weekdays, without the box being touched.
        typeInto(control<QComboBox>(*form, "rebootDaysCombo"), "Only selected days");
        QVERIFY(dayChecks(*form, "reboot")[0]->isEnabled());
        control<QComboBox>(*form, "rebootDaysCombo")->setEditText("");
        typeInto(control<QComboBox>(*form, "rebootDaysCombo"), "Every day");
        QVERIFY(!dayChecks(*form, "reboot")[0]->isEnabled());
        QCOMPARE(sysValue("RSchedMenu"), QString("Every day"));
    }

    void typedScheduleTextsAreKeptAsTyped() {
        auto form = makeForm();
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(true);
        typeInto(control<QComboBox>(*form, "backupDaysCombo"), "Only selected days");
        typeInto(control<QComboBox>(*form, "backupDaysCombo"), "every day");
        // Left to itself, an editable QComboBox may replace a finished text by an item that
        // matches it apart from case, here "Every day". That would change the stored text and turn
        // the weekdays off.
        QTest::keyClick(control<QComboBox>(*form, "backupDaysCombo")->lineEdit(), Qt::Key_Return);
        QCOMPARE(control<QComboBox>(*form, "backupDaysCombo")->currentText(), QString("every day"));
        QCOMPARE(sysValue("DSchedMenu"), QString("every day"));
        QVERIFY(dayChecks(*form, "backup")[0]->isEnabled()); // still a schedule of selected days

        typeInto(control<QComboBox>(*form, "backupHourCombo"), "0");
        QTest::keyClick(control<QComboBox>(*form, "backupHourCombo")->lineEdit(), Qt::Key_Return);
        // A single "0" must stay as it is and not become the list's "00".
        QCOMPARE(sysValue("DHours"), QString("0"));

        // Picking from the list still writes the item.
        QTest::keyClick(control<QComboBox>(*form, "backupDaysCombo"), Qt::Key_Down);
        QTest::keyClick(control<QComboBox>(*form, "backupDaysCombo"), Qt::Key_Up);
        // Moving down and up again ends on the list item, so its spelling replaces the typed
        // "every day". With the exact text back, the weekdays are disabled again.
        QCOMPARE(control<QComboBox>(*form, "backupDaysCombo")->currentText(), QString("Every day"));
        QCOMPARE(sysValue("DSchedMenu"), QString("Every day"));
        QVERIFY(!dayChecks(*form, "backup")[0]->isEnabled());
    }

    void autostartEntryFollowsTheBox() {
        auto form = makeForm();
        const QString entry = Autostart::entryFile();
        // Ticking the box does two things, checked in turn: it stores "Start" and writes the entry
        // file with the command line of this executable.
        control<QCheckBox>(*form, "startWithSessionCheck")->click();
        QCOMPARE(sysValue("Start"), QString("1"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(
            ("Exec=" + Autostart::execLine(QCoreApplication::applicationFilePath())).toUtf8()));
        file.close();

        // A moved executable: the first load of a new start writes the entry again.
        QFile::remove(entry);
        // The old window goes first, so that the new one has only the stored "1" to tell it that
        // an entry is wanted.
        form.reset();
        form = makeForm();
        QVERIFY(control<QCheckBox>(*form, "startWithSessionCheck")->isChecked());
        QVERIFY(QFile::exists(entry));

        // Unticking deletes the entry file and stores "0".
        control<QCheckBox>(*form, "startWithSessionCheck")->click();
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(sysValue("Start"), QString("0"));
        control<QCheckBox>(*form, "startWithSessionCheck")
            ->click(); // unticking without an entry is no error either
        // This leaves the box clear and "Start" at "0", so the click after the blocker is a tick,
        // and a "1" written by mistake would show.
        control<QCheckBox>(*form, "startWithSessionCheck")->click();
        QVERIFY(m_dialogs->messages.isEmpty());

        // A folder that cannot be written: the error, and "Start" stays unwritten.
        QDir(Autostart::entryFile()).removeRecursively();
        QDir(m_home->path() + "/home/autostart").removeRecursively();
        // A plain file now has the name of the autostart folder, so no entry can be created below
        // it. Unlike missing write rights, this also stops a test that runs as root.
        QFile blocker(m_home->path() + "/home/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        control<QCheckBox>(*form, "startWithSessionCheck")->click();
        // The failed write does not untick the box: the box and the stored "Start" differ after
        // the error.
        QVERIFY(control<QCheckBox>(*form, "startWithSessionCheck")->isChecked());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QString("Failed to set data for 'cfgvault.exe'"));
        QCOMPARE(sysValue("Start"), QString("0"));
    }

    void missingStoreFolderIsDemandedUntilChosen() {
        const QString chosen = m_home->path() + "/backups";
        QDir().mkpath(chosen);
        setSys("Path", m_home->path() + "/gone");
        // The two empty answers stand for a cancelled folder dialog; the third names a folder that
        // exists and ends the questions.
        m_dialogs->folders = {QString(), QString(), chosen};
        auto form = makeForm();
        // One message comes before each of the three folder questions, and its text names the
        // stored path each time.
        QCOMPARE(m_dialogs->messages.size(), 3);
        for (const auto& m : m_dialogs->messages) {
            QCOMPARE(m.text, "Path '" + m_home->path() + "/gone' not found, please set path! ");
            QCOMPARE(m.caption, QString("Error"));
        }
        QCOMPARE(m_dialogs->folderTitles.value(0), QString("Please specify a directory"));
        QCOMPARE(form->storePath, chosen);
        QCOMPARE(sysValue("Path"), chosen);
        QVERIFY(QFile::exists(chosen + "/cfgvault.log"));

        // "Browse" with the same folder writes nothing; with another it writes it.
        setSys("Path", "sentinel");
        // The window already uses this folder while the store now holds a marker. If "Browse"
        // wrote the unchanged folder, the marker would be overwritten.
        m_dialogs->folders = {chosen};
        control<QPushButton>(*form, "browseButton")->click();
        QCOMPARE(sysValue("Path"), QString("sentinel"));
        const QString other = m_home->path() + "/other";
        QDir().mkpath(other);
        // The line is in the other folder's log before the window changes to it, so finding it in
        // the table proves that the change also reloads the log. Its bars split it into three
        // columns, and the text is column 2.
        appendLogLine("d|t|[Inf] in other", logFilePath(other));
        m_dialogs->folders = {other};
        control<QPushButton>(*form, "browseButton")->click();
        QCOMPARE(sysValue("Path"), other);
        QCOMPARE(control<LogTableModel>(*form, "logTable")->cell(2, 1), QString("[Inf] in other"));
    }

    void logTableNewestFirstAndClear() {
        auto form = makeForm();
        const QString log = logFilePath(form->storePath);
        // The lines go into the file oldest first. With the separator added last, the table has
        // the separator in row 1, then "c", "b" and "a" in rows 2 to 4.
        for (const char* line : {"d|t|[Inf] a", "d|t|[Err] b", "d|t|[Inf] c"})
            appendLogLine(line, log);
        appendLogLine(logSeparatorLine(), log);
        form->reloadLogTable();
        // cell() counts its rows from 1, and rowCount() here is just the four lines, without a
        // title row.
        QCOMPARE(control<LogTableModel>(*form, "logTable")->rowCount(), 4);
        QCOMPARE(control<LogTableModel>(*form, "logTable")->cell(1, 1), QString(15, '-'));
        QCOMPARE(control<LogTableModel>(*form, "logTable")->cell(2, 4), QString("[Inf] a"));
        control<QPushButton>(*form, "clearLogButton")->click();
        QVERIFY(QFile::exists(log));
        // Clearing empties the file but does not delete it. The table then keeps one blank row,
        // hence a count of 1 and an empty cell.
        QCOMPARE(QFileInfo(log).size(), 0);
        QCOMPARE(control<LogTableModel>(*form, "logTable")->rowCount(), 1);
        QCOMPARE(control<LogTableModel>(*form, "logTable")->cell(2, 1), QString());
    }

    void tabsShowTheirPage() {
        auto form = makeForm();
        form->show();
        // isVisible() and the keyboard focus say nothing useful before the window is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTabBar* tabs = control<QTabBar>(*form, "pageTabs");
        QCOMPARE(tabs->tabText(0), QString(" m0n0wall hosts "));
        QCOMPARE(tabs->tabText(1), QString(" Settings "));
        QCOMPARE(tabs->tabText(2), QString(" Log "));
        // The pointer is moved before the press because the window keeps track of the tab under it
        // in hoveredTab, and a click without a move would leave that at its old value.
        auto clickTab = [&](int index) {
            const QPoint at = tabs->tabRect(index).center();
            QTest::mouseMove(tabs, at);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, at);
        };
        clickTab(1);
        QCOMPARE(form->hoveredTab, 1);
        QVERIFY(control<QGroupBox>(*form, "settingsGroup")->isVisible() &&
                control<QPushButton>(*form, "saveSettingsButton")->isVisible());
        QVERIFY(control<QGroupBox>(*form, "storeFolderGroup")->isVisible() &&
                control<QGroupBox>(*form, "backupScheduleGroup")->isVisible());
        QVERIFY(!control<QGroupBox>(*form, "hostsGroup")->isVisible() &&
                !control<QPushButton>(*form, "addButton")->isVisible());
        clickTab(2);
        QVERIFY(control<QGroupBox>(*form, "logGroup")->isVisible() &&
                control<QPushButton>(*form, "clearLogButton")->isVisible());
        QVERIFY(!control<QGroupBox>(*form, "settingsGroup")->isVisible());
        // Changing the page also moves the focus to its main view: the log table here, the host
        // grid after the click on tab 0.
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(control<QTableView>(*form, "logView")));
        clickTab(0);
        QVERIFY(control<QGroupBox>(*form, "hostsGroup")->isVisible() &&
                control<QPushButton>(*form, "editButton")->isVisible());
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(control<HostGrid>(*form, "hostGrid")));
        for (QWidget* w : {static_cast<QWidget*>(control<QPushButton>(*form, "rebootButton")),
                           static_cast<QWidget*>(control<QPushButton>(*form, "backupButton")),
                           static_cast<QWidget*>(control<QPushButton>(*form, "closeButton")),
                           control<QWidget>(*form, "statusBar")})
            QVERIFY(w->isVisible());
        // A change by keyboard (or by the program) shows the selected tab's page.
        tabs->setCurrentIndex(2);
        QCOMPARE(form->shownPage(), 2);
        // Also after a press on the tab already shown, which changes nothing.
        QTest::mouseMove(tabs, tabs->tabRect(2).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        // The pointer now rests on tab 0 while the program selects tab 1. The page has to be 1:
        // neither the earlier press on tab 2 nor the tab under the pointer may decide it.
        QTest::mouseMove(tabs, tabs->tabRect(0).center());
        tabs->setCurrentIndex(1);
        QCOMPARE(form->shownPage(), 1);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
