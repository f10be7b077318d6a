// The window and a real notification area: hide to the tray and come back from
// it with a real click on the icon.
#include "app/TForm1.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

using namespace cfgvault;

namespace {

void clickAt(const QPoint& at) {
    QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

} // namespace

class TrayIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void hidesToTheTrayAndComesBackFromIt() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        test::TempHome home;
        QDir::setCurrent(home.path());
        test::ScriptedDialogs dialogs;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.TrayIcon && form.TrayIcon->isVisible());
        QCOMPARE(form.TrayIcon->toolTip(), QString("cfgvault"));

        form.HideItem1->trigger();
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.isMinimized());
        QCOMPARE(form.WindowShown, 0);

        // A left click on the icon brings the window back; another hides it.
        QTRY_VERIFY_WITH_TIMEOUT(form.TrayIcon->geometry().isValid(), 10000);
        clickAt(form.TrayIcon->geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.WindowShown, 1);
        // Two clicks in quick succession would be a double click, which is ignored.
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        clickAt(form.TrayIcon->geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
        QVERIFY(dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TrayIntegrationTest)
#include "TrayIntegrationTest.moc"
