// The Windows build's commands under Wine, against the test device server on
// this machine: a backup writes the very day file the Linux build writes from
// the same device, and a reboot sends the one request it should and nothing
// more. Run by tools/windows/test-under-wine.sh, which names the Windows
// bundle in CFGVAULT_WINDOWS_BUNDLE and the Wine prefix in WINEPREFIX.
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

class WineCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bundle = qEnvironmentVariable("CFGVAULT_WINDOWS_BUNDLE");
        if (m_bundle.isEmpty())
            GTEST_SKIP() << "CFGVAULT_WINDOWS_BUNDLE names no Windows build";
    }

    // A home with one host on the device, its store folder below it, and the
    // same date and time patterns for both builds (the first start would take
    // them from each system's locale).
    static QString prepareHome(const QString& home, const TestHost& host) {
        const QString store = home + "/backups";
        QDir().mkpath(store);
        setSys("Path", store);
        setSys("DateFormat", "MM/dd/yy");
        setSys("TimeFormat", "HH:mm:ss");
        storeHost(host);
        return store;
    }

    // `cfgvault.exe` with the arguments, in Wine, on the latest TempHome's
    // $CFGVAULT_HOME (as Wine's Z: drive names it).
    CommandResult runUnderWine(const QString& home, const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CFGVAULT_HOME",
                           "Z:" + QDir::toNativeSeparators(qEnvironmentVariable("CFGVAULT_HOME")));
        environment.insert("WINEDEBUG", "-all");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home);
        process.start("wine", QStringList{m_bundle + "/cfgvault.exe"} + arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.closeWriteChannel();
        CommandResult result = finishCommand(process);
        // The Windows console's line ends.
        result.out.remove('\r');
        result.err.remove('\r');
        return result;
    }

    // A form's fields as sent, with libcurl's random part boundary taken out.
    static QByteArray formOf(const RecordedRequest& request) {
        const QByteArray type = request.header("Content-Type");
        const qsizetype at = type.indexOf("boundary=");
        QByteArray body = request.body;
        return at < 0 ? body : body.replace(type.mid(at + 9), "BOUNDARY");
    }

    static QByteArray onlyFile(const QString& folder, QString& name) {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
        if (files.size() != 1)
            return {};
        name = files[0];
        QFile file(folder + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_bundle;
};

TEST_F(WineCommandTest, ABackupWritesTheDayFileTheLinuxBuildWrites) {
    DeviceServer device;
    const TestHost host{.alias = "fw1", .host = device.hostPort()};

    TempHome linuxHome;
    const QString linuxStore = prepareHome(linuxHome.path(), host);
    const CommandResult onLinux = runCommand(CFGVAULT_EXE, {"backup"}, linuxHome.path());
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.err.toStdString();

    TempHome windowsHome;
    const QString windowsStore = prepareHome(windowsHome.path(), host);
    const CommandResult onWindows = runUnderWine(windowsHome.path(), {"backup"});
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.err.toStdString();

    // One download each, the same form: nothing else reached the device.
    ASSERT_EQ(device.requestCount(), 2);
    const QList<RecordedRequest> requests = device.requests();
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/diag_backup.php");
    }
    EXPECT_EQ(formOf(requests[1]), formOf(requests[0]));
    EXPECT_EQ(requests[1].header("Authorization"), requests[0].header("Authorization"));

    QString linuxName;
    QString windowsName;
    const QByteArray linuxFile = onlyFile(linuxStore + "/fw1", linuxName);
    const QByteArray windowsFile = onlyFile(windowsStore + "/fw1", windowsName);
    EXPECT_EQ(windowsName, linuxName);
    EXPECT_FALSE(windowsFile.isEmpty());
    EXPECT_EQ(windowsFile, linuxFile);
}

TEST_F(WineCommandTest, ARebootSendsTheRebootAndNoDownload) {
    DeviceServer device;
    TempHome home;
    prepareHome(home.path(), {.alias = "fw1", .host = device.hostPort()});

    const CommandResult reboot = runUnderWine(home.path(), {"reboot", "fw1", "--yes"});
    EXPECT_EQ(reboot.exitCode, 0) << reboot.err.toStdString();
    EXPECT_EQ(reboot.lines(), QStringList({"fw1\t" + device.hostPort() + "\tok"}));
    ASSERT_EQ(device.requestCount(), 1);
    EXPECT_EQ(device.requests()[0].target, "/reboot.php");
}

TEST_F(WineCommandTest, AHostThatIsOffIsNeverContacted) {
    DeviceServer device;
    TempHome home;
    prepareHome(home.path(), {.alias = "fw1", .host = device.hostPort(), .status = "OFF"});

    const CommandResult backup = runUnderWine(home.path(), {"backup"});
    const CommandResult reboot = runUnderWine(home.path(), {"reboot", "--yes"});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(reboot.exitCode, 0) << reboot.err.toStdString();
    EXPECT_EQ(device.requestCount(), 0);
}

} // namespace
