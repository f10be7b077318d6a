// HTTPS hosts' keys from the command line: pinned on first use, a changed key
// refused, trusted again with "host trust", re-pinned when a trusted authority
// vouches for it; the built program in real processes against the test device
// server.
#include "log/ActivityLog.h"
#include "platform/FieldText.h"
#include "support/CommandProcess.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Runs the built program's HTTPS key pinning end to end. Each test stores hosts that point at its
// own DeviceServer, runs commands as separate processes, then reads back what they left: the
// stored host values, the backup files, the log and the requests the server recorded. The
// temporary home is the state that test and command share, so a value written here is what the
// next command finds. A changed key is played by giving the running server another certificate,
// which leaves the stored address valid.
class PinningTest : public ::testing::Test {
protected:
    // A file of trusted authorities holding `authority`, for CURL_CA_BUNDLE.
    QString trustedBundle(const TestCertificate& authority) {
        const QString bundle = m_home.file("authority.pem");
        QFile file(bundle);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when `file` goes out of scope on return, before the
        // caller starts a command that reads the bundle.
        file.write(authority.pem());
        return bundle;
    }

    PinningTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        // The log must be on for logMessages() to find a re-pin line; the test about the trace
        // without a log turns it off again.
        setSys("Logging", "1");
        setSys("DTries", "3");
    }

    // The child process takes over this process's environment, which is how the tests hand it
    // CURL_CA_BUNDLE with qputenv.
    CommandResult run(const QStringList& arguments, const QByteArray& input = {}) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path(), input);
    }

    // No pin is written, so "Pin" reads "<missing>" until a backup learns the key or a test writes
    // one itself.
    void storeHttpsHost(const QString& alias, const DeviceServer& device) const {
        storeHost({.alias = alias, .host = device.hostPort(), .https = "1", .pass = "s3cret-pw"});
    }

    // A directory that does not exist gives an empty list, so a host that was never backed up
    // counts as having no files.
    QStringList backupFiles(const QString& alias) const {
        return QDir(m_store + "/" + alias).entryList(QDir::Files);
    }

    QStringList logMessages() const {
        QFile file(logFilePath(m_store));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        // Lines end in CR LF, so the split leaves an empty piece after the last one. The check for
        // two bars drops it, and any other line with fewer than three fields, before field 3 is
        // read.
        for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n")) {
            if (line.count('|') >= 2)
                messages << getField(line, '|', 3);
        }
        return messages;
    }

    // Members are built before the constructor's body runs, so the home is in place when setSys
    // writes the first setting.
    TempHome m_home;
    QString m_store;
};

