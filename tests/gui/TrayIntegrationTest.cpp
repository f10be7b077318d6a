// The window and a real notification area: hide to the tray and come back from
// it with a real click on the icon.
#include "gui/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/WindowStacking.h"
#include "support/device/DeviceServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Sends a real pointer click through the X server by running xdotool; at is in screen coordinates,
// and button 1 is the left one, 3 the right. execute() blocks until xdotool ends and handles no
// events of this process meanwhile, so callers must poll for the effect.
void clickAt(const QPoint& at, int button = 1) {
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                  "click", QString::number(button)});
}

// The text of the tray's balloon notice on show, empty when none shows.
QString balloonText() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // QBalloonTip is a private class of Qt with no public header, so the widget is recognised
        // by its class name.
        if (window->isVisible() && QByteArray(window->metaObject()->className()) == "QBalloonTip") {
            QStringList texts;
            // The balloon spreads its title and message over several labels. They are joined, so
            // callers look for their text with contains() and don't compare the whole.
            for (const QLabel* label : window->findChildren<QLabel*>())
                texts << label->text();
            return texts.join('\n');
        }
    }
    return {};
}

} // namespace

// These tests need a running X desktop with a notification area and a window manager, since the
// clicks and the stacking order are real. Events arrive from other processes at their own pace,
// which is why most checks poll with a time limit.
class TrayIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void hidesToTheTrayAndComesBackFromIt() {
        // The notification area belongs to another program that may still be starting, so its
        // absence at first isn't a failure yet.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        test::TempHome home;
        QDir::setCurrent(home.path());
        test::ScriptedDialogs dialogs;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(control<QSystemTrayIcon>(form, "trayIcon") &&
                control<QSystemTrayIcon>(form, "trayIcon")->isVisible());
        QCOMPARE(control<QSystemTrayIcon>(form, "trayIcon")->toolTip(), QString("cfgvault"));

        control<QAction>(form, "hideAction")->trigger();
        QTRY_VERIFY(!form.isVisible());
        // Hidden and minimized are different ends: with a tray the window must leave the task bar
        // too.
        QVERIFY(!form.isMinimized());
        QCOMPARE(form.windowShown, false);

        // A left click on the icon brings the window back; another hides it.
        QTRY_VERIFY_WITH_TIMEOUT(control<QSystemTrayIcon>(form, "trayIcon")->geometry().isValid(),
                                 10000);
        // The icon's place is asked for at each click and not kept, since the notification area
        // may move its icons.
        clickAt(control<QSystemTrayIcon>(form, "trayIcon")->geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.windowShown, true);
        // Two clicks in quick succession would be a double click, which is ignored.
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        clickAt(control<QSystemTrayIcon>(form, "trayIcon")->geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A press with the right button must open the menu and do nothing else. This is checked twice,
    // because a wrongly raised window shows differently: covered by another window it would change
    // the stacking order, and hidden in the tray it would become visible.
    void aRightPressOpensTheMenuAndRaisesNothing() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        test::TempHome home;
        QDir::setCurrent(home.path());
        test::ScriptedDialogs dialogs;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget cover; // another program's window, over the main window
        // Twenty pixels larger on each side, so the cover hides the main window entirely.
        cover.setGeometry(form.geometry().adjusted(-20, -20, 20, 20));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        cover.activateWindow();
        // A higher index means nearer to the top. The window manager restacks in its own time, so
        // the starting order is awaited before the click.
        QTRY_VERIFY(windowStacking().indexOf(cover.winId()) >
                    windowStacking().indexOf(form.winId()));

        QTRY_VERIFY_WITH_TIMEOUT(control<QSystemTrayIcon>(form, "trayIcon")->geometry().isValid(),
                                 10000);
        clickAt(control<QSystemTrayIcon>(form, "trayIcon")->geometry().center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(control<QMenu>(form, "trayMenu")->isVisible(), 5000);
        // Raising would happen a little after the menu opens, so checking at once could pass too
        // early.
        QTest::qWait(300);
        QVERIFY(windowStacking().indexOf(cover.winId()) > windowStacking().indexOf(form.winId()));
        // The actions must still describe a shown window: being covered isn't being hidden.
        QVERIFY(control<QAction>(form, "hideAction")->isEnabled() &&
                !control<QAction>(form, "restoreAction")->isEnabled());
        // The open menu would take the next click for itself, so it is closed before the second
        // half.
        control<QMenu>(form, "trayMenu")->close();

        // Hidden in the tray, it stays hidden.
        control<QAction>(form, "hideAction")->trigger();
        QTRY_VERIFY(!form.isVisible());
        clickAt(control<QSystemTrayIcon>(form, "trayIcon")->geometry().center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(control<QMenu>(form, "trayMenu")->isVisible(), 5000);
        QTest::qWait(300);
        // The menu alone is on show: opening it must not bring the window back, and Restore is the
        // action on offer.
        QVERIFY(!form.isVisible());
        QVERIFY(!control<QAction>(form, "hideAction")->isEnabled() &&
                control<QAction>(form, "restoreAction")->isEnabled());
        control<QMenu>(form, "trayMenu")->close();
    }

    void aRunThatFailedSilentlySaysSoInTheTray() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        test::TempHome home;
        QDir::setCurrent(home.path());
        test::ScriptedDialogs dialogs;
        test::DeviceServer device;
        // Every request is refused with 401, so the run fails for the only host stored, which
        // gives "1 host" in the notice.
        device.setDefaultReply(test::DeviceReply::withStatus(401));
        test::storeHost({"fw1", device.hostPort()});
        test::setSys("DScheduling", "1"); // runs show no error box
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The checkbox shows that the store is loaded. A run started earlier wouldn't know that
        // the schedule is on and could show an error box.
        QTRY_VERIFY(control<QCheckBox>(form, "backupScheduleCheck")->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(control<QSystemTrayIcon>(form, "trayIcon")->geometry().isValid(),
                                 10000);
        // Nothing is on show before the run, so the text found later comes from it.
        QCOMPARE(balloonText(), QString());
        control<QAction>(form, "backupAllAction")->trigger();
        QVERIFY(dialogs.messages.isEmpty());
        // The run works in the background and the balloon follows its end, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            balloonText().contains("The backup run failed for 1 host, first \"fw1\". See the Log "
                                   "page."),
            5000);
    }
};

QTEST_MAIN(TrayIntegrationTest)
#include "TrayIntegrationTest.moc"
