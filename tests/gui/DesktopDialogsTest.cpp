// The program's own windows and boxes on a real desktop (X server, window
// manager): the titles the window system shows, and the focus coming back to
// the main window when a box closes.
#include "gui/ApplicationSetup.h"
#include "gui/Dialogs.h"
#include "gui/HostEditorDialog.h"
#include "gui/MainWindow.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/WindowStacking.h"
#include "support/device/DeviceServer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// The title of a window as the window system holds it (_NET_WM_NAME).
QString realTitle(const QWidget* window) {
    // Asks the X server through xprop instead of reading windowTitle(), which would only give back
    // what the program itself had set.
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_WM_NAME"});
    xprop.waitForFinished(5000);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = line.indexOf('"');
    // For _NET_WM_NAME(UTF8_STRING) = "cfgvault" the quotes are at 28 and 37, so mid(29, 8) gives
    // cfgvault. Without a quote the whole output is returned, and a failing comparison then shows
    // what xprop said.
    return open < 0 ? line : line.mid(open + 1, line.lastIndexOf('"') - open - 1);
}

// Runs `act` on the next modal window that `wanted` accepts, once the window
// system shows it.
void whenModalShows(
    const std::function<void(QWidget*)>& act,
    const std::function<bool(QWidget*)>& wanted = [](QWidget*) { return true; }) {
    // Polls, because a modal box runs its own event loop inside the call that opens it. This must
    // therefore be armed before that call, and the timer then fires within the box's loop.
    auto* poll = new QTimer(qApp);
    // `act` and `wanted` are copied, as this function returns long before they run. Whatever they
    // hold by reference must live until the window has shown.
    QObject::connect(poll, &QTimer::timeout, [poll, act, wanted] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed() ||
            !wanted(modal))
            return;
        // Stopped before the wait below, which turns the event loop: a timer still running would
        // fire again and act twice on the same window.
        poll->stop();
        poll->deleteLater();
        QTest::qWait(200); // the window manager has given it its title and focus
        act(modal);
    });
    poll->start(50);
}

} // namespace

class DesktopDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplication(); }

    void everyWindowShowsExactlyItsOwnCaption() {
        TempHome home;
        QDir::setCurrent(home.path());
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(realTitle(&form), QString("cfgvault"));
        const struct {
            std::function<void()> open;
            QString title;
        } cases[] = {
            {[&] { form.close(); }, "Confirm"}, // the exit question, answered Cancel
            {[&] { Dialogs::error(&form, "Path 'x' not found, please set path! "); }, "Error"},
            {[&] { control<QPushButton>(form, "addButton")->click(); }, "Add Host"},
            {[&] { control<QPushButton>(form, "editButton")->click(); }, "Edit Host"},
            {[&] { control<QPushButton>(form, "browseButton")->click(); },
             "Please specify a directory"},
        };
        // Each `open` blocks until its window is gone, so the handler is armed first, and `seen`
        // is already filled when the call returns.
        for (const auto& c : cases) {
            QString seen;
            whenModalShows([&](QWidget* window) {
                seen = realTitle(window);
                // Rejecting answers the exit question with Cancel, which keeps the form open for
                // the cases after it.
                static_cast<QDialog*>(window)->reject();
            });
            c.open();
            QCOMPARE(seen, c.title);
        }
        QVERIFY(form.isVisible()); // Cancel kept it running
    }

    void aFailedBackUpOfTheHostEditorShowsItsBoxOnTopOfTheEditor() {
        TempHome home;
        QDir::setCurrent(home.path());
        test::DeviceServer device;
        // Refuses every request, so the backup is bound to fail and bring up the box.
        device.setDefaultReply(test::DeviceReply::withStatus(401));
        storeHost({"fw1", device.hostPort()});
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(gridCell(form, 0, 1), QString("fw1"));

        // Filled in by the nested handlers and compared only after the editor has closed.
        QWidget* editor = nullptr;
        QWidget* boxParent = nullptr;
        QString boxText;
        qsizetype boxAt = -1, editorAt = -1;
        whenModalShows([&](QWidget* window) {
            // Set before the inner poll is armed, because its filter tells the box from the editor
            // by this pointer. Without the filter the poll would take the editor itself, which is
            // modal too.
            editor = window;
            whenModalShows(
                [&](QWidget* box) {
                    boxParent = box->parentWidget();
                    boxText = static_cast<QMessageBox*>(box)->text();
                    // Read while the box is still open, since accepting it removes it from the
                    // stack.
                    const QList<WId> stack = windowStacking();
                    boxAt = stack.indexOf(box->winId());
                    editorAt = stack.indexOf(editor->winId());
                    static_cast<QDialog*>(box)->accept();
                    // Put off to a later turn of the event loop so that the box can finish closing
                    // first. The editor closes only after the run has ended, and that lets the
                    // click on the edit button return.
                    QTimer::singleShot(0, editor, [&] {
                        QVERIFY(waitForRun(form));
                        editor->close();
                    });
                },
                [&](QWidget* modal) { return modal != editor; });
            editorControl<QPushButton>(form, "backupButton")->click();
        });
        // Starts the whole chain: this click opens the editor, the handler clicks its backup
        // button, and the box follows. It returns when the editor closes.
        control<QPushButton>(form, "editButton")->click();
        QCOMPARE(editor, static_cast<QWidget*>(control<HostEditorDialog>(form, "hostEditor")));
        QCOMPARE(boxText, QString("Please, check host configuration (fw1)  "));
        QCOMPARE(boxParent, editor);
        // A window missing from the list has index -1, and against that the next check would pass
        // for a box at any place. Higher indexes are nearer the top.
        QVERIFY(editorAt >= 0);
        QVERIFY2(boxAt > editorAt, "the box is stacked below the editor");
        // The refused backup is tried once more, so one click makes two requests.
        QCOMPARE(device.requestCount(), 2);
    }

    void comingBackFromABoxReloadsTheStore() {
        TempHome home;
        QDir::setCurrent(home.path());
        storeHost({"fw1", "192.0.2.1"});
        MainWindow form;
        form.show();
        // Waits for the focus and not just for the window to appear, because the reload under test
        // hangs on the focus leaving and coming back.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(gridCell(form, 0, 1), QString("fw1"));

        // Another program changes the store meanwhile.
        QProcess command;
        command.start(CFGVAULT_EXE, {"host", "add", "fw9", "--host", "192.0.2.9", "--user", "u",
                                     "--password-stdin"});
        command.write("pw\n");
        // Ends the command's standard input after the password line.
        command.closeWriteChannel();
        QVERIFY(command.waitForFinished(10000));
        QCOMPARE(command.exitCode(), 0);
        // Row 0 is the header, so 2 rows mean fw1 alone: the form has not yet noticed the new
        // host.
        QCOMPARE(gridRowCount(form), 2);

        // The user answers the exit question with Cancel, by keyboard.
        whenModalShows([](QWidget*) { QProcess::execute("xdotool", {"key", "Escape"}); });
        // Blocks until Escape closes the question; false means that the close was refused.
        QVERIFY(!form.close());
        // Retried, since the focus comes back through a later window event.
        QTRY_COMPARE(gridCell(form, 0, 2), QString("fw9"));
    }
};

QTEST_MAIN(DesktopDialogsTest)
#include "DesktopDialogsTest.moc"
