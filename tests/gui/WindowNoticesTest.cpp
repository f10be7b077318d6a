// The window's notices on a private session bus: through the notification
// service when one is there, whose action brings the window back on the Log
// page or a host's History; in the tray where there is none.
#include "gui/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/device/DeviceServer.h"
#include "support/notices/SessionBus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Finds a window by its exact title. Only visible ones count, because a closed window may still be
// among the top-level widgets.
QWidget* shownWindowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

} // namespace

// Each test gets a fresh home, device and window, while the bus stays. Whether a notification
// service exists depends on recordNotices(): a test that calls it gets its notices recorded there,
// and one that doesn't sees the tray fallback. init() builds in the order of need and cleanup()
// takes down the window first.
class WindowNoticesTest : public QObject {
    Q_OBJECT

    // One bus for the whole program: the process keeps its first session bus.
    std::unique_ptr<SessionBus> m_bus;
    // This and the members below last for one test only; init() fills them and cleanup() empties
    // them.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScopedEnvironment> m_busAddress;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<DeviceServer> m_device;
    std::unique_ptr<MainWindow> m_form;

    // A backup from the window while the download schedule is on: its failures
    // show no box, so a failure leaves a notice.
    void failSilently() {
        // 401 makes the run fail at once for fw1, the only enabled host, so exactly one notice is
        // due.
        m_device->setDefaultReply(DeviceReply::withStatus(401));
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QPushButton>(*m_form, "backupButton")->click();
        // The click only starts the run; the notice belongs to its end, so callers can count
        // notices as soon as this helper returns.
        QVERIFY(waitForRun(*m_form));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

private slots:
    void initTestCase() {
        m_bus = std::make_unique<SessionBus>();
        QVERIFY(m_bus->running());
    }
    void init() {
        m_home = std::make_unique<TempHome>();
        m_busAddress = std::make_unique<ScopedEnvironment>();
        // The address is set before the window is built, since the window finds the bus through
        // this variable.
        m_busAddress->set("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
        QDir::setCurrent(m_home->path());
        const QString store = m_home->path() + "/backups";
        QDir().mkpath(store);
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_device = std::make_unique<DeviceServer>();
        setSys("Path", store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_device->hostPort(), .pass = "s3cret-pw"});
        // Switched off, so a run leaves it out and the notices below speak of one host.
        storeHost(
            {.alias = "fw2", .host = m_device->hostPort(), .status = "OFF", .pass = "s3cret-pw"});
        m_form = std::make_unique<MainWindow>();
        // Loads the settings and hosts written above into the window; they must be in the store by
        // now.
        m_form->activate();
    }
    void cleanup() {
        // The window goes first because it uses the rest: the device it may still talk to, the
        // dialogs it asks and the home that holds its store.
        m_form.reset();
        // The bus outlives the test, so the recorder has to be stopped here; otherwise the tray
        // test could find a service left by another test.
        m_bus->stopRecorder();
        m_device.reset();
        m_dialogs.reset();
        m_busAddress.reset();
        m_home.reset();
    }
    void cleanupTestCase() { m_bus.reset(); }

    void withoutANotificationServiceTheTrayTells() {
        // Both ways out are watched, since a notice given twice would be as wrong as none.
        QSignalSpy tray(m_form.get(), &MainWindow::silentNoticeShown);
        QSignalSpy desktop(m_form.get(), &MainWindow::desktopNoticeShown);
        failSilently();
        QCOMPARE(tray.size(), 1);
        // The text after "Reason: " depends on how the request failed, so only the fixed beginning
        // is compared.
        QVERIFY2(
            tray[0][0].toString().startsWith(
                "The backup run failed for 1 host, first \"fw1\". See the Log page.\nReason: "),
            qPrintable(tray[0][0].toString()));
        QCOMPARE(desktop.size(), 0);
    }

    void aFailureGoesToTheServiceAndItsActionOpensTheLogPage() {
        // Must come before the run: the window turns to the tray when no service is there to take
        // the notice.
        QVERIFY(m_bus->recordNotices());
        QSignalSpy tray(m_form.get(), &MainWindow::silentNoticeShown);
        failSilently();
        QCOMPARE(tray.size(), 0);
        QCOMPARE(m_bus->notices().size(), 1);
        const QJsonObject notice = m_bus->notices().constFirst();
        QCOMPARE(notice.value("summary").toString(), QString("Backup failed"));
        QVERIFY(notice.value("body").toString().startsWith(
            "The backup run failed for 1 host, first \"fw1\". See the Log page.\nReason: "));
        // The list alternates between an action's key and its label. "default" is what a click on
        // the notice itself sends and "open" is the button; both carry the same label because both
        // lead to the same page.
        QCOMPARE(notice.value("actions").toArray(),
                 QJsonArray({"default", "Open log", "open", "Open log"}));
        // The notification standard wants the urgency as a byte, not an integer, and 2 is its
        // highest level, critical. The recorded text keeps the type, so a wrong type fails here as
        // well.
        QCOMPARE(notice.value("hints").toObject().value("urgency").toString(), QString("byte 2"));

        // A run that went well leaves none.
        m_device->setDefaultReply(DeviceReply::ok());
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_bus->notices().size(), 1);

        m_form->hideWindow();
        // Page 0 is noted before the action, so page 2 afterwards can only come from it.
        QCOMPARE(m_form->shownPage(), 0);
        m_bus->invokeAction(notice.value("id").toInteger(), "open");
        QTRY_VERIFY(m_form->windowShown);
        QCOMPARE(m_form->shownPage(), 2);
    }

