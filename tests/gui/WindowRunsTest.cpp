// The runs as the window starts them: the buttons, the tray menu, the host
// editor's per-host actions and the scheduler's tick, against a device server.
#include "gui/HostEditorDialog.h"
#include "gui/MainWindow.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/RunLock.h"
#include "runs/RunController.h"
#include "schedule/ScheduledRunClaim.h"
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
#include <QRegularExpression>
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

// The log ends its lines with CRLF, and skipping empty parts drops the piece after the last one,
// so size() is the number of lines written. A log that doesn't exist gives an empty list, which
// several tests use to show that nothing was logged.
QStringList logLines(const QString& folder) {
    QFile file(logFilePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// A file that can't be opened reads as empty, so a test can poll it before it exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The request targets in the order the device received them, which lets one comparison check both
// what was sent and in which order.
QStringList pathsOf(const DeviceServer& server) {
    QStringList paths;
    for (const auto& request : server.requests())
        paths << QString::fromUtf8(request.target);
    return paths;
}

} // namespace

// Counts in these tests come from the three hosts that init() stores. fw1 takes part in both kinds
// of run, fw2 is OFF and fw3 isn't rebooted, so a plain backup makes two requests, one for fw1 and
// one for fw3, and a reboot makes one, for fw1. Scheduled runs are driven by hand: a test sets the
// window's clock and calls onScheduleTick() itself.
class WindowRunsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<DeviceServer> m_device;
    std::unique_ptr<MainWindow> m_form;
    // The folder named by the Path setting at the start of the test; a test may choose another in
    // the window later.
    QString m_store;
    // The time the window sees once a test has set its clock to read this field. Changing it moves
    // the window's clock at once.
    QDateTime m_now;

    // Both schedules every day at 02:00, set at 01:59:59 on the window's clock,
    // which then stands at 02:00:00: both are due at the next tick.
    void bothSchedulesDue() {
        // One second before the minute, because a schedule changed during the minute it names
        // waits for its next occurrence; set at 02:00:00 these would not fire.
        m_now = QDateTime(QDate(2026, 12, 14), QTime(1, 59, 59));
        m_form->clock = [this] { return m_now; };
        for (auto [enable, hours, minutes] :
             {std::tuple{control<QCheckBox>(*m_form, "backupScheduleCheck"),
                         control<QComboBox>(*m_form, "backupHourCombo"),
                         control<QComboBox>(*m_form, "backupMinuteCombo")},
              std::tuple{control<QCheckBox>(*m_form, "rebootScheduleCheck"),
                         control<QComboBox>(*m_form, "rebootHourCombo"),
                         control<QComboBox>(*m_form, "rebootMinuteCombo")}}) {
            enable->setChecked(true);
            hours->setEditText("02");
            minutes->setEditText("00");
        }
        // Now 02:00:00, still without a tick: the caller decides when the scheduler looks at the
        // clock.
        m_now = m_now.addSecs(1);
    }

    // True as soon as one of the four ways to start a run is enabled. The negative is the strong
    // answer: it means that both buttons and both tray actions are off.
    bool runStartsOffered() const {
        return control<QPushButton>(*m_form, "backupButton")->isEnabled() ||
               control<QPushButton>(*m_form, "rebootButton")->isEnabled() ||
               control<QAction>(*m_form, "backupAllAction")->isEnabled() ||
               control<QAction>(*m_form, "rebootAllAction")->isEnabled();
    }

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        QDir::setCurrent(m_home->path());
        m_store = m_home->path() + "/backups";
        QDir().mkpath(m_store);
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_device = std::make_unique<DeviceServer>();
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_device->hostPort(), .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw2", .host = m_device->hostPort(), .status = "OFF", .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw3", .host = m_device->hostPort(), .reboot = "0", .pass = "s3cret-pw"});
        // The window is built and activated after the settings and hosts are stored, so its first
        // load finds them.
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    void cleanup() {
        // The window goes first, while the device, the dialogs and the home it uses still exist.
        m_form.reset();
        m_device.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    // The window's runs take the proxy setting as the commands' do: through the
    // proxy it names, and straight to the device with none.
    void aRunFromTheWindowGoesThroughTheProxyOfTheSetting() {
        test::TestProxy proxy;
        // Written past the window, which was loaded before. The run must read the setting when it
        // starts.
        setSys("Proxy", proxy.url());
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);
        // As many requests at the proxy as at the device: both hosts went through it and nothing
        // went round it.
        QCOMPARE(proxy.requests().size(), 2);
        for (const auto& request : proxy.requests())
            QCOMPARE(request.target,
                     "http://" + m_device->hostPort().toUtf8() + "/diag_backup.php");

        // "none" asks for a direct connection, so the device sees the same two requests and the
        // proxy sees nothing.
        setSys("Proxy", "none");
        // Both records are emptied, so the counts below belong to the second run alone.
        proxy.clearRequests();
        m_device->clearRequests();
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);
        QVERIFY(proxy.requests().isEmpty());
    }

    void backUpButtonFilesEveryEnabledHostAndLogs() {
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2); // fw2 is OFF
        QVERIFY(QDir(m_store + "/fw1").entryList(QDir::Files).size() == 1);
        QVERIFY(!QDir(m_store + "/fw2").exists());
        // The leading space and the spelling are part of the text the window shows, so the
        // comparison keeps them.
        QCOMPARE(control<QLabel>(*m_form, "statusText")->text(),
                 QString(" All configuration files are downloaded successfuly"));
        const QStringList lines = logLines(m_store);
        // One line for fw1, one for fw3 and the separator that closes a run.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("[Inf] Download config from: " + m_device->hostPort() +
                                  " (fw1)  -  success."));
        QCOMPARE(lines[2], logSeparatorLine());
        QCOMPARE(control<LogTableModel>(*m_form, "logTable")->rowCount(),
                 3); // reloaded, separator on top
        QVERIFY(!control<QPlainTextEdit>(*m_form, "responseMemo")->toPlainText().isEmpty());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The patterns typed on the Settings page name the next run's day files and
    // date its log lines; one half typed is never taken.
    void theSettingsPagesPatternsNameDayFilesAndDateLogLines() {
        auto* date = control<QLineEdit>(*m_form, "dateFormatEdit");
        date->selectAll();
        // Typed key by key, so the field passes through patterns with an open quote, such as 'day
        // without its end. The quoted part stands for itself: on 14 December 2026 the whole gives
        // "day 2026/12/14".
        QTest::keyClicks(date, "'day 'yyyy/MM/dd");
        auto* time = control<QLineEdit>(*m_form, "timeFormatEdit");
        time->selectAll();
        QTest::keyClicks(time, "HH'h'mm");
        // Only the finished pattern may be in the store now, with its quotes as typed.
        QCOMPARE(sysValue("DateFormat"), QString("'day 'yyyy/MM/dd"));
        QCOMPARE(sysValue("TimeFormat"), QString("HH'h'mm"));

        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2); // fw2 is OFF
        for (const auto& request : m_device->requests())
            QCOMPARE(request.target, QByteArray("/diag_backup.php"));
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(QDir(m_store + "/fw1").entryList(QDir::Files),
                 QStringList{"config-127.0.0.1-day " + day + ".xml"});
        const QStringList lines = logLines(m_store);
        // A log line is the date, the time and the text, divided by bars. value(0) gives an empty
        // string for an empty log, so the test fails with a message and doesn't crash.
        QVERIFY2(QRegularExpression("^day \\d{4}/\\d\\d/\\d\\d\\|\\d\\dh\\d\\d\\|\\[Inf\\] ")
                     .match(lines.value(0))
                     .hasMatch(),
                 qPrintable(lines.value(0)));
    }

    // Whatever the logging, a history that kept nothing says so in the status
    // bar and a tray notice, after the run's own closing text.
    void aHistoryThatKeptNothingShowsInTheStatusBarAndTheTray() {
        control<QCheckBox>(*m_form, "loggingCheck")->setChecked(false);
        // An ordinary file stands where the history's folder would go, so the history fails while
        // the backups themselves succeed.
        QFile blocker(m_store + "/.history");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // no repository can be made there
        blocker.close();
        QSignalSpy notices(m_form.get(), &MainWindow::silentNoticeShown);
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);
        // The notice may come a little after the run is over, so it is awaited.
        QTRY_COMPARE(notices.size(), 1);
        const QString notice = notices[0][0].toString();
        QVERIFY2(notice.startsWith("The history did not keep this run's versions: "),
                 qPrintable(notice));
        // The run's success text stays in front and the trouble with the history follows: the
        // backups are there, only their versions weren't kept.
        QVERIFY2(
            control<QLabel>(*m_form, "statusText")
                ->text()
                .startsWith(" All configuration files are downloaded successfuly  -  History: "),
            qPrintable(control<QLabel>(*m_form, "statusText")->text()));
        // With logging off the notice and the status bar are the only places that tell it.
        QVERIFY(logLines(m_store).filter("History").isEmpty()); // logging is off
    }

    void theHistoryButtonShowsTheSelectedHostsVersions() {
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QVERIFY(QDir(m_store + "/.history").exists()); // kept by default
        // Rows of hosts count from 1 here, so fw1 is row 1 and fw2 is row 2.
        selectGridRow(*m_form, 1);                     // fw1
        control<QPushButton>(*m_form, "historyButton")->click();
        QWidget* history = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == "History of fw1")
                history = window;
        }
        QVERIFY(history);
        history->close();
    }

    void rebootButtonAsksThenPostsTheRebootForm() {
        // Only the first question is answered with No. With the list used up, the next question
        // gets Yes, which the second half relies on.
        m_dialogs->answers = {Dialogs::Answer::No};
        control<QPushButton>(*m_form, "rebootButton")->click();
        QCOMPARE(m_dialogs->messages.value(0).text,
                 QString("Do you really want to reboot selected hosts?"));
        // No request at all: the question comes before anything is sent.
        QCOMPARE(m_device->requestCount(), 0);

        control<QAction>(*m_form, "rebootAllAction")
            ->trigger(); // the tray menu's item asks the same, Yes this time
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(pathsOf(*m_device), QStringList({"/reboot.php"})); // only fw1: ON and Reboot 1
        // The field's value has a space on both sides, and the body is compared with them, as the
        // device's own form would send it.
        QVERIFY(m_device->requests()[0].body.contains("name=\"Submit1\"\r\n\r\n Yes1 \r\n"));
        QCOMPARE(control<QLabel>(*m_form, "statusText")->text(),
                 QString(" All hosts are rebooted successfuly"));
    }

    void failedHostShowsItsBoxUnlessSilentAndTheTrayTells() {
        m_device->setDefaultReply(DeviceReply::withStatus(401));
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        // One box for each failed host, not for each attempt: two hosts with two attempts each
        // make two boxes but four errors in the counter below.
        QCOMPARE(m_dialogs->messages.size(), 2); // fw1 and fw3, retry limit 2
        QCOMPARE(m_dialogs->messages[0].text, QString("Please, check host configuration (fw1)  "));
        QCOMPARE(control<QLabel>(*m_form, "errorCountText")->text(), QString(" Err:  4"));
        // The log tells of the failed logins, and the password used for them must not appear in
        // any line.
        for (const QString& line : logLines(m_store))
            QVERIFY(!line.contains("s3cret-pw"));

        // With download scheduling on no box shows; the notice names the first host.
        m_dialogs->messages.clear();
        // Turning the schedule on makes runs silent, including this one started by hand from the
        // tray menu.
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QAction>(*m_form, "backupAllAction")->trigger();
        QVERIFY(waitForRun(*m_form));
        QVERIFY(m_dialogs->messages.isEmpty());
        // The wording is checked directly: the number of names decides between "host" and "hosts",
        // and only the first is named.
        QCOMPARE(MainWindow::silentFailureNotice(true, {"fw1", "fw3"}),
                 QString("The backup run failed for 2 hosts, first \"fw1\". See the Log page."));
        QCOMPARE(MainWindow::silentFailureNotice(false, {"gw"}),
                 QString("The reboot run failed for 1 host, first \"gw\". See the Log page."));
    }

    void appliancesWithRequestTokensBackUpAndReboot() {
        // Replaces the server's plain answers by those of an appliance that accepts a form only
        // with a token from its page, so each run has to fetch before it posts.
        test::TokenDevice tokens(*m_device);
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        control<QPushButton>(*m_form, "rebootButton")->click(); // Yes
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(control<QLabel>(*m_form, "statusText")->text(),
                 QString(" All hosts are rebooted successfuly"));
        QVERIFY(QDir(m_store + "/fw1").entryList(QDir::Files).size() == 1);
        QVERIFY(QDir(m_store + "/fw3").entryList(QDir::Files).size() == 1);
        // A refused token would have added an error box to the reboot question.
        QVERIFY(m_dialogs->messages.size() == 1); // only the reboot question
        const QStringList lines = logLines(m_store);
        QCOMPARE(lines.filter("[Err]").size(), 0);
        QCOMPARE(lines.filter("[Inf] Reboot host:").size(), 1);
        int pageFetches = 0;
        // The comparison counts as 1 or 0, so the sum is the number of GET requests.
        for (const auto& request : m_device->requests())
            pageFetches += request.method == "GET";
        QVERIFY(pageFetches >= 2); // the backup page and the reboot page handed out tokens
    }

    void runButtonsDoNothingInsideARunAndCancelStopsIt() {
        // The device accepts the request and doesn't answer, which keeps the run in progress for
        // as long as the test needs.
        m_device->setDefaultReply(DeviceReply::stall());
        // isVisibleTo() asks whether the button would show if the window did; the window itself
        // isn't shown in this test, so isVisible() would be false either way.
        QVERIFY(!control<QPushButton>(*m_form, "cancelButton")->isVisibleTo(m_form.get()));
        control<QPushButton>(*m_form, "backupButton")->click();
        QTRY_COMPARE(m_device->requestCount(), 1); // the first attempt hangs
        QVERIFY(m_form->runInProgress());
        QVERIFY(control<QPushButton>(*m_form, "cancelButton")->isVisibleTo(m_form.get()));
        QVERIFY(control<QAction>(*m_form, "cancelRunAction")->isVisible());
        // Two hosts and not three: fw2 is off and isn't part of the total.
        QTRY_COMPARE(control<QLabel>(*m_form, "progressText")->text(), QString(" 0/2"));
        QCOMPARE(control<QLabel>(*m_form, "progressText")->toolTip(),
                 QString("backup: 0 of 2 hosts done; working on fw1"));
        // Four attempts to start another run, two by button and two by tray action. They must
        // neither start one now nor leave one waiting for the end of this one.
        control<QPushButton>(*m_form, "backupButton")->click();
        control<QPushButton>(*m_form, "rebootButton")->click();
        control<QAction>(*m_form, "backupAllAction")->trigger();
        control<QAction>(*m_form, "rebootAllAction")->trigger();
        control<QPushButton>(*m_form, "cancelButton")->click();
        QVERIFY(waitForRun(*m_form));
        // Still the one request: cancelling also skips the second attempt on fw1 and the whole of
        // fw3.
        QCOMPARE(m_device->requestCount(), 1);
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(!control<QPushButton>(*m_form, "cancelButton")->isVisibleTo(m_form.get()));
        QCOMPARE(control<QLabel>(*m_form, "statusText")->text(),
                 QString(" Run cancelled: 0 of 2 hosts done"));
        const QStringList lines = logLines(m_store);
        // The line about the cancelled run and the separator. The attempt broken off isn't logged
        // as an error.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith("|[Inf] Run cancelled: 0 of 2 hosts done"));
        QVERIFY(!QDir(m_store + "/fw1").exists());
    }

    // The window's runs start the user's hooks on the run's thread: the window
    // answers while one runs, and Cancel kills it.
    void aHookRunsOffTheWindowsThreadAndCancelKillsIt() {
        const QString started = m_home->path() + "/hook-started";
        // The hook leaves a mark with two of its variables and then sleeps far longer than the
        // test may take, so the run can end in time only if the hook is killed.
        setSys("HookRun", "echo \"$CFGVAULT_RUN $CFGVAULT_HOSTS\" > '" + started + "'; sleep 300");
        control<QPushButton>(*m_form, "backupButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 20000);
        // The shell creates the file before echo writes to it, so existence alone isn't enough and
        // the content is awaited too. "2" is the number of hosts in the run.
        QTRY_COMPARE(readFile(started), QByteArray("backup 2\n"));
        QVERIFY(m_form->runInProgress());
        control<QPushButton>(*m_form, "cancelButton")->click();
        QVERIFY(waitForRun(*m_form));
        const QStringList lines = logLines(m_store);
        // Two host lines, the line about the hook and the separator. The backups were done before
        // the hook began, so they stay logged as usual.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[2].endsWith("|[Inf] Hook run: killed, the run was cancelled"));
        QCOMPARE(lines[3], logSeparatorLine());
        QCOMPARE(m_device->requestCount(), 2);
    }

    void theWindowAnswersWhileARunWaitsOnADevice() {
        m_device->setDefaultReply(DeviceReply::stall());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        control<QPushButton>(*m_form, "backupButton")->click();
        // The request has arrived and gets no answer; from here on the run is waiting on the
        // device.
        QTRY_COMPARE(m_device->requestCount(), 1);
        control<QTabBar>(*m_form, "pageTabs")->setCurrentIndex(1);
        QCOMPARE(m_form->shownPage(), 1);
        QVERIFY(control<QGroupBox>(*m_form, "settingsGroup")->isVisible());
        // Selecting the old text first makes the typed 5 replace it and not follow it.
        control<QComboBox>(*m_form, "backupRetriesCombo")->lineEdit()->selectAll();
        QTest::keyClicks(control<QComboBox>(*m_form, "backupRetriesCombo")->lineEdit(), "5");
        QCOMPARE(sysValue("DTries"), QString("5"));
        // Proves that the steps above were handled during the run and not after it.
        QVERIFY(m_form->runInProgress()); // all of it before the run ended

        // Exit in the middle: the attempt broken off, no file, the lock let go.
        m_dialogs->answers = {Dialogs::Answer::Ok};
        // Closing waits until the run has let go, so the checks that follow need no polling.
        QVERIFY(m_form->close());
        QVERIFY(!m_form->runInProgress());
        // Hidden files are listed too, so a partly written file under a temporary name would also
        // be found.
        QVERIFY(QDir(m_store + "/fw1").entryList(QDir::Files | QDir::Hidden).isEmpty());
        RunLock lock;
        // The lock can be taken again at once, so a command started after the window isn't kept
        // waiting.
        QVERIFY(lock.tryAcquire());
    }

    void editorActsOnTheCurrentRowWhateverItsSwitches() {
        selectGridRow(*m_form, 2); // fw2: OFF
        bool ran = false;
        // The click on Edit opens a modal dialog and returns only when that closes. The steps are
        // therefore queued first, and the dialog's own event loop runs them.
        QTimer::singleShot(0, m_form.get(), [&] {
            ran = true;
            editorControl<QPushButton>(*m_form, "backupButton")->click(); // per-host BackUp
            QVERIFY(waitForRun(*m_form));
            editorControl<QPushButton>(*m_form, "rebootButton")->click(); // per-host Reboot, Yes
            QVERIFY(waitForRun(*m_form));
            // Ends the modal loop; without it the click on Edit would not return.
            control<HostEditorDialog>(*m_form, "hostEditor")->close();
        });
        control<QPushButton>(*m_form, "editButton")->click();
        // Shows that the queued steps ran, since checks inside them would otherwise be skipped
        // without a sign.
        QVERIFY(ran);
        // fw2 is OFF and left out of the common runs, yet its own buttons in the editor act on it.
        QCOMPARE(pathsOf(*m_device), QStringList({"/diag_backup.php", "/reboot.php"}));
        QVERIFY(QDir(m_store + "/fw2").exists());
        QCOMPARE(m_dialogs->messages.value(0).text,
                 QString("Do you really want to reboot this host?"));
    }

    void tickStartsTheScheduledRunOncePerMinute() {
        QDateTime now(QDate(2026, 12, 14), QTime(7, 29, 50)); // a Monday
        // The lambda reads the local variable by reference, so each change to now is what the
        // window sees at the next tick.
        m_form->clock = [&] { return now; };
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*m_form, "backupHourCombo")
            ->setEditText("7"); // typed without the leading zero
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("30");
        // The tick needn't fall on second 0: any time within 7:30 starts the run.
        now = now.addSecs(12); // 7:30:02, a late first tick
        m_form->onScheduleTick();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);
        now = now.addSecs(1);
        // At 7:30:03 the schedule still matches, so it is the memory of the minute already run
        // that prevents a second backup.
        m_form->onScheduleTick(); // the same minute again: nothing
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);

        // Selected days: only a ticked Monday matches; the reboot follows the backup.
        // (Each schedule is set before its minute: one changed into the current
        // minute waits for its next occurrence.)
        m_device->clearRequests();
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("31");
        control<QComboBox>(*m_form, "backupDaysCombo")->setEditText("Only selected days");
        // The list starts with Monday at 0, so 1 is Tuesday, which is not the day on the clock.
        dayChecks(*m_form, "backup")[1]->setChecked(true); // Tuesday
        control<QCheckBox>(*m_form, "rebootScheduleCheck")->setChecked(true);
        control<QComboBox>(*m_form, "rebootHourCombo")->setEditText("07");
        control<QComboBox>(*m_form, "rebootMinuteCombo")->setEditText("31");
        // Now 7:31:03 on Monday. The backup's minute matches but its day doesn't; the reboot's
        // schedule has no such limit, so it alone runs.
        now = now.addSecs(60);
        m_form->onScheduleTick();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(pathsOf(*m_device), QStringList({"/reboot.php"}));
        dayChecks(*m_form, "backup")[0]->setChecked(true); // Monday
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("32");
        control<QComboBox>(*m_form, "rebootMinuteCombo")->setEditText("32");
        now = now.addSecs(60);
        m_device->clearRequests();
        m_form->onScheduleTick();
        QVERIFY(waitForRun(*m_form));
        // Both are due at 7:32. The two backup requests, for fw1 and fw3, come before the reboot
        // of fw1, so no host is restarted while its configuration is being fetched.
        QCOMPARE(pathsOf(*m_device),
                 QStringList({"/diag_backup.php", "/diag_backup.php", "/reboot.php"}));
    }

    void aScheduledRunWaitsForACommandsRunWithoutABox() {
        QDateTime now(QDate(2026, 12, 14), QTime(1, 59, 59));
        m_form->clock = [&] { return now; };
        // Short enough to see the wait run out within the test, and long enough to release the
        // lock during the second wait.
        m_form->scheduledRunLockWait = std::chrono::milliseconds(400);
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*m_form, "backupHourCombo")->setEditText("02");
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("00");
        now = now.addSecs(1);
        QSignalSpy notices(m_form.get(), &MainWindow::silentNoticeShown);

        // The lock stays taken: no box, one log line, the notice, the tick goes on.
        RunLock command;
        // Stands for a command that is running: the window's own attempt to take the lock fails
        // even though the holder is in the same process.
        QVERIFY(command.tryAcquire());
        m_form->onScheduleTick();
        QVERIFY(m_form->runInProgress()); // waiting counts as a run in progress
        control<QPushButton>(*m_form, "backupButton")->click(); // so a manual start is ignored
        QTRY_VERIFY(!m_form->runInProgress());
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_device->requestCount(), 0);
        // Just the one line: a run that didn't start writes no separator.
        QCOMPARE(logLines(m_store).size(), 1);
        QVERIFY(logLines(m_store)[0].endsWith(
            "|[Err] Scheduled backup run not started: another run is in progress."));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("The scheduled backup run did not start: another run was in progress. "
                         "See the Log page."));

        // Let go while the next one waits: it runs.
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("01");
        // At 02:01 the schedule is due again with a wait of its own; the one given up at 02:00
        // isn't made up for.
        now = now.addSecs(60);
        m_form->onScheduleTick();
        // 100 of the 400 milliseconds, so the run is still waiting when the lock is released.
        QTest::qWait(100);
        command.release();
        QTRY_COMPARE(m_device->requestCount(), 2);
        QTRY_VERIFY(!m_form->runInProgress());
        // Still the notice from the first try: a run that started late but within its wait has
        // nothing to report.
        QCOMPARE(notices.size(), 1);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void exitDuringAScheduledBackupStartsNoReboot() {
        m_device->setDefaultReply(DeviceReply::stall());
        bothSchedulesDue();
        m_form->onScheduleTick(); // the backup starts; the reboot is due after it
        QTRY_COMPARE(m_device->requestCount(), 1);

        m_dialogs->answers = {Dialogs::Answer::Ok};
        // The window closes while the device is silent. Breaking off the backup ends that run, and
        // its end must not start the reboot that was waiting behind it.
        QVERIFY(m_form->close());
        QVERIFY(!m_form->runInProgress());
        m_now = m_now.addSecs(1);
        // Called by hand because the timer is stopped: an event already in the queue could still
        // arrive after the close, so the tick itself must refuse as well.
        m_form->onScheduleTick(); // a tick that was already queued starts nothing either
        QTest::qWait(300);
        QVERIFY(!m_form->runInProgress());
        QCOMPARE(pathsOf(*m_device), QStringList({"/diag_backup.php"}));
        QVERIFY(!control<QTimer>(*m_form, "scheduleTimer")->isActive());
    }

    void aRebootBehindABackupThatDidNotStartIsDroppedWithItsOwnLine() {
        // So long that this limit can't end the wait here; what ends it is the clock passing the
        // scheduled minute.
        m_form->scheduledRunLockWait = std::chrono::hours(1); // the minute ends it first
        bothSchedulesDue();
        QSignalSpy notices(m_form.get(), &MainWindow::silentNoticeShown);
        RunLock command;
        QVERIFY(command.tryAcquire());
        m_form->onScheduleTick();
        QVERIFY(m_form->runInProgress()); // the backup waits for the command's lock
        // A run that only waits for the lock already turns off every way to start another.
        QVERIFY(!runStartsOffered());
        QTest::qWait(300);
        QVERIFY(m_form->runInProgress());

        // Moves the clock from 02:00:00 to 02:01:00 during the wait. The window looks at the time
        // again while it waits and gives the run up.
        m_now = QDateTime(m_now.date(), QTime(2, 1, 0)); // its minute is over
        QTRY_VERIFY(!m_form->runInProgress());
        QVERIFY(runStartsOffered());
        QStringList lines = logLines(m_store);
        // One line for each run, so the log shows that the reboot was left out too and not only
        // the backup.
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
        // 02:06:00, long past the minute. A reboot still remembered from it would start after the
        // manual backup and restart hosts at a time nobody chose.
        m_now = m_now.addSecs(300);
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QTest::qWait(300);
        QVERIFY(!m_form->runInProgress());
        // One backup request each for fw1 and fw3, and no reboot behind them.
        QCOMPARE(pathsOf(*m_device), QStringList({"/diag_backup.php", "/diag_backup.php"}));
    }

    // A service for the same store ran the minute's backup: the window leaves
    // it, runs the reboot nobody ran yet, and claims it in turn.
    void aScheduledMinuteAnotherProgramRanIsNotRunAgain() {
        bothSchedulesDue();
        const ScheduledMinute minute = minuteOf(m_now);
        // The claim for a kind of run and a minute is granted once, and here the test takes it
        // before the window looks.
        QVERIFY(ScheduledRunClaim::claim("backup", minute));
        m_form->onScheduleTick();
        QTRY_VERIFY(!m_form->runInProgress());
        // The two runs are claimed separately: losing the backup doesn't cost the window the
        // reboot.
        QCOMPARE(pathsOf(*m_device), QStringList({"/reboot.php"}));
        // The refusal shows that the window claimed the reboot when it ran it, so another program
        // would now leave it alone.
        QVERIFY(!ScheduledRunClaim::claim("reboot", minute));
    }

    // The window waits for the lock while a service runs both of the minute's
    // runs: once they are claimed it gives them up, with no line and no notice.
    void aWaitingScheduledRunLeavesTheMinuteToTheProgramThatClaimedIt() {
        m_form->scheduledRunLockWait = std::chrono::hours(1);
        bothSchedulesDue();
        QSignalSpy notices(m_form.get(), &MainWindow::silentNoticeShown);
        // The lock is held throughout, so the window can't start; only the claims can end its
        // wait, since its clock stands still and its limit is an hour.
        RunLock service;
        QVERIFY(service.tryAcquire());
        m_form->onScheduleTick();
        QVERIFY(m_form->runInProgress());
        const ScheduledMinute minute = minuteOf(m_now);
        // Claimed after the window began to wait, so it has to look at the claims again during the
        // wait and not just before it.
        QVERIFY(ScheduledRunClaim::claim("backup", minute));
        QVERIFY(ScheduledRunClaim::claim("reboot", minute));
        QTRY_VERIFY(!m_form->runInProgress());
        QTest::qWait(300);
        QVERIFY(!m_form->runInProgress());
        QCOMPARE(pathsOf(*m_device), QStringList());
        // Nothing went wrong, as the runs were done elsewhere, so neither the log nor the tray
        // speaks of a run that didn't start.
        QCOMPARE(logLines(m_store), QStringList());
        QCOMPARE(notices.count(), 0);
    }

    void aRebootBehindACancelledBackupIsDropped() {
        m_device->setDefaultReply(DeviceReply::stall());
        bothSchedulesDue();
        m_form->onScheduleTick();
        // The backup must have reached the device, or Cancel would meet a run that is still
        // starting.
        QTRY_COMPARE(m_device->requestCount(), 1);
        control<QPushButton>(*m_form, "cancelButton")->click();
        // Ends the backup and, with it, the claim of the reboot that was due at the same minute.
        QVERIFY(waitForRun(*m_form));

        m_device->setDefaultReply(DeviceReply::ok());
        m_now = m_now.addSecs(300);
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QTest::qWait(300);
        QVERIFY(!m_form->runInProgress());
        // The first entry is the cancelled request and the other two are the manual backup of fw1
        // and fw3. A reboot kept from 02:00 would stand behind them.
        QCOMPARE(pathsOf(*m_device),
                 QStringList({"/diag_backup.php", "/diag_backup.php", "/diag_backup.php"}));
    }

    void aScheduleDueWhileARunAsksForItsStoreFolderDoesNotStartLater() {
        const QString chosen = m_home->path() + "/chosen";
        QDir().mkpath(chosen);
        bothSchedulesDue();
        // Only the reboot stays due; the backup in this test is started by hand.
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(false);
        // With its folder gone the backup has to ask for another, and the message box holds the
        // run open before its first request.
        QDir(m_store).removeRecursively();
        // The folder the scripted chooser gives when the user is asked for a new one.
        m_dialogs->folders = {chosen};
        bool tickedInTheBox = false;
        m_dialogs->onMessage = [&](const test::ScriptedDialogs::Shown& shown) {
            // Other messages pass through here too; only the one about the missing path is the
            // moment wanted.
            if (!shown.text.startsWith("Path '"))
                return;
            tickedInTheBox = true;
            // A tick while the box is open, from inside its event loop. The reboot can't start
            // because the backup counts as running already.
            m_form->onScheduleTick(); // the reboot's minute comes while the box is open
            QVERIFY(m_form->runInProgress());
            QVERIFY(!runStartsOffered());
            // 02:01:00 when the box is answered, so the reboot's minute has passed and it must not
            // follow the backup.
            m_now = m_now.addSecs(60); // and it is over before the box is answered
        };
        control<QPushButton>(*m_form, "backupButton")->click();
        // The click returns only after the box has been answered, so the flag is set by now if the
        // box appeared.
        QVERIFY(tickedInTheBox);
        QVERIFY(waitForRun(*m_form));
        QTest::qWait(300);
        QVERIFY(!m_form->runInProgress());
        QCOMPARE(pathsOf(*m_device), QStringList({"/diag_backup.php", "/diag_backup.php"}));
        QCOMPARE(QDir(chosen + "/fw1").entryList(QDir::Files).size(), 1);
    }

    void aScheduleChangedIntoTheCurrentMinuteWaitsForItsNextOccurrence() {
        // Nine seconds into the very minute that both schedules are about to name.
        m_now = QDateTime(QDate(2026, 12, 14), QTime(17, 30, 9));
        m_form->clock = [this] { return m_now; };
        control<QComboBox>(*m_form, "rebootHourCombo")->setEditText("17");
        control<QComboBox>(*m_form, "rebootMinuteCombo")->setEditText("30");
        control<QCheckBox>(*m_form, "rebootScheduleCheck")
            ->setChecked(true); // ticked during its minute
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QComboBox>(*m_form, "backupMinuteCombo")->setEditText("30");
        // On the way to "17" the hour is 1 for a moment. Both values are changes made during
        // 17:30, so neither may fire in it.
        control<QComboBox>(*m_form, "backupHourCombo")
            ->setEditText("1"); // typed "17", one key at a time
        control<QComboBox>(*m_form, "backupHourCombo")->setEditText("17");
        // Ticks at 17:30:10, :20, :30, :40 and :50: one skipped tick isn't enough, the schedule
        // has to stay quiet for the rest of its minute.
        for (int second = 10; second < 60; second += 10) {
            m_now.setTime(QTime(17, 30, second));
            m_form->onScheduleTick();
        }
        QVERIFY(!m_form->runInProgress());
        QCOMPARE(m_device->requestCount(), 0);

        // A store changed meanwhile (by the command line) and loaded into the window
        // during the minute it names: nothing either.
        setSys("RHours", "17");
        // The reboot's hour and minute now name 17:31, one minute after the ticks above, written
        // past the window's own fields.
        setSys("RMinutes", "31");
        m_now.setTime(QTime(17, 31, 5));
        // Loads the change at 17:31:05, within the minute it names, which counts the same as
        // typing it at that moment.
        m_form->activate();
        m_now.setTime(QTime(17, 31, 6));
        m_form->onScheduleTick();
        QVERIFY(!m_form->runInProgress());
        QCOMPARE(m_device->requestCount(), 0);

        // Unchanged, and loaded again inside its next minute: it fires.
        m_now = QDateTime(m_now.date().addDays(1), QTime(17, 31, 1));
        // The same load a day later brings nothing new, so it mustn't count as a change and hold
        // the schedule back. Only the reboot is due at 17:31; the backup is set to 17:30.
        m_form->activate();
        m_form->onScheduleTick();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(pathsOf(*m_device), QStringList({"/reboot.php"}));
    }

    void runStartsAreOffOnlyWhileARunGoesAndAnAnsweredQuestionIsNotDropped() {
        m_device->setDefaultReply(DeviceReply::stall());
        // Checked before the run too, so that the disabled state found later is the run's doing.
        QVERIFY(runStartsOffered());
        control<QPushButton>(*m_form, "backupButton")->click();
        QTRY_COMPARE(m_device->requestCount(), 1);
        QVERIFY(!control<QPushButton>(*m_form, "backupButton")->isEnabled() &&
                !control<QPushButton>(*m_form, "rebootButton")->isEnabled());
        QVERIFY(!control<QAction>(*m_form, "backupAllAction")->isEnabled() &&
                !control<QAction>(*m_form, "rebootAllAction")->isEnabled());
        QVERIFY(control<QPushButton>(*m_form, "cancelButton")->isEnabled() &&
                control<QAction>(*m_form, "cancelRunAction")->isEnabled());
        bool editorSeen = false;
        // Queued for the editor's event loop, as the click on Edit below returns only when the
        // dialog closes.
        QTimer::singleShot(0, m_form.get(), [&] {
            editorSeen = true;
            // A ping isn't a run and needs no lock, so it stays on offer while the two others are
            // off.
            QVERIFY(editorControl<QPushButton>(*m_form, "pingButton")->isEnabled());
            QVERIFY(!editorControl<QPushButton>(*m_form, "backupButton")->isEnabled());
            QVERIFY(!editorControl<QPushButton>(*m_form, "rebootButton")->isEnabled());
            control<QPushButton>(*m_form, "cancelButton")->click();
            QVERIFY(waitForRun(*m_form));
            // The dialog has stayed open all along, so its buttons must follow the end of the run
            // and not just the state at opening.
            QVERIFY(editorControl<QPushButton>(*m_form, "backupButton")->isEnabled());
            QVERIFY(editorControl<QPushButton>(*m_form, "rebootButton")->isEnabled());
            control<HostEditorDialog>(*m_form, "hostEditor")->close();
        });
        control<QPushButton>(*m_form, "editButton")->click();
        QVERIFY(editorSeen);
        QVERIFY(runStartsOffered());
        QVERIFY(m_dialogs->messages.isEmpty());

        // A scheduled backup starts while the reboot question is open: Yes is told
        // why nothing happens, in the window that asked.
        bothSchedulesDue();
        // Leaves only the backup due, so the run that comes in between is known.
        control<QCheckBox>(*m_form, "rebootScheduleCheck")->setChecked(false);
        // Runs while the question is on show: the tick starts the scheduled backup before Yes is
        // given, just as the timer could.
        m_dialogs->onMessage = [&](const test::ScriptedDialogs::Shown& shown) {
            if (shown.text == "Do you really want to reboot selected hosts?")
                m_form->onScheduleTick();
        };
        m_device->clearRequests();
        control<QPushButton>(*m_form, "rebootButton")->click(); // Yes
        // The question and the refusal. Saying nothing would leave the user believing that the
        // hosts are rebooting.
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->messages[1].text, QString("Another run is in progress."));
        QVERIFY(m_form->runInProgress());
        // The device still stalls, so the scheduled backup stays at its first request until it is
        // cancelled.
        QTRY_COMPARE(m_device->requestCount(), 1);
        control<QPushButton>(*m_form, "cancelButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(pathsOf(*m_device), QStringList({"/diag_backup.php"}));
    }

    void aRunKeepsTheStoreFolderItStartedWith() {
        const QString other = m_home->path() + "/other";
        QDir().mkpath(other);
        std::promise<void> release;
        // A shared future can be copied into the handler and waited on at each request; once it is
        // ready, the second host's request passes straight through.
        std::shared_future<void> released = release.get_future().share();
        // Holds back the answer and so keeps the run open until the folder has been changed. The
        // limit of 20 seconds lets the server go on if the test fails before it releases.
        m_device->setHandler([released](const test::RecordedRequest&) {
            // The first host's answer waits until the folder changed.
            released.wait_for(std::chrono::seconds(20));
            return DeviceReply::ok();
        });
        control<QPushButton>(*m_form, "backupButton")->click();
        // The run must have started with the old folder before another one is chosen.
        QTRY_COMPARE(m_device->requestCount(), 1);
        m_dialogs->folders = {other};
        control<QPushButton>(*m_form, "browseButton")->click();
        // The window itself takes the new folder at once; only the run in progress keeps the old
        // one.
        QCOMPARE(m_form->storePath, other);
        release.set_value();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_device->requestCount(), 2);
        // fw3 is the telling case: its request came after the change and its file still belongs in
        // the folder the run began with.
        for (const QString alias : {"fw1", "fw3"})
            QCOMPARE(QDir(m_store + "/" + alias).entryList(QDir::Files).size(), 1);
        QCOMPARE(logLines(m_store).size(), 3);
        QVERIFY(!QDir(other + "/fw1").exists() && !QDir(other + "/fw3").exists());
        // The log goes with the run as well and isn't split over two folders.
        QVERIFY(logLines(other).isEmpty());

        // The next run files into the folder chosen.
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(QDir(other + "/fw1").entryList(QDir::Files).size(), 1);
    }

    void hideRestoreAndTheNoTrayFallback() {
        m_form->trayAvailable = [] { return true; };
        m_form->show();
        control<QAction>(*m_form, "hideAction")->trigger();
        QVERIFY(!m_form->isVisible());
        QVERIFY(!control<QAction>(*m_form, "hideAction")->isEnabled() &&
                control<QAction>(*m_form, "restoreAction")->isEnabled());
        QCOMPARE(m_form->windowShown, false);
        // A double click is ignored so that its two halves don't show the window and hide it
        // again.
        m_form->onTrayIconActivated(QSystemTrayIcon::DoubleClick); // ignored
        QVERIFY(!m_form->isVisible());
        // A single click on the icon; the same call would hide a window that is showing.
        m_form->onTrayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(m_form->isVisible());
        QVERIFY(control<QAction>(*m_form, "hideAction")->isEnabled() &&
                !control<QAction>(*m_form, "restoreAction")->isEnabled());
        QCOMPARE(m_form->windowShown, true);

        // From here on there is no tray. A window hidden now would have no icon to bring it back,
        // so hiding turns into minimizing.
        m_form->trayAvailable = [] { return false; };
        control<QPushButton>(*m_form, "closeButton")->click();
        // Minimized and still visible to Qt, which is why windowShown is checked next: it says
        // whether the user has the window in front and not what isVisible() gives.
        QVERIFY(m_form->isMinimized() && m_form->isVisible());
        QCOMPARE(m_form->windowShown, false);
        control<QAction>(*m_form, "restoreAction")->trigger();
        QVERIFY(!m_form->isMinimized());

        // Brought back from the task bar instead: the actions follow the window.
        control<QAction>(*m_form, "hideAction")->trigger();
        QVERIFY(m_form->isMinimized());
        // This comes from outside the window's own actions, so the window has to notice the change
        // of state itself and switch Hide and Restore.
        m_form->setWindowState(Qt::WindowNoState); // what the task bar does
        QVERIFY(control<QAction>(*m_form, "hideAction")->isEnabled() &&
                !control<QAction>(*m_form, "restoreAction")->isEnabled());
        QCOMPARE(m_form->windowShown, true);
        control<QAction>(*m_form, "hideAction")->trigger(); // "&Hide", Ctrl+H
        QVERIFY(m_form->isMinimized());
        QCOMPARE(m_form->windowShown, false);
        // Back to normal again, so that the Close button has something to minimize.
        m_form->setWindowState(Qt::WindowNoState);
        control<QPushButton>(*m_form, "closeButton")->click(); // "Close"
        QVERIFY(m_form->isMinimized());
        QVERIFY(!control<QAction>(*m_form, "hideAction")->isEnabled() &&
                control<QAction>(*m_form, "restoreAction")->isEnabled());
        // Neither hiding nor the Close button may ask the exit question, with or without a tray.
        QVERIFY(m_dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(WindowRunsTest)
#include "WindowRunsTest.moc"
