// The Windows build's commands under Wine, against the test device server on
// this machine: a backup writes the very day file the Linux build writes from
// the same device, a reboot sends the one request it should and nothing more,
// and HTTPS goes through the TLS libraries the program carries: written back
// when missing, TLS 1.0 spoken, keys pinned and a changed one refused. Run by
// tools/windows/test-under-wine.sh, which names the Windows bundle in
// CFGVAULT_WINDOWS_BUNDLE and the Wine prefix in WINEPREFIX.
#include "resources/ResourceExtraction.h"
#include "resources/TlsLibraries.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

    // `cfgvault.exe` of the bundle, or of `bundle`, with the arguments, in
    // Wine, on the latest TempHome's $CFGVAULT_HOME (as Wine's Z: drive names it).
    CommandResult runUnderWine(const QString& home, const QStringList& arguments,
                               QString bundle = {}) const {
        if (bundle.isEmpty())
            bundle = m_bundle;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CFGVAULT_HOME",
                           "Z:" + QDir::toNativeSeparators(qEnvironmentVariable("CFGVAULT_HOME")));
        environment.insert("WINEDEBUG", "-all");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home);
        process.start("wine", QStringList{bundle + "/cfgvault.exe"} + arguments);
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

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// A copy of the bundle that lost its TLS libraries: the program writes them
// back from its own resources before anything loads them, then speaks the
// TLS 1.0 of an old appliance with them, pins the key it meets first, and
// refuses a changed key without a request until the user trusts it.
TEST_F(WineCommandTest, TheCarriedTlsLibrariesServeALegacyApplianceAndItsPin) {
    QTemporaryDir copy;
    const QString bundle = copy.filePath("cfgvault");
    ASSERT_EQ(runCommand("cp", {"-r", m_bundle, bundle}, copy.path()).exitCode, 0);
    for (const TlsLibrary& library : TlsLibraries)
        ASSERT_TRUE(QFile::remove(bundle + "/" + QString::fromLatin1(library.fileName)));

    DeviceServer device(DeviceServer::Transport::LegacyTls10);
    TempHome home;
    const QString store = prepareHome(
        home.path(), {.alias = "fw1", .host = device.hostPort(), .https = "1", .pass = "pw"});
    const CommandResult first = runUnderWine(home.path(), {"backup", "fw1"}, bundle);
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    ASSERT_EQ(device.requestCount(), 1);
    EXPECT_EQ(device.requests()[0].tlsVersion, "TLSv1");
    EXPECT_EQ(hostValue("fw1", "Pin"), device.pin());
    EXPECT_EQ(QDir(store + "/fw1").entryList(QDir::Files).size(), 1);

    // What it wrote is what it carries, and what the zip ships.
    for (const TlsLibrary& library : TlsLibraries) {
        const QString name = QString::fromLatin1(library.fileName);
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir folder;
        const std::filesystem::path carried = folder.filePath("carried.dll").toStdString();
        ASSERT_TRUE(extractResource((bundle + "/cfgvault.exe").toStdString(),
                                    TlsLibraryResourceType, library.resourceName, carried));
        const QByteArray written = contentOf(bundle + "/" + name);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(written, contentOf(QString::fromStdString(carried.string())));
        EXPECT_EQ(written, contentOf(m_bundle + "/" + name));
    }

    // A changed key (test keys are elliptic-curve ones, which the legacy
    // server's RSA key exchange cannot take, so on a current device).
    DeviceServer current(DeviceServer::Transport::Https);
    storeHost({.alias = "fw2", .host = current.hostPort(), .https = "1", .pass = "pw"});
    ASSERT_EQ(runUnderWine(home.path(), {"backup", "fw2"}, bundle).exitCode, 0);
    const QString firstKey = current.pin();
    EXPECT_EQ(hostValue("fw2", "Pin"), firstKey);
    const TestCertificate replacement = TestCertificate::selfSigned();
    current.useCertificate(replacement.key(), replacement.certificate());
    current.clearRequests();
    const CommandResult refused = runUnderWine(home.path(), {"backup", "fw2"}, bundle);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("the certificate of fw2 changed"))
        << refused.out.toStdString();
    EXPECT_EQ(current.requestCount(), 0);
    EXPECT_FALSE(current.sawAuthorization());
    EXPECT_EQ(hostValue("fw2", "Pin"), firstKey);

    // `host trust` reads the key the device presents, without a credential.
    const CommandResult trusted = runUnderWine(
        home.path(), {"host", "trust", "fw2", "--fingerprint", replacement.fingerprint()}, bundle);
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err.toStdString();
    EXPECT_EQ(hostValue("fw2", "Pin"), replacement.pin());
    EXPECT_EQ(current.requestCount(), 0);
    EXPECT_FALSE(current.sawAuthorization());
}

// A TLS library that is neither there nor writable (a folder took its name):
// the command says why and ends before it contacts anything, where a first
// call into the missing library would have ended the process on the spot.
TEST_F(WineCommandTest, TlsLibrariesThatCannotBeLoadedEndTheCommandWithTheReason) {
    QTemporaryDir copy;
    const QString bundle = copy.filePath("cfgvault");
    ASSERT_EQ(runCommand("cp", {"-r", m_bundle, bundle}, copy.path()).exitCode, 0);
    const QString tls = bundle + "/" + QString::fromLatin1(TlsLibraries[1].fileName);
    ASSERT_TRUE(QFile::remove(tls));
    ASSERT_TRUE(QDir().mkdir(tls));

    DeviceServer device(DeviceServer::Transport::Https);
    TempHome home;
    prepareHome(home.path(), {.alias = "fw1", .host = device.hostPort(), .https = "1"});
    const CommandResult backup = runUnderWine(home.path(), {"backup"}, bundle);
    EXPECT_EQ(backup.exitCode, 2);
    EXPECT_TRUE(backup.err.startsWith("cfgvault: cannot load libcurl.dll and the TLS libraries "))
        << backup.err.toStdString();
    EXPECT_EQ(device.requestCount(), 0);
}

} // namespace
