// The runs as the window starts them: the buttons, the tray menu, the host
// editor's per-host actions and the scheduler's tick, against a device server.
#include "gui/HostEditorDialog.h"
#include "gui/MainWindow.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/RunLock.h"
#include "runs/RunController.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/device/DeviceServer.h"
#include "support/device/TestProxy.h"
#include "support/device/TokenDevice.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <future>
#include <memory>
#include <tuple>

using namespace cfgvault;
using namespace cfgvault::test;
using test::DeviceReply;
using test::DeviceServer;

namespace {

QStringList logLines(const QString& folder) {
    QFile file(LogFilePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

QStringList pathsOf(const DeviceServer& server) {
    QStringList paths;
    for (const auto& request : server.requests())
        paths << QString::fromUtf8(request.target);
    return paths;
}

} // namespace

class WindowRunsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<DeviceServer> device;
    std::unique_ptr<MainWindow> form;
    QString store;
    QDateTime now;

    // Both schedules every day at 02:00, set at 01:59:59 on the window's clock,
    // which then stands at 02:00:00: both are due at the next tick.
    void bothSchedulesDue() {
        now = QDateTime(QDate(2026, 12, 14), QTime(1, 59, 59));
        form->clock = [this] { return now; };
        for (auto [enable, hours, minutes] :
             {std::tuple{control<QCheckBox>(*form, "backupScheduleCheck"),
                         control<QComboBox>(*form, "backupHourCombo"),
                         control<QComboBox>(*form, "backupMinuteCombo")},
              std::tuple{control<QCheckBox>(*form, "rebootScheduleCheck"),
                         control<QComboBox>(*form, "rebootHourCombo"),
                         control<QComboBox>(*form, "rebootMinuteCombo")}}) {
            enable->setChecked(true);
            hours->setEditText("02");
            minutes->setEditText("00");
        }
        now = now.addSecs(1);
    }

    bool runStartsOffered() const {
        return control<QPushButton>(*form, "backupButton")->isEnabled() ||
               control<QPushButton>(*form, "rebootButton")->isEnabled() ||
               control<QAction>(*form, "backupAllAction")->isEnabled() ||
               control<QAction>(*form, "rebootAllAction")->isEnabled();
    }

private slots:
    void init() {
        home = std::make_unique<test::TempHome>();
        QDir::setCurrent(home->path());
        store = home->path() + "/backups";
        QDir().mkpath(store);
        dialogs = std::make_unique<test::ScriptedDialogs>();
        device = std::make_unique<DeviceServer>();
        setSys("Path", store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = device->hostPort(), .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw2", .host = device->hostPort(), .status = "OFF", .pass = "s3cret-pw"});
        storeHost({.alias = "fw3", .host = device->hostPort(), .reboot = "0", .pass = "s3cret-pw"});
        form = std::make_unique<MainWindow>();
        form->activate();
    }
    void cleanup() {
        form.reset();
        device.reset();
        dialogs.reset();
        home.reset();
    }

    // The window's runs take the proxy setting as the commands' do: through the
    // proxy it names, and straight to the device with none.
    void aRunFromTheWindowGoesThroughTheProxyOfTheSetting() {
        test::TestProxy proxy;
        setSys("Proxy", proxy.url());
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);
        QCOMPARE(proxy.requests().size(), 2);
        for (const auto& request : proxy.requests())
            QCOMPARE(request.target, "http://" + device->hostPort().toUtf8() + "/diag_backup.php");

        setSys("Proxy", "none");
        proxy.clearRequests();
        device->clearRequests();
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);
        QVERIFY(proxy.requests().isEmpty());
    }