TEST_F(PinningTest, TheFirstBackupPinsTheKeyWhateverTheTlsVersion) {
    const struct {
        const char* alias;
        DeviceServer::Transport transport;
        QByteArray version; // as the server saw it; empty: whatever both sides speak
    } cases[] = {
        {"current", DeviceServer::Transport::Https, {}},
        {"legacy", DeviceServer::Transport::LegacyTls10, "TLSv1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        DeviceServer device(c.transport);
        storeHttpsHost(c.alias, device);
        // "<missing>" means the value was never written. A pin that was cleared reads as an empty
        // string instead, as after a change of address.
        EXPECT_EQ(hostValue(c.alias, "Pin"), QString("<missing>"));

        const CommandResult first = run({"backup", c.alias});
        EXPECT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
        EXPECT_EQ(hostValue(c.alias, "Pin"), device.pin());
        if (!c.version.isEmpty()) {
            EXPECT_EQ(device.requests().value(0).tlsVersion, c.version);
        }
        // The same key passes.
        EXPECT_EQ(run({"backup", c.alias}).exitCode, 0);
        // One request for each backup: learning the key in the first run costs no extra request.
        EXPECT_EQ(device.requestCount(), 2);
    }
}

TEST_F(PinningTest, AChangedKeyIsRefusedUntilTrustedByItsFingerprint) {
    DeviceServer device(DeviceServer::Transport::Https);
    storeHttpsHost("fw1", device);
    // A host without HTTPS, so that the listing below also has one that is not pinned.
    storeHost({.alias = "plain", .host = device.hostPort()});
    ASSERT_EQ(run({"backup", "fw1"}).exitCode, 0);
    const QString firstKey = device.pin();

    const TestCertificate replacement = TestCertificate::selfSigned();
    device.useCertificate(replacement.key(), replacement.certificate());
    device.clearRequests();
    // Without the first run's file, an empty directory after the refused run proves that this run
    // stored nothing.
    QDir(m_store + "/fw1").removeRecursively();
    const CommandResult refused = run({"backup", "fw1"});
    EXPECT_EQ(refused.exitCode, 1);
    // The result line is alias, address, outcome and reason, separated by tabs; the reason gives
    // both keys in the form in which "Pin" stores them.
    EXPECT_EQ(refused.lines(), QStringList{"fw1\t" + device.hostPort() +
                                           "\tfailed\tthe certificate of fw1 changed: "
                                           "expected " +
                                           firstKey + ", got " + replacement.pin()});
    EXPECT_TRUE(backupFiles("fw1").isEmpty());
    // The key is checked during the handshake, before any HTTP request, so the password never
    // leaves the program.
    EXPECT_EQ(device.requestCount(), 0);
    EXPECT_FALSE(device.sawAuthorization());

    // A fingerprint that is neither the pinned key's nor that of the key the device presents: the
    // command must fail and keep the old pin.
    const TestCertificate other = TestCertificate::selfSigned();
    const CommandResult wrong = run({"host", "trust", "fw1", "--fingerprint", other.fingerprint()});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains("nothing was changed")) << wrong.err.toStdString();
    EXPECT_EQ(hostValue("fw1", "Pin"), firstKey);
    EXPECT_FALSE(device.sawAuthorization());

    // Given in lower case on purpose: the comparison must ignore case, while the output shows the
    // fingerprint as the certificate helper writes it.
    const CommandResult trusted =
        run({"host", "trust", "fw1", "--fingerprint", replacement.fingerprint().toLower()});
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err.toStdString();
    EXPECT_TRUE(trusted.out.contains(replacement.fingerprint()));
    EXPECT_TRUE(trusted.out.contains(TestCertificate::fingerprintOf(firstKey)));
    EXPECT_EQ(hostValue("fw1", "Pin"), replacement.pin());
    const CommandResult backup = run({"backup", "fw1"});
    EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString();
    // Exactly one file, because the directory was removed and the refused run added none.
    EXPECT_EQ(backupFiles("fw1").size(), 1);

    const QJsonArray hosts = QJsonDocument::fromJson(run({"hosts", "--json"}).out.toUtf8()).array();
    EXPECT_EQ(hosts[0].toObject()["pinned"], QJsonValue(true));
    EXPECT_EQ(hosts[1].toObject()["pinned"], QJsonValue(false));
    // The columns: Alias, Host, Status, Https, Reboot, Pinned, Kind.
    EXPECT_EQ(run({"hosts"}).lines().value(1).split(' ', Qt::SkipEmptyParts).value(5),
              QString("yes"));

    // Another address may be another device: its key is learnt anew.
    EXPECT_EQ(run({"host", "edit", "fw1", "--host", "localhost:" + QString::number(device.port())})
                  .exitCode,
              0);
    EXPECT_EQ(hostValue("fw1", "Pin"), QString(""));
}

