// Start-up, single instance and shutdown, with real processes for the guard.
#include "gui/ErrorGuard.h"
#include "gui/MainWindow.h"
#include "platform/SingleInstance.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Whether some process holds the instance lock of a home (without taking it).
bool lockHeld(const QString& home) {
    // encodeName gives the bytes the file system uses, since open() takes a char path and not a
    // QString.
    const QByteArray path = QFile::encodeName(home + "/" + SingleInstance::LockName);
    // Without O_CREAT a home where no program has run yet stays without a lock file, and the
    // failed open reads as "not held". O_CLOEXEC keeps the descriptor out of the processes these
    // tests start; an inherited copy would keep a lock taken through it alive.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes flock() return at once with an error when another open file holds the lock,
    // and that error is the answer. If the lock was free, the close that follows gives it back, so
    // a poll leaves nothing locked.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Starts the real program on a home of its own and returns once the process exists, which is
// before it has taken its lock or opened its store; callers poll for those. QVERIFY leaves only
// this helper when it fails, so the caller still goes on to its next line.
void startProgram(QProcess& p, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CFGVAULT_HOME", home);
    // With the offscreen platform the window program runs on a machine without a display, and its
    // windows stay out of sight.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.start(CFGVAULT_EXE, {});
    QVERIFY(p.waitForStarted());
}

} // namespace