    void backUpButtonFilesEveryEnabledHostAndLogs() {
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2); // fw2 is OFF
        QVERIFY(QDir(store + "/fw1").entryList(QDir::Files).size() == 1);
        QVERIFY(!QDir(store + "/fw2").exists());
        QCOMPARE(control<QLabel>(*form, "statusText")->text(),
                 QString(" All configuration files are downloaded successfuly"));
        const QStringList lines = logLines(store);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("[Inf] Download config from: " + device->hostPort() +
                                  " (fw1)  -  success."));
        QCOMPARE(lines[2], LogSeparatorLine());
        QCOMPARE(control<LogTableModel>(*form, "logTable")->rowCount(),
                 3); // reloaded, separator on top
        QVERIFY(!control<QPlainTextEdit>(*form, "responseMemo")->toPlainText().isEmpty());
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Whatever the logging, a history that kept nothing says so in the status
    // bar and a tray notice, after the run's own closing text.
    void aHistoryThatKeptNothingShowsInTheStatusBarAndTheTray() {
        control<QCheckBox>(*form, "loggingCheck")->setChecked(false);
        QFile blocker(store + "/.history");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // no repository can be made there
        blocker.close();
        QSignalSpy notices(form.get(), &MainWindow::silentNoticeShown);
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);
        QTRY_COMPARE(notices.size(), 1);
        const QString notice = notices[0][0].toString();
        QVERIFY2(notice.startsWith("The history did not keep this run's versions: "),
                 qPrintable(notice));
        QVERIFY2(
            control<QLabel>(*form, "statusText")
                ->text()
                .startsWith(" All configuration files are downloaded successfuly  -  History: "),
            qPrintable(control<QLabel>(*form, "statusText")->text()));
        QVERIFY(logLines(store).filter("History").isEmpty()); // logging is off
    }

    void theHistoryButtonShowsTheSelectedHostsVersions() {
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QVERIFY(QDir(store + "/.history").exists()); // kept by default
        selectGridRow(*form, 1);                     // fw1
        control<QPushButton>(*form, "historyButton")->click();
        QWidget* history = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == "History of fw1")
                history = window;
        }
        QVERIFY(history);
        history->close();
    }

    void rebootButtonAsksThenPostsTheRebootForm() {
        dialogs->answers = {Dialogs::Answer::No};
        control<QPushButton>(*form, "rebootButton")->click();
        QCOMPARE(dialogs->messages.value(0).text,
                 QString("Do you really want to reboot selected hosts?"));
        QCOMPARE(device->requestCount(), 0);

        control<QAction>(*form, "rebootAllAction")
            ->trigger(); // the tray menu's item asks the same, Yes this time
        QVERIFY(waitForRun(*form));
        QCOMPARE(pathsOf(*device), QStringList({"/reboot.php"})); // only fw1: ON and Reboot 1
        QVERIFY(device->requests()[0].body.contains("name=\"Submit1\"\r\n\r\n Yes1 \r\n"));
        QCOMPARE(control<QLabel>(*form, "statusText")->text(),
                 QString(" All hosts are rebooted successfuly"));
    }

    void failedHostShowsItsBoxUnlessSilentAndTheTrayTells() {
        device->setDefaultReply(DeviceReply::withStatus(401));
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(dialogs->messages.size(), 2); // fw1 and fw3, retry limit 2
        QCOMPARE(dialogs->messages[0].text, QString("Please, check host configuration (fw1)  "));
        QCOMPARE(control<QLabel>(*form, "errorCountText")->text(), QString(" Err:  4"));
        for (const QString& line : logLines(store))
            QVERIFY(!line.contains("s3cret-pw"));

        // With download scheduling on no box shows; the notice names the first host.
        dialogs->messages.clear();
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(true);
        control<QAction>(*form, "backupAllAction")->trigger();
        QVERIFY(waitForRun(*form));
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(MainWindow::silentFailureNotice(true, {"fw1", "fw3"}),
                 QString("The backup run failed for 2 hosts, first \"fw1\". See the Log page."));
        QCOMPARE(MainWindow::silentFailureNotice(false, {"gw"}),
                 QString("The reboot run failed for 1 host, first \"gw\". See the Log page."));
    }

    void appliancesWithRequestTokensBackUpAndReboot() {
        test::TokenDevice tokens(*device);
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        control<QPushButton>(*form, "rebootButton")->click(); // Yes
        QVERIFY(waitForRun(*form));
        QCOMPARE(control<QLabel>(*form, "statusText")->text(),
                 QString(" All hosts are rebooted successfuly"));
        QVERIFY(QDir(store + "/fw1").entryList(QDir::Files).size() == 1);
        QVERIFY(QDir(store + "/fw3").entryList(QDir::Files).size() == 1);
        QVERIFY(dialogs->messages.size() == 1); // only the reboot question
        const QStringList lines = logLines(store);
        QCOMPARE(lines.filter("[Err]").size(), 0);
        QCOMPARE(lines.filter("[Inf] Reboot host:").size(), 1);
        int pageFetches = 0;
        for (const auto& request : device->requests())
            pageFetches += request.method == "GET";
        QVERIFY(pageFetches >= 2); // the backup page and the reboot page handed out tokens
    }

    void runButtonsDoNothingInsideARunAndCancelStopsIt() {
        device->setDefaultReply(DeviceReply::stall());
        QVERIFY(!control<QPushButton>(*form, "cancelButton")->isVisibleTo(form.get()));
        control<QPushButton>(*form, "backupButton")->click();
        QTRY_COMPARE(device->requestCount(), 1); // the first attempt hangs
        QVERIFY(form->runInProgress());
        QVERIFY(control<QPushButton>(*form, "cancelButton")->isVisibleTo(form.get()));
        QVERIFY(control<QAction>(*form, "cancelRunAction")->isVisible());
        QTRY_COMPARE(control<QLabel>(*form, "progressText")->text(), QString(" 0/2"));
        QCOMPARE(control<QLabel>(*form, "progressText")->toolTip(),
                 QString("backup: 0 of 2 hosts done; working on fw1"));
        control<QPushButton>(*form, "backupButton")->click();
        control<QPushButton>(*form, "rebootButton")->click();
        control<QAction>(*form, "backupAllAction")->trigger();
        control<QAction>(*form, "rebootAllAction")->trigger();
        control<QPushButton>(*form, "cancelButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 1);
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(!control<QPushButton>(*form, "cancelButton")->isVisibleTo(form.get()));
        QCOMPARE(control<QLabel>(*form, "statusText")->text(),
                 QString(" Run cancelled: 0 of 2 hosts done"));
        const QStringList lines = logLines(store);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith("|[Inf] Run cancelled: 0 of 2 hosts done"));
        QVERIFY(!QDir(store + "/fw1").exists());
    }

    void theWindowAnswersWhileARunWaitsOnADevice() {
        device->setDefaultReply(DeviceReply::stall());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        control<QPushButton>(*form, "backupButton")->click();
        QTRY_COMPARE(device->requestCount(), 1);
        control<QTabBar>(*form, "pageTabs")->setCurrentIndex(1);
        QCOMPARE(form->shownPage(), 1);
        QVERIFY(control<QGroupBox>(*form, "settingsGroup")->isVisible());
        control<QComboBox>(*form, "backupRetriesCombo")->lineEdit()->selectAll();
        QTest::keyClicks(control<QComboBox>(*form, "backupRetriesCombo")->lineEdit(), "5");
        QCOMPARE(sysValue("DTries"), QString("5"));
        QVERIFY(form->runInProgress()); // all of it before the run ended

        // Exit in the middle: the attempt broken off, no file, the lock let go.
        dialogs->answers = {Dialogs::Answer::Ok};
        QVERIFY(form->close());
        QVERIFY(!form->runInProgress());
        QVERIFY(QDir(store + "/fw1").entryList(QDir::Files | QDir::Hidden).isEmpty());
        RunLock lock;
        QVERIFY(lock.tryAcquire());
    }

    void editorActsOnTheCurrentRowWhateverItsSwitches() {
        selectGridRow(*form, 2); // fw2: OFF
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            ran = true;
            control<HostEditorDialog>(*form, "hostEditor")
                ->backupButton->click(); // per-host BackUp
            QVERIFY(waitForRun(*form));
            control<HostEditorDialog>(*form, "hostEditor")
                ->rebootButton->click(); // per-host Reboot, Yes
            QVERIFY(waitForRun(*form));
            control<HostEditorDialog>(*form, "hostEditor")->close();
        });
        control<QPushButton>(*form, "editButton")->click();
        QVERIFY(ran);
        QCOMPARE(pathsOf(*device), QStringList({"/diag_backup.php", "/reboot.php"}));
        QVERIFY(QDir(store + "/fw2").exists());
        QCOMPARE(dialogs->messages.value(0).text,
                 QString("Do you really want to reboot this host?"));
    }

    void tickStartsTheScheduledRunOncePerMinute() {
        QDateTime now(QDate(2026, 12, 14), QTime(7, 29, 50)); // a Monday
        form->clock = [&] { return now; };
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*form, "backupHourCombo")
            ->setEditText("7"); // typed without the leading zero
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("30");
        now = now.addSecs(12); // 7:30:02, a late first tick
        form->onScheduleTick();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);
        now = now.addSecs(1);
        form->onScheduleTick(); // the same minute again: nothing
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);

        // Selected days: only a ticked Monday matches; the reboot follows the backup.
        // (Each schedule is set before its minute: one changed into the current
        // minute waits for its next occurrence.)
        device->clearRequests();
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("31");
        control<QComboBox>(*form, "backupDaysCombo")->setEditText("Only selected days");
        dayChecks(*form, "backup")[1]->setChecked(true); // Tuesday
        control<QCheckBox>(*form, "rebootScheduleCheck")->setChecked(true);
        control<QComboBox>(*form, "rebootHourCombo")->setEditText("07");
        control<QComboBox>(*form, "rebootMinuteCombo")->setEditText("31");
        now = now.addSecs(60);
        form->onScheduleTick();
        QVERIFY(waitForRun(*form));
        QCOMPARE(pathsOf(*device), QStringList({"/reboot.php"}));
        dayChecks(*form, "backup")[0]->setChecked(true); // Monday
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("32");
        control<QComboBox>(*form, "rebootMinuteCombo")->setEditText("32");
        now = now.addSecs(60);
        device->clearRequests();
        form->onScheduleTick();
        QVERIFY(waitForRun(*form));
        QCOMPARE(pathsOf(*device),
                 QStringList({"/diag_backup.php", "/diag_backup.php", "/reboot.php"}));
    }

    void aScheduledRunWaitsForACommandsRunWithoutABox() {
        QDateTime now(QDate(2026, 12, 14), QTime(1, 59, 59));
        form->clock = [&] { return now; };
        form->scheduledRunLockWait = std::chrono::milliseconds(400);
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*form, "backupHourCombo")->setEditText("02");
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("00");
        now = now.addSecs(1);
        QSignalSpy notices(form.get(), &MainWindow::silentNoticeShown);

        // The lock stays taken: no box, one log line, the notice, the tick goes on.
        RunLock command;
        QVERIFY(command.tryAcquire());
        form->onScheduleTick();
        QVERIFY(form->runInProgress());                       // waiting counts as a run in progress
        control<QPushButton>(*form, "backupButton")->click(); // so a manual start is ignored
        QTRY_VERIFY(!form->runInProgress());
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(device->requestCount(), 0);
        QCOMPARE(logLines(store).size(), 1);
        QVERIFY(logLines(store)[0].endsWith(
            "|[Err] Scheduled backup run not started: another run is in progress."));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("The scheduled backup run did not start: another run was in progress. "
                         "See the Log page."));

        // Let go while the next one waits: it runs.
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("01");
        now = now.addSecs(60);
        form->onScheduleTick();
        QTest::qWait(100);
        command.release();
        QTRY_COMPARE(device->requestCount(), 2);
        QTRY_VERIFY(!form->runInProgress());
        QCOMPARE(notices.size(), 1);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void exitDuringAScheduledBackupStartsNoReboot() {
        device->setDefaultReply(DeviceReply::stall());
        bothSchedulesDue();
        form->onScheduleTick(); // the backup starts; the reboot is due after it
        QTRY_COMPARE(device->requestCount(), 1);

        dialogs->answers = {Dialogs::Answer::Ok};
        QVERIFY(form->close());
        QVERIFY(!form->runInProgress());
        now = now.addSecs(1);
        form->onScheduleTick(); // a tick that was already queued starts nothing either
        QTest::qWait(300);
        QVERIFY(!form->runInProgress());
        QCOMPARE(pathsOf(*device), QStringList({"/diag_backup.php"}));
        QVERIFY(!control<QTimer>(*form, "scheduleTimer")->isActive());
    }

    void aRebootBehindABackupThatDidNotStartIsDroppedWithItsOwnLine() {
        form->scheduledRunLockWait = std::chrono::hours(1); // the minute ends it first
        bothSchedulesDue();
        QSignalSpy notices(form.get(), &MainWindow::silentNoticeShown);
        RunLock command;
        QVERIFY(command.tryAcquire());
        form->onScheduleTick();
        QVERIFY(form->runInProgress()); // the backup waits for the command's lock
        QVERIFY(!runStartsOffered());
        QTest::qWait(300);
        QVERIFY(form->runInProgress());

        now = QDateTime(now.date(), QTime(2, 1, 0)); // its minute is over
        QTRY_VERIFY(!form->runInProgress());
        QVERIFY(runStartsOffered());
        QStringList lines = logLines(store);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(
            "|[Err] Scheduled backup run not started: another run is in progress."));
        QVERIFY(lines[1].endsWith(
            "|[Err] Scheduled reboot run not started: another run is in progress."));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(),
                 QString("The scheduled reboot run did not start: another run was in progress. "
                         "See the Log page."));

        // The command is done; a manual backup minutes later is not followed by a reboot.
        command.release();
        now = now.addSecs(300);
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QTest::qWait(300);
        QVERIFY(!form->runInProgress());
        QCOMPARE(pathsOf(*device), QStringList({"/diag_backup.php", "/diag_backup.php"}));
    }

    void aRebootBehindACancelledBackupIsDropped() {
        device->setDefaultReply(DeviceReply::stall());
        bothSchedulesDue();
        form->onScheduleTick();
        QTRY_COMPARE(device->requestCount(), 1);
        control<QPushButton>(*form, "cancelButton")->click();
        QVERIFY(waitForRun(*form));

        device->setDefaultReply(DeviceReply::ok());
        now = now.addSecs(300);
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QTest::qWait(300);
        QVERIFY(!form->runInProgress());
        QCOMPARE(pathsOf(*device),
                 QStringList({"/diag_backup.php", "/diag_backup.php", "/diag_backup.php"}));
    }

    void aScheduleDueWhileARunAsksForItsStoreFolderDoesNotStartLater() {
        const QString chosen = home->path() + "/chosen";
        QDir().mkpath(chosen);
        bothSchedulesDue();
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(false);
        QDir(store).removeRecursively();
        dialogs->folders = {chosen};
        bool tickedInTheBox = false;
        dialogs->onMessage = [&](const test::ScriptedDialogs::Shown& shown) {
            if (!shown.text.startsWith("Path '"))
                return;
            tickedInTheBox = true;
            form->onScheduleTick(); // the reboot's minute comes while the box is open
            QVERIFY(form->runInProgress());
            QVERIFY(!runStartsOffered());
            now = now.addSecs(60); // and it is over before the box is answered
        };
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(tickedInTheBox);
        QVERIFY(waitForRun(*form));
        QTest::qWait(300);
        QVERIFY(!form->runInProgress());
        QCOMPARE(pathsOf(*device), QStringList({"/diag_backup.php", "/diag_backup.php"}));
        QCOMPARE(QDir(chosen + "/fw1").entryList(QDir::Files).size(), 1);
    }

    void aScheduleChangedIntoTheCurrentMinuteWaitsForItsNextOccurrence() {
        now = QDateTime(QDate(2026, 12, 14), QTime(17, 30, 9));
        form->clock = [this] { return now; };
        control<QComboBox>(*form, "rebootHourCombo")->setEditText("17");
        control<QComboBox>(*form, "rebootMinuteCombo")->setEditText("30");
        control<QCheckBox>(*form, "rebootScheduleCheck")
            ->setChecked(true); // ticked during its minute
        control<QCheckBox>(*form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*form, "backupMinuteCombo")->setEditText("30");
        control<QComboBox>(*form, "backupHourCombo")
            ->setEditText("1"); // typed "17", one key at a time
        control<QComboBox>(*form, "backupHourCombo")->setEditText("17");
        for (int second = 10; second < 60; second += 10) {
            now.setTime(QTime(17, 30, second));
            form->onScheduleTick();
        }
        QVERIFY(!form->runInProgress());
        QCOMPARE(device->requestCount(), 0);

        // A store changed meanwhile (by the command line) and loaded into the window
        // during the minute it names: nothing either.
        setSys("RHours", "17");
        setSys("RMinutes", "31");
        now.setTime(QTime(17, 31, 5));
        form->activate();
        now.setTime(QTime(17, 31, 6));
        form->onScheduleTick();
        QVERIFY(!form->runInProgress());
        QCOMPARE(device->requestCount(), 0);

        // Unchanged, and loaded again inside its next minute: it fires.
        now = QDateTime(now.date().addDays(1), QTime(17, 31, 1));
        form->activate();
        form->onScheduleTick();
        QVERIFY(waitForRun(*form));
        QCOMPARE(pathsOf(*device), QStringList({"/reboot.php"}));
    }

    void runStartsAreOffOnlyWhileARunGoesAndAnAnsweredQuestionIsNotDropped() {
        device->setDefaultReply(DeviceReply::stall());
        QVERIFY(runStartsOffered());
        control<QPushButton>(*form, "backupButton")->click();
        QTRY_COMPARE(device->requestCount(), 1);
        QVERIFY(!control<QPushButton>(*form, "backupButton")->isEnabled() &&
                !control<QPushButton>(*form, "rebootButton")->isEnabled());
        QVERIFY(!control<QAction>(*form, "backupAllAction")->isEnabled() &&
                !control<QAction>(*form, "rebootAllAction")->isEnabled());
        QVERIFY(control<QPushButton>(*form, "cancelButton")->isEnabled() &&
                control<QAction>(*form, "cancelRunAction")->isEnabled());
        bool editorSeen = false;
        QTimer::singleShot(0, form.get(), [&] {
            editorSeen = true;
            QVERIFY(control<HostEditorDialog>(*form, "hostEditor")->pingButton->isEnabled());
            QVERIFY(!control<HostEditorDialog>(*form, "hostEditor")->backupButton->isEnabled());
            QVERIFY(!control<HostEditorDialog>(*form, "hostEditor")->rebootButton->isEnabled());
            control<QPushButton>(*form, "cancelButton")->click();
            QVERIFY(waitForRun(*form));
            QVERIFY(control<HostEditorDialog>(*form, "hostEditor")->backupButton->isEnabled());
            QVERIFY(control<HostEditorDialog>(*form, "hostEditor")->rebootButton->isEnabled());
            control<HostEditorDialog>(*form, "hostEditor")->close();
        });
        control<QPushButton>(*form, "editButton")->click();
        QVERIFY(editorSeen);
        QVERIFY(runStartsOffered());
        QVERIFY(dialogs->messages.isEmpty());

        // A scheduled backup starts while the reboot question is open: Yes is told
        // why nothing happens, in the window that asked.
        bothSchedulesDue();
        control<QCheckBox>(*form, "rebootScheduleCheck")->setChecked(false);
        dialogs->onMessage = [&](const test::ScriptedDialogs::Shown& shown) {
            if (shown.text == "Do you really want to reboot selected hosts?")
                form->onScheduleTick();
        };
        device->clearRequests();
        control<QPushButton>(*form, "rebootButton")->click(); // Yes
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages[1].text, QString("Another run is in progress."));
        QVERIFY(form->runInProgress());
        QTRY_COMPARE(device->requestCount(), 1);
        control<QPushButton>(*form, "cancelButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(pathsOf(*device), QStringList({"/diag_backup.php"}));
    }

    void aRunKeepsTheStoreFolderItStartedWith() {
        const QString other = home->path() + "/other";
        QDir().mkpath(other);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        device->setHandler([released](const test::RecordedRequest&) {
            // The first host's answer waits until the folder changed.
            released.wait_for(std::chrono::seconds(20));
            return DeviceReply::ok();
        });
        control<QPushButton>(*form, "backupButton")->click();
        QTRY_COMPARE(device->requestCount(), 1);
        dialogs->folders = {other};
        control<QPushButton>(*form, "browseButton")->click();
        QCOMPARE(form->storePath, other);
        release.set_value();
        QVERIFY(waitForRun(*form));
        QCOMPARE(device->requestCount(), 2);
        for (const QString alias : {"fw1", "fw3"})
            QCOMPARE(QDir(store + "/" + alias).entryList(QDir::Files).size(), 1);
        QCOMPARE(logLines(store).size(), 3);
        QVERIFY(!QDir(other + "/fw1").exists() && !QDir(other + "/fw3").exists());
        QVERIFY(logLines(other).isEmpty());

        // The next run files into the folder chosen.
        control<QPushButton>(*form, "backupButton")->click();
        QVERIFY(waitForRun(*form));
        QCOMPARE(QDir(other + "/fw1").entryList(QDir::Files).size(), 1);
    }

    void hideRestoreAndTheNoTrayFallback() {
        form->trayAvailable = [] { return true; };
        form->show();
        control<QAction>(*form, "hideAction")->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(!control<QAction>(*form, "hideAction")->isEnabled() &&
                control<QAction>(*form, "restoreAction")->isEnabled());
        QCOMPARE(form->windowShown, false);
        form->onTrayIconActivated(QSystemTrayIcon::DoubleClick); // ignored
        QVERIFY(!form->isVisible());
        form->onTrayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(form->isVisible());
        QVERIFY(control<QAction>(*form, "hideAction")->isEnabled() &&
                !control<QAction>(*form, "restoreAction")->isEnabled());
        QCOMPARE(form->windowShown, true);

        form->trayAvailable = [] { return false; };
        control<QPushButton>(*form, "closeButton")->click();
        QVERIFY(form->isMinimized() && form->isVisible());
        QCOMPARE(form->windowShown, false);
        control<QAction>(*form, "restoreAction")->trigger();
        QVERIFY(!form->isMinimized());

        // Brought back from the task bar instead: the actions follow the window.
        control<QAction>(*form, "hideAction")->trigger();
        QVERIFY(form->isMinimized());
        form->setWindowState(Qt::WindowNoState); // what the task bar does
        QVERIFY(control<QAction>(*form, "hideAction")->isEnabled() &&
                !control<QAction>(*form, "restoreAction")->isEnabled());
        QCOMPARE(form->windowShown, true);
        control<QAction>(*form, "hideAction")->trigger(); // "&Hide", Ctrl+H
        QVERIFY(form->isMinimized());
        QCOMPARE(form->windowShown, false);
        form->setWindowState(Qt::WindowNoState);
        control<QPushButton>(*form, "closeButton")->click(); // "Close"
        QVERIFY(form->isMinimized());
        QVERIFY(!control<QAction>(*form, "hideAction")->isEnabled() &&
                control<QAction>(*form, "restoreAction")->isEnabled());
        QVERIFY(dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(WindowRunsTest)
#include "WindowRunsTest.moc"