    // A push of the history that fails is a failure of the run's: the status
    // bar tells it, and a run nobody watched leaves one notice of it.
    void aFailedPushLeavesOneNoticeOfARunNobodyWatched() {
        QVERIFY(m_bus->recordNotices());
        // A remote that doesn't exist lets the backup succeed and only the push fail.
        setSys("HistoryRemote", m_home->path() + "/no-such-remote.git");
        control<QPushButton>(*m_form, "backupButton")->click(); // watched: no notice
        QVERIFY(waitForRun(*m_form));
        // The push failure is added behind the run's closing text and doesn't replace it.
        QVERIFY(control<QLabel>(*m_form, "statusText")->text().endsWith("  -  History not pushed"));
        QVERIFY(m_bus->notices().isEmpty());

        // With the schedule on, a run counts as unwatched even when the button starts it, so the
        // same failure now leaves a notice.
        control<QCheckBox>(*m_form, "backupScheduleCheck")->setChecked(true);
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_bus->notices().size(), 1);
        const QJsonObject notice = m_bus->notices().constFirst();
        QCOMPARE(notice.value("summary").toString(), QString("History not pushed"));
        // The reason starts with the remote's own path, which tells the user which setting to look
        // at.
        QVERIFY2(notice.value("body").toString().startsWith(
                     "The history was not pushed to its remote. See the Log page.\nReason: " +
                     m_home->path() + "/no-such-remote.git: "),
                 qPrintable(notice.value("body").toString()));
        QCOMPARE(notice.value("actions").toArray(),
                 QJsonArray({"default", "Open log", "open", "Open log"}));
    }

    void aChangedConfigurationOpensItsHistory() {
        QVERIFY(m_bus->recordNotices());
        // The first backup is the one later ones are compared with; there is nothing yet that
        // could have changed.
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QVERIFY(m_bus->notices().isEmpty()); // change notices are off by default

        QCheckBox* changes = control<QCheckBox>(*m_form, "changeNoticesCheck");
        QCOMPARE(changes->text(), QString("Notify when a configuration changes"));
        QCOMPARE(changes->accessibleName(), changes->text());
        changes->click();
        // The click writes the setting at once, with no separate step to save.
        QCOMPARE(sysValue("NotifyChanges"), QString("1"));
        // The new configuration differs in its version only. The changed line counts twice, once
        // as removed and once as added, hence "2 lines" in the body.
        m_device->setDefaultReply(
            DeviceReply::ok(DeviceReply::configuration().replace("1.6", "1.7")));
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(m_bus->notices().size(), 1);
        const QJsonObject notice = m_bus->notices().constFirst();
        QCOMPARE(notice.value("summary").toString(), QString("Configuration changed"));
        QCOMPARE(notice.value("body").toString(),
                 QString("The configuration of \"fw1\" changed (2 lines)."));
        QCOMPARE(notice.value("actions").toArray(),
                 QJsonArray({"default", "Show history", "open", "Show history"}));

        m_form->hideWindow();
        // Here the click on the notice itself is tried; the failure test above used the button.
        m_bus->invokeAction(notice.value("id").toInteger(), "default");
        QTRY_VERIFY(shownWindowTitled("History of fw1"));
        QVERIFY(m_form->windowShown);
        // The history window is closed so that it can't be mistaken for one opened by the calls
        // below.
        shownWindowTitled("History of fw1")->close();
        // Another program's notice, or an id already acted on, opens nothing.
        m_form->hideWindow();
        // The same id again: the first use has spent it, so the window must stay hidden.
        m_bus->invokeAction(notice.value("id").toInteger(), "default");
        // An id the window didn't get from the service, as when another program's notice is
        // clicked. The signal reaches every listener on the bus, so the window has to tell its own
        // ids from others.
        m_bus->invokeAction(notice.value("id").toInteger() + 7, "default");
        // Nothing to wait for when nothing should happen, so a fixed time lets a wrong reaction
        // show itself.
        QTest::qWait(300);
        QVERIFY(!m_form->windowShown);
    }
};

QTEST_MAIN(WindowNoticesTest)
#include "WindowNoticesTest.moc"