// Two kinds of test share this class. The first four start the built program through QProcess,
// because the instance lock, exit codes and standard error need real processes; the others build a
// MainWindow inside the test process and answer its questions through ScriptedDialogs. Each test
// has its own TempHome, so locks and stores don't meet.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceEndsWithExitCode1() {
        test::TempHome temp;
        const QString home = temp.path() + "/home";
        QDir().mkpath(home);
        QProcess first;
        startProgram(first, home);
        // The first must hold the lock before the second starts, or the second could win the race
        // and the exit code would come from the wrong process.
        QTRY_VERIFY_WITH_TIMEOUT(lockHeld(home), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home + "/store.db").exists(), 10000);
        // Qt's permission flags use one hex digit for each class of user: 0x0070 is the group and
        // 0x0007 is everyone else. A file with mode 0600 leaves nothing under the mask 0x0077,
        // while 0644 would leave 0x0044.
        QCOMPARE(QFileInfo(home + "/store.db").permissions() & 0x0077, QFileDevice::Permissions());
        // The file exists before its content does, so the test waits for the settings key as well.
        // The expression opens the database anew on each try and sees what the other process has
        // written by then.
        QTRY_VERIFY_WITH_TIMEOUT(
            StoreDatabase(home + "/store.db").findKey(SysKeyPath) != StoreDatabase::NoKey, 10000);

        QProcess second;
        startProgram(second, home);
        QVERIFY(second.waitForFinished(5000));
        // A crash also ends a process, so the exit status is checked before the exit code is given
        // a meaning.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(first.state(), QProcess::Running);

        // Killed by force, the first releases the guard: a new start runs.
        ::kill(pid_t(first.processId()), SIGKILL);
        // SIGKILL leaves the program no chance to clean up. The lock goes because the kernel
        // closes the descriptors of a dead process; a guard that relied on the mere existence of a
        // file would block the third start.
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(!lockHeld(home));
        QProcess third;
        startProgram(third, home);
        QTRY_VERIFY_WITH_TIMEOUT(lockHeld(home), 10000);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        third.waitForFinished(5000);
    }

    // Over ssh or from cron: one line that says why and where the commands are,
    // and a usage status instead of Qt's abort; the window program never starts,
    // so no instance lock is taken.
    void withoutADisplayTheWindowIsRefusedInOneLine() {
        // Four ways to have no usable display: nothing set, DISPLAY set but empty, and a platform
        // named outright, alone or as a list with a fallback, which must not get round the check.
        const struct {
            const char* display;
            const char* platform; // nullptr: not set
        } cases[] = {{nullptr, nullptr}, {"", nullptr}, {nullptr, "xcb"}, {nullptr, "wayland;xcb"}};
        for (const auto& c : cases) {
            test::TempHome temp;
            const QString home = temp.path() + "/home";
            QDir().mkpath(home);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("CFGVAULT_HOME", home);
            // The environment is copied from whoever runs the tests, perhaps in a desktop session,
            // so the three variables are removed before a case puts its own back.
            env.remove("WAYLAND_DISPLAY");
            env.remove("DISPLAY");
            env.remove("QT_QPA_PLATFORM");
            // The test is for null, not for empty: the second case passes "" and so does set
            // DISPLAY, to an empty value.
            if (c.display)
                env.insert("DISPLAY", c.display);
            if (c.platform)
                env.insert("QT_QPA_PLATFORM", c.platform);
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(home);
            p.start(CFGVAULT_EXE, {});
            QVERIFY(p.waitForFinished(30000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 2);
            // The whole of standard error is compared, line end included, so one extra warning
            // from Qt would fail the test too.
            QCOMPARE(err, QString("cfgvault: no display to show the window on (DISPLAY and "
                                  "WAYLAND_DISPLAY are unset); the commands need none, see "
                                  "cfgvault --help\n"));
            QCOMPARE(p.readAllStandardOutput(), QByteArray());
            // A lock file left behind would fail this even when unlocked, which is stricter than
            // asking lockHeld().
            QVERIFY(!QFileInfo::exists(home + "/" + SingleInstance::LockName));
        }
    }

    void twoSimultaneousStartsLeaveOne() {
        test::TempHome temp;
        const QString home = temp.path() + "/home";
        QDir().mkpath(home);
        QProcess a, b;
        startProgram(a, home);
        startProgram(b, home);
        // Which of the two wins is open, so the wait ends as soon as either has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(
            a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 10000);
        // Time for the other to stop as well: if both gave way to each other, the count below
        // would be 0 and not 1.
        QTest::qWait(300);
        const int running = (a.state() == QProcess::Running) + (b.state() == QProcess::Running);
        QCOMPARE(running, 1);
        // With exactly one running, the one that isn't running is the loser, and its exit code
        // must be that of a second instance.
        QProcess& ended = a.state() == QProcess::Running ? b : a;
        QCOMPARE(ended.exitCode(), 1);
        a.kill();
        b.kill();
        a.waitForFinished(5000);
        b.waitForFinished(5000);
    }

    void theStartMovesAnOldAutostartEntryToItsNewName() {
        test::TempHome temp;
        const QString home = temp.path() + "/home";
        QDir().mkpath(home + "/autostart");
        QFile old(home + "/autostart/cfgvault.exe.desktop");
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Exec names a program that isn't there, so an entry merely renamed would still start
        // nothing; the check at the end looks for the path of the present program.
        old.write("[Desktop Entry]\nType=Application\nName=cfgvault\nExec=/gone/cfgvault.exe\n");
        old.close();

        QProcess window;
        startProgram(window, home);
        const QString entry = home + "/autostart/io.github.cfgvault.cfgvault.desktop";
        // The new file and the removal of the old one are awaited separately, so the test depends
        // on neither the order nor the time between them.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(old.fileName()), 10000);
        QFile moved(entry);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // The window program that took over the start.
        const QString program = QFileInfo(CFGVAULT_EXE).canonicalPath() + "/cfgvault-window";
        // The line breaks on both sides make this match a whole line, so a longer path that only
        // starts the same way doesn't pass.
        QVERIFY2(moved.readAll().contains(("\nTryExec=" + program + "\n").toUtf8()),
                 qPrintable(program));
        window.kill();
        window.waitForFinished(5000);
    }

    // What a second start asks of the window: shown and restored, out of the
    // tray or, on a desktop without one, out of the task bar.
    void broughtToFrontFromWhereverItWasHidden() {
        // With a tray the hide action hides the window; without one it minimizes it. Both ways
        // back must end in the same state.
        for (const bool trayAvailable : {true, false}) {
            test::TempHome temp;
            QDir::setCurrent(temp.path());
            test::ScriptedDialogs dialogs;
            MainWindow form;
            // Replaces the window's own question about the tray, so the result doesn't depend on
            // the desktop the test runs on.
            form.trayAvailable = [=] { return trayAvailable; };
            form.show();
            control<QAction>(form, "hideAction")->trigger();
            QCOMPARE(form.windowShown, false);

            form.bringToFront();
            // A minimized window still counts as visible in Qt, so the next check is the one that
            // matters for the pass without a tray.
            QVERIFY(form.isVisible());
            QVERIFY(!form.isMinimized());
            QCOMPARE(form.windowShown, true);
            QVERIFY(control<QAction>(form, "hideAction")->isEnabled());
            QVERIFY(!control<QAction>(form, "restoreAction")->isEnabled());
        }
    }

    // A start with "Minimized" hides the window at its first activation; a
    // second start that comes before it wins.
    void broughtToFrontBeforeTheStartHidesIt() {
        test::TempHome temp;
        QDir::setCurrent(temp.path());
        test::ScriptedDialogs dialogs;
        setSys("Minimized", "1");
        MainWindow form;
        form.trayAvailable = [] { return true; };
        form.bringToFront();
        // The first activation, after the first showing, loads the store.
        QTRY_VERIFY(control<QCheckBox>(form, "startMinimizedCheck")->isChecked());
        // These checks count only now that the store is loaded: before that the window would be
        // visible whether or not "Minimized" was obeyed.
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowShown, true);
    }

    void exitQuestionCancelKeepsRunningOkCloses() {
        test::TempHome temp;
        QDir::setCurrent(temp.path());
        test::ScriptedDialogs dialogs;
        MainWindow form;
        QVERIFY(form.passedInstanceGuard());
        form.show();
        // close() returns false when the window refuses the close event, which is how Cancel shows
        // here.
        dialogs.answers = {Dialogs::Answer::Cancel};
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QString("Do you really want to exit cfgvault?"));
        QCOMPARE(dialogs.messages[0].caption, QString("Confirm"));
        QCOMPARE(int(dialogs.messages[0].buttons), int(Dialogs::Buttons::OkCancel));
        QCOMPARE(int(dialogs.messages[0].icon), int(Dialogs::Icon::Question));

        dialogs.answers = {Dialogs::Answer::Ok};
        control<QAction>(form, "exitAction")->trigger(); // "E&xit" asks the same question
        QVERIFY(!form.isVisible());
        // Two messages after two attempts: the menu item asked once, not a second time on its way
        // through the close.
        QCOMPARE(dialogs.messages.size(), 2);
    }

    // The Close button puts the window in the tray and ends nothing, so it has no reason to ask;
    // form.close() in the test above does ask.
    void closeButtonNeverAsks() {
        test::TempHome temp;
        QDir::setCurrent(temp.path());
        test::ScriptedDialogs dialogs;
        MainWindow form;
        form.trayAvailable = [] { return true; };
        form.show();
        control<QPushButton>(form, "closeButton")->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowShown, false);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void handlerErrorReachesTheErrorReport() {
        test::TempHome temp;
        QDir::setCurrent(temp.path());
        {
            // The inner block closes this connection before the window opens the same store.
            StoreDatabase db;
            db.writeValue(db.createKey(SysKeyPath),
                          StoreValue::raw("DHours", RegDword, QByteArray(4, '\0')));
        }
        test::ScriptedDialogs dialogs;
        MainWindow form;
        // The loader throws on the value of the wrong type, and guarded() turns that into one
        // message box with the error's text; without it the exception would leave the test
        // function.
        guarded(&form, [&] { form.reloadFromStore(); }); // the loader, as activations run it
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("cfgvault"));
        QCOMPARE(dialogs.messages[0].text, QString("Invalid data type for 'DHours'"));
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