// A key re-pins itself only when the chain is strong enough for the system's
// default security level: the handshake's level 0, kept for old appliances,
// must not let a SHA-1 signature vouch for a key.
TEST_F(PinningTest, AKeyATrustedAuthorityVouchesForIsPinnedWithALogLine) {
    const TestCertificate authority = TestCertificate::authority();
    const QString bundle = trustedBundle(authority);

    for (const bool weakSignature : {false, true}) {
        SCOPED_TRACE(weakSignature ? "SHA-1 signature" : "SHA-256 signature");
        const TestCertificate issued = TestCertificate::issuedBy(authority, weakSignature);
        const QString alias = weakSignature ? "weak" : "fw1";
        DeviceServer device(DeviceServer::Transport::Https);
        storeHttpsHost(alias, device);
        // The old pin is written directly instead of being learnt by a first backup, so the file
        // counts below concern only the run with the new certificate.
        SettingsStore(HostsKeyPath).writeString(alias, "Pin", device.pin());
        const QString oldPin = device.pin();
        device.useCertificate(issued.key(), issued.certificate());
        qputenv("CURL_CA_BUNDLE", QFile::encodeName(bundle));
        const CommandResult backup = run({"backup", alias});
        // Removed straight after the run, so the extra authority is trusted by that one command
        // only.
        qunsetenv("CURL_CA_BUNDLE");
        // The filter includes the device's address, which keeps lines about other hosts out of the
        // comparison.
        const QStringList repinned =
            logMessages().filter("[Inf] New certificate of: " + device.hostPort() + " (");
        if (weakSignature) {
            EXPECT_NE(backup.exitCode, 0);
            EXPECT_TRUE(backup.out.contains("the certificate of " + alias + " changed"))
                << backup.out.toStdString();
            EXPECT_EQ(hostValue(alias, "Pin"), oldPin);
            EXPECT_TRUE(repinned.isEmpty());
            EXPECT_TRUE(backupFiles(alias).isEmpty());
        } else {
            EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString();
            EXPECT_EQ(hostValue(alias, "Pin"), issued.pin());
            EXPECT_EQ(repinned, QStringList{"[Inf] New certificate of: " + device.hostPort() +
                                            " (fw1)  -  trusted by the system, key pinned."});
            EXPECT_EQ(backupFiles(alias).size(), 1);
        }
    }
}

