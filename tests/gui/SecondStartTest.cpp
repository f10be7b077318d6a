// A second start of the window on a real desktop (X server, window manager,
// notification area), with real processes: the window that runs comes back
// from the tray to the front, on the page a start asks for, and the second
// start ends with status 1.
#include "support/WindowStacking.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace cfgvault;

namespace {

QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The program's main window: its window titled "cfgvault" that the window
// manager manages (the tray icon's window has the title too, but is docked).
// Empty until the window manager has it.
QString mainWindowOf(const QProcess& program) {
    const QList<WId> managed = test::windowStacking();
    const QString found =
        output("xdotool",
               {"search", "--pid", QString::number(program.processId()), "--name", "^cfgvault$"});
    for (const QString& window : found.split('\n', Qt::SkipEmptyParts)) {
        if (managed.contains(window.toULongLong()))
            return window;
    }
    return {};
}

bool viewable(const QString& window) {
    return output("xwininfo", {"-id", window}).contains("Map State: IsViewable");
}

bool active(const QString& window) {
    return output("xdotool", {"getactivewindow"}) == window;
}

// The class in the window's WM_CLASS ("instance", "class").
QString windowClass(const QString& window) {
    const QString line = output("xprop", {"-id", window, "WM_CLASS"});
    const QStringList quoted = line.split('"');
    return quoted.size() >= 4 ? quoted[3] : line;
}

QString desktopEntryValue(const QString& key) {
    QFile entry(CFGVAULT_DESKTOP_ENTRY);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

// A user's session of its own: runtime, configuration and data folders in
// `session`, as the desktop gives them.
void start(QProcess& program, const QString& session, const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("CFGVAULT_HOME");
    environment.insert("XDG_RUNTIME_DIR", session + "/run");
    environment.insert("XDG_CONFIG_HOME", session + "/config");
    environment.insert("XDG_DATA_HOME", session + "/data");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(session);
    program.start(CFGVAULT_EXE, arguments);
    QVERIFY(program.waitForStarted());
}

} // namespace

class SecondStartTest : public QObject {
    Q_OBJECT
private slots:
    void bringsTheWindowBackFromTheTray() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QTemporaryDir session;
        QVERIFY(QDir().mkdir(session.path() + "/run"));
        QFile::setPermissions(session.path() + "/run", QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
        QProcess first;
        start(first, session.path());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindowOf(first)).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(viewable(window) && active(window), 30000);

        // The desktop entry names the class the window really has, so that
        // docks group the window with its launcher.
        const QString startupClass = desktopEntryValue("StartupWMClass");
        QVERIFY(!startupClass.isEmpty());
        QCOMPARE(windowClass(window), startupClass);

        // Hidden to the tray with its own shortcut: no window left to click on.
        QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+h"});
        QTRY_VERIFY_WITH_TIMEOUT(!viewable(window), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        // The lock and the socket in a folder of the program's own, for its user only.
        const QString own = session.path() + "/run/cfgvault";
        QVERIFY(QFileInfo::exists(own + "/MYPROGRAM_CHECKEXIST"));
        QVERIFY(QFileInfo::exists(own + "/window.socket"));
        QCOMPARE(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());

        QProcess second;
        start(second, session.path());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(viewable(window) && active(window), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        // A notice's action starts the program again on a page: the running
        // window shows it, over a host's History here.
        QProcess third;
        start(third, session.path(), {"--show", "history:fw1"});
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !output("xdotool", {"search", "--pid", QString::number(first.processId()), "--name",
                                "^History of fw1$"})
                 .isEmpty(),
            20000);

        first.kill();
        first.waitForFinished(5000);
    }
};

QTEST_MAIN(SecondStartTest)
#include "SecondStartTest.moc"