// An authority the system trusts replaces a pin only for a certificate that
// names the host in its subjectAltName, and never silently: with logging off
// the host keeps when and why, the command says so on standard error, and the
// trace goes when the user trusts a key or gives the host another address.
TEST_F(PinningTest, AVouchedForKeyNeedsTheAltNameAndLeavesATraceWithoutTheLog) {
    setSys("Logging", "0");
    const TestCertificate authority = TestCertificate::authority();
    const QString bundle = trustedBundle(authority);
    qputenv("CURL_CA_BUNDLE", QFile::encodeName(bundle));
    // The reason names the host without its port, although the stored address has one.
    const QString why = "a new certificate for 127.0.0.1, issued by CN=cfgvault test authority, "
                        "trusted by the system";

    // The refused case runs first and its host "cn" stays stored. It sorts before "fw1", so in the
    // JSON list below index 0 is the host without a trace and index 1 the re-pinned one.
    for (const bool altName : {false, true}) {
        SCOPED_TRACE(altName ? "subjectAltName" : "common name only");
        const TestCertificate issued = altName ? TestCertificate::issuedBy(authority)
                                               : TestCertificate::issuedByCommonNameOnly(authority);
        const QString alias = altName ? "fw1" : "cn";
        DeviceServer device(DeviceServer::Transport::Https);
        storeHttpsHost(alias, device);
        SettingsStore(HostsKeyPath).writeString(alias, "Pin", device.pin());
        const QString oldPin = device.pin();
        device.useCertificate(issued.key(), issued.certificate());
        const CommandResult backup = run({"backup", alias});
        if (!altName) {
            EXPECT_EQ(backup.exitCode, 1);
            EXPECT_EQ(hostValue(alias, "Pin"), oldPin);
            EXPECT_EQ(hostValue(alias, "PinReplaced"), QString("<missing>"));
            EXPECT_EQ(device.requestCount(), 0);
            EXPECT_FALSE(device.sawAuthorization());
            EXPECT_FALSE(backup.err.contains("was replaced")) << backup.err.toStdString();
            // The remaining checks concern the trace, which a refused key does not leave.
            continue;
        }
        EXPECT_EQ(backup.exitCode, 0) << backup.out.toStdString() << backup.err.toStdString();
        EXPECT_EQ(hostValue(alias, "Pin"), issued.pin());
        // The time comes from the run itself, so only its form is checked: UTC to the second, such
        // as 2026-12-01T02:00:00Z.
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                        .match(hostValue(alias, "PinReplaced"))
                        .hasMatch())
            << hostValue(alias, "PinReplaced").toStdString();
        EXPECT_EQ(hostValue(alias, "PinReplacedWhy"), why);
        // Comparing the whole filtered list also proves that the message appears only once.
        EXPECT_EQ(backup.err.split('\n').filter("was replaced"),
                  QStringList{"cfgvault: the pinned key of fw1 (" + device.hostPort() +
                              ") was replaced by the key " + issued.fingerprint() +
                              ", whose certificate an authority the system trusts vouches for."});
        EXPECT_FALSE(QFile::exists(logFilePath(m_store)));

        const QString line =
            "fw1: key replaced " + hostValue(alias, "PinReplaced") + " (" + why + ")";
        EXPECT_TRUE(run({"hosts"}).lines().contains(line));
        const QJsonArray hosts =
            QJsonDocument::fromJson(run({"hosts", "--json"}).out.toUtf8()).array();
        EXPECT_EQ(hosts[1].toObject()["keyReplacedWhy"], QJsonValue(why));
        EXPECT_FALSE(hosts[0].toObject().contains("keyReplaced"));

        // Exported and imported with the pin.
        const QString exported = m_home.file("repinned.cvx");
        ASSERT_EQ(run({"export", exported}).exitCode, 0);
        const QString replacedAt = hostValue(alias, "PinReplaced");
        // With the host removed, the time and reason found after the import can only come from the
        // exported file.
        ASSERT_EQ(run({"host", "remove", alias}).exitCode, 0);
        ASSERT_EQ(run({"import", exported}).exitCode, 0);
        EXPECT_EQ(hostValue(alias, "PinReplaced"), replacedAt);
        EXPECT_EQ(hostValue(alias, "PinReplacedWhy"), why);

        // The user's trust ends the trace.
        const TestCertificate own = TestCertificate::selfSigned();
        // A self-signed certificate is not vouched for by the authority in the bundle, so only
        // "host trust" can make it the pin.
        device.useCertificate(own.key(), own.certificate());
        ASSERT_EQ(run({"host", "trust", alias, "--yes"}).exitCode, 0);
        EXPECT_EQ(hostValue(alias, "Pin"), own.pin());
        // The trace is emptied, not removed: it reads "" here, and "<missing>" for a host whose
        // key was never replaced.
        EXPECT_EQ(hostValue(alias, "PinReplaced"), QString(""));
        EXPECT_EQ(hostValue(alias, "PinReplacedWhy"), QString(""));
    }
    qunsetenv("CURL_CA_BUNDLE");
}

TEST_F(PinningTest, ExportAndImportCarryThePin) {
    DeviceServer device(DeviceServer::Transport::Https);
    storeHttpsHost("fw1", device);
    // Exported before the first backup, so this file holds the host with no pin.
    const QString withoutPin = m_home.file("without.cvx");
    ASSERT_EQ(run({"export", withoutPin}).exitCode, 0);
    ASSERT_EQ(run({"backup", "fw1"}).exitCode, 0);
    const QString withPin = m_home.file("with.cvx");
    ASSERT_EQ(run({"export", withPin}).exitCode, 0);

    // The host already has a pin by now. Importing the earlier file must take it away, so an
    // import replaces the stored host and does not merge into it.
    ASSERT_EQ(run({"import", withoutPin}).exitCode, 0);
    EXPECT_EQ(hostValue("fw1", "Pin"), QString("<missing>"));
    ASSERT_EQ(run({"import", withPin}).exitCode, 0);
    EXPECT_EQ(hostValue("fw1", "Pin"), device.pin());
}

} // namespace
