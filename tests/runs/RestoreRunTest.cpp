// A kept version back on its device, per kind, against the test devices: the
// backup before it, the question, the restore form and what the device then
// holds, and the requests that must not come.
#include "runs/RestoreRun.h"
#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "model/SettingsRepository.h"
#include "runs/RunSinks.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/MonowallDevice.h"
#include "support/device/OpnSenseDevice.h"
#include "support/device/PfSenseDevice.h"

#include "runs/RunHarness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// The two m0n0wall kinds differ only in the release the test device plays. Host row, configuration
// text and refusal text are the same for both.
enum class Kind { Monowall, MonowallToken, PfSense, OpnSense };

struct KindCase {
    const char* name;
    Kind kind;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the kind's name in a
// failure instead of the struct's bytes.
void PrintTo(const KindCase& kindCase, std::ostream* out) {
    *out << kindCase.name;
}

// A file that cannot be opened reads as empty, so a log that does not exist yields no matching
// lines rather than an error.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A test device of one kind on its own server, and its host.
class KindDevice {
public:
    // Exactly one of the three device pointers is set here and the other two stay null. The
    // methods below pick the device by testing the pointers, so a new kind needs a branch in each
    // of them as well as a case here.
    explicit KindDevice(Kind kind,
                        DeviceServer::Transport transport = DeviceServer::Transport::Http)
        : m_kind(kind), server(transport) {
        switch (kind) {
        case Kind::Monowall:
        case Kind::MonowallToken:
            m_monowall = std::make_unique<MonowallDevice>(
                server, kind == Kind::Monowall ? MonowallDevice::Release::Plain
                                               : MonowallDevice::Release::RequestToken);
            break;
        case Kind::PfSense:
            m_pfSense = std::make_unique<PfSenseDevice>(server);
            break;
        case Kind::OpnSense:
            m_opnSense = std::make_unique<OpnSenseDevice>(server);
            break;
        }
    }

    // The values follow HostRow's field order: alias, host, status, user, password, https, reboot,
    // kind. Https is "0" even when the server speaks TLS, so a test using that transport must set
    // it to "1" itself.
    HostRow host(const QString& alias) const {
        switch (m_kind) {
        case Kind::PfSense:
            return HostRow{alias,
                           server.hostPort(),
                           "ON",
                           QString::fromUtf8(PfSenseDevice::User),
                           QString::fromUtf8(PfSenseDevice::Password),
                           "0",
                           "1",
                           "pfSense"};
        case Kind::OpnSense:
            return HostRow{alias,
                           server.hostPort(),
                           "ON",
                           QString::fromUtf8(OpnSenseDevice::User),
                           QString::fromUtf8(OpnSenseDevice::Password),
                           "0",
                           "1",
                           "OPNsense"};
        // Serves both m0n0wall kinds. The device kind is left out because an empty kind means
        // m0n0wall.
        default:
            return HostRow{alias, server.hostPort(), "ON", "admin", "mono-pw", "0", "1"};
        }
    }

    // A configuration of this kind; `mark` tells the versions apart.
    QByteArray configuration(const QByteArray& mark) const {
        const QByteArray root = m_kind == Kind::PfSense    ? "pfsense"
                                : m_kind == Kind::OpnSense ? "opnsense"
                                                           : "m0n0wall";
        QByteArray text = "<?xml version=\"1.0\"?>\n<" + root + ">\n\t<version>1.6</version>\n";
        for (int rule = 1; rule <= 6; ++rule)
            text += "\t<rule>" + QByteArray::number(rule) + "</rule>\n";
        // Only this line depends on the mark. Two configurations of one kind therefore differ in a
        // single line, which a diff counts as 1 removed and 1 added.
        text += "\t<descr>" + mark + "</descr>\n</" + root + ">\n";
        return text;
    }

    QByteArray held() const {
        if (m_monowall)
            return m_monowall->configuration();
        return m_pfSense ? m_pfSense->heldConfiguration() : m_opnSense->heldConfiguration();
    }
    // Sets the content by a direct call instead of an upload, which is how the tests play a change
    // made on the device itself.
    void hold(const QByteArray& configuration) {
        if (m_monowall)
            m_monowall->setConfiguration(configuration);
        else if (m_pfSense)
            m_pfSense->setHeldConfiguration(configuration);
        else
            m_opnSense->setHeldConfiguration(configuration);
    }
    void refuseRestores() {
        if (m_monowall)
            m_monowall->setRefusesRestores(true);
        else if (m_pfSense)
            m_pfSense->setRefusesRestores(true);
        else
            m_opnSense->setRefusesRestores(true);
    }
    // This is the device's own count, while uploadsSeen() counts from the requests the server
    // recorded. Checking both tells an upload that was never sent from one that was sent but not
    // taken as a restore.
    int restoresReceived() const {
        if (m_monowall)
            return m_monowall->restoresReceived();
        return m_pfSense ? m_pfSense->restoresReceived() : m_opnSense->restoresReceived();
    }
    // What the device says when it cannot install a file.
    QString refusal() const {
        // The m0n0wall text stops after "(XML error:", so it is only the start of the reason and
        // has to be matched as a substring.
        return m_kind == Kind::Monowall || m_kind == Kind::MonowallToken
                   ? "The configuration could not be restored. (XML error:"
                   : "The configuration could not be restored.";
    }
    // Requests that carried a configuration to restore.
    int uploadsSeen() const {
        int uploads = 0;
        // A request counts once if its body has the form field "conffile", whatever the device
        // answered to it.
        for (const RecordedRequest& request : server.requests())
            uploads += request.body.contains("name=\"conffile\"") ? 1 : 0;
        return uploads;
    }

private:
    Kind m_kind;

public:
    // Its place between the private members matters. Members are built in declaration order and
    // destroyed in reverse, so the server exists before the device that is handed a reference to
    // it and outlives that device.
    DeviceServer server;

private:
    std::unique_ptr<MonowallDevice> m_monowall;
    std::unique_ptr<PfSenseDevice> m_pfSense;
    std::unique_ptr<OpnSenseDevice> m_opnSense;
};

class RestoreRunTest : public ::testing::TestWithParam<KindCase> {
protected:
    // Every test starts from the same state: versions "first" and "second" are kept, the device
    // holds a third configuration that no backup has seen, and the history setting is off.
    RestoreRunTest() {
        m_store = m_home.path() + "/store";
        QDir().mkpath(m_store);
        m_view.store = m_store;
        // Must be on before the two backups below, which would otherwise leave no versions to
        // restore.
        m_view.history = true;
        // The host has to be stored before the first backup, because host() dereferences the
        // result of the lookup without checking it.
        HostRepository::save(m_device.host("fw1"));
        // Two versions kept, the device changed since the second.
        m_device.hold(m_first);
        backUp();
        m_device.hold(m_device.configuration("second"));
        backUp();
        m_device.hold(m_changedOnDevice);
        // The restore keeps the device's configuration whatever the setting says.
        m_view.history = false;
    }

    // Read from the store on each call, so a run gets what earlier runs saved on the host, such as
    // a pin.
    Host host() const { return *HostRepository::find("fw1"); }

    void backUp() {
        // The same view is passed twice because it is both the receiver of the run's events and
        // the source of its settings.
        RunSinks sinks(m_view, m_view, nullptr);
        DeviceRun run(m_view, sinks.events(), {2000ms, 2000ms});
        run.run(RunKind::Backup, {DeviceRun::targeted(host())});
    }

    // Newest first: after the constructor the list is "second", "first", and a restore's own
    // backup puts a third entry in front. So last() is the "first" version throughout these tests.
    QList<HistoryVersion> versions() const { return HistoryRepository(m_store).versions("fw1"); }

    RestoreRun::Ending restore(const HistoryVersion& version, bool answer) {
        RestoreRun run(m_view, m_view, {2000ms, 2000ms});
        return run.run(host(), version, [&](const RestoreRun::Preview& preview) {
            // Recorded before the answer is given, so the size of m_previews tells how often the
            // question was asked, whether the answer was yes or no.
            m_previews << preview;
            return answer;
        });
    }

    // Log lines end in CRLF, so the list closes with an empty string. That does no harm, as the
    // tests filter for text.
    QStringList logLines() const {
        return QString::fromUtf8(contentOf(logFilePath(m_store))).split("\r\n");
    }
    // Used as a substring filter, so whatever a log line carries in front of "[Inf]" does not
    // matter.
    QString restoreLine() const {
        return "[Inf] Restore host: " + shownAddress(host().host) + " (fw1)  -  success.";
    }

    // Declared first and so destroyed last, which keeps the temporary home in place while the
    // other members go.
    TempHome m_home;
    QString m_store;
    // Must stay above m_first and m_changedOnDevice, whose initialisers call configuration() on
    // it.
    KindDevice m_device{GetParam().kind};
    const QByteArray m_first = m_device.configuration("first");
    const QByteArray m_changedOnDevice = m_device.configuration("changed on the device");
    RecordingView m_view;
    QList<RestoreRun::Preview> m_previews;
};

// The device holds the version byte for byte, as the next backup shows; the
// backup before the restore kept what the device held, and the question saw
// the difference from it.
TEST_P(RestoreRunTest, TheDeviceHoldsTheVersionAndTheNextBackupReturnsIt) {
    // Picked before the restore, whose own backup adds another version to the list.
    const HistoryVersion first = versions().last();
    const RestoreRun::Ending ending = restore(first, true);

    ASSERT_EQ(ending.outcome, RestoreRun::Outcome::Restored) << ending.reason.toStdString();
    EXPECT_EQ(m_device.held(), m_first);
    EXPECT_EQ(m_device.restoresReceived(), 1);
    EXPECT_EQ(m_device.uploadsSeen(), 1);
    ASSERT_EQ(m_previews.size(), 1);
    const QList<HistoryVersion> kept = versions();
    // Two versions from the constructor plus one from the restore's own backup, which was kept
    // although the history setting is off.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(HistoryRepository(m_store).configuration("fw1", kept.first().commitId),
              m_changedOnDevice);
    // The preview names the commit of that fresh backup, so the difference shown is against what
    // the device held just before the restore.
    EXPECT_EQ(m_previews.first().currentId, kept.first().commitId);
    EXPECT_EQ(m_previews.first().diff.addedLines, 1);
    EXPECT_EQ(m_previews.first().diff.removedLines, 1);
    // The minus side is what the device holds now and the plus side is the version to be restored.
    // Swapped arguments would still give 1 added and 1 removed, so only this check fixes the
    // direction.
    EXPECT_TRUE(m_previews.first().diff.text.contains("-\t<descr>changed on the device</descr>"));
    EXPECT_EQ(logLines().filter(restoreLine()).size(), 1) << logLines().join('\n').toStdString();

    // An ordinary backup keeps a version only when the setting is on. With it the count goes from
    // 3 to 4, and the newest version is what the device returned after the restore.
    m_view.history = true;
    backUp();
    const QList<HistoryVersion> after = versions();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(HistoryRepository(m_store).configuration("fw1", after.first().commitId), m_first);
}

// The device's own reason fails the restore, and no line says it succeeded.
TEST_P(RestoreRunTest, ARefusedRestoreFailsWithTheDevicesReason) {
    // Only restores are refused. The backup before the question still works, so the run gets as
    // far as the upload.
    m_device.refuseRestores();
    const RestoreRun::Ending ending = restore(versions().last(), true);

    EXPECT_EQ(ending.outcome, RestoreRun::Outcome::Refused);
    EXPECT_TRUE(ending.reason.contains(m_device.refusal())) << ending.reason.toStdString();
    EXPECT_EQ(m_device.held(), m_changedOnDevice);
    // The view allows "2" retries for backups and for reboots, and neither limit may lead to a
    // second upload.
    EXPECT_EQ(m_device.restoresReceived(), 1); // sent once, never retried
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.filter(restoreLine()).isEmpty());
    // The whole text must stand in one log line, and exactly one such line may exist. A reason
    // written twice would fail here too.
    EXPECT_EQ(lines
                  .filter("[Err] Restoring host: " + shownAddress(host().host) +
                          ", check host configuration (fw1). The device refused the "
                          "configuration: " +
                          m_device.refusal())
                  .size(),
              1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(m_view.boxes().size(), 1);
    EXPECT_TRUE(m_view.boxes().first().contains(m_device.refusal()));
}

// A no sends nothing: the device saw the backup's requests and no upload.
TEST_P(RestoreRunTest, AnsweringNoSendsNoRestore) {
    const RestoreRun::Ending ending = restore(versions().last(), false);

    EXPECT_EQ(ending.outcome, RestoreRun::Outcome::Declined);
    // The question was asked, so the run stopped because of the answer and not because of an
    // earlier failure.
    EXPECT_EQ(m_previews.size(), 1);
    EXPECT_EQ(m_device.restoresReceived(), 0);
    EXPECT_EQ(m_device.uploadsSeen(), 0);
    EXPECT_EQ(m_device.held(), m_changedOnDevice);
    // "Restor" is the common start of "Restore host" and "Restoring host", so this rules out the
    // success line and the error line together.
    EXPECT_TRUE(logLines().filter("Restor").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestoreRunTest,
                         ::testing::Values(KindCase{"m0n0wall", Kind::Monowall},
                                           KindCase{"m0n0wall_1_8", Kind::MonowallToken},
                                           KindCase{"pfSense", Kind::PfSense},
                                           KindCase{"OPNsense", Kind::OpnSense}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. That is why the token release is
                             // called "m0n0wall_1_8", without dots.
                             return std::string(info.param.name);
                         });

// A device that presents another key than the pinned one gets no credential,
// and the restore is neither asked nor sent: its backup failed first.
TEST(RestoreRunPinTest, AChangedKeyStopsTheRestoreBeforeAnyRequest) {
    TempHome home;
    const QString store = home.path() + "/store";
    QDir().mkpath(store);
    RecordingView view;
    view.store = store;
    view.history = true;
    KindDevice device(Kind::Monowall, DeviceServer::Transport::Https);
    HostRow row = device.host("fw1");
    row.https = "1";
    HostRepository::save(row);
    {
        RunSinks sinks(view, view, nullptr);
        DeviceRun run(view, sinks.events(), {2000ms, 2000ms});
        // This first backup does two jobs: it keeps the version to restore and it stores the
        // device's key as the host's pin. The two assertions below stop the test if either is
        // missing.
        run.run(RunKind::Backup, {DeviceRun::targeted(*HostRepository::find("fw1"))});
    }
    const QList<HistoryVersion> kept = HistoryRepository(store).versions("fw1");
    ASSERT_EQ(kept.size(), 1);
    // Read back from the store because the row built above has no pin; the backup wrote it to the
    // stored host only.
    Host pinned = *HostRepository::find("fw1");
    ASSERT_FALSE(pinned.pin.isEmpty());
    // Has the form of a SHA-256 pin: 32 bytes in base64 take 44 characters, here 43 letters and
    // one "=".
    pinned.pin = "sha256//" + QString(43, 'A') + "=";
    HostRepository::save(pinned);
    // Forgets the requests of the first backup, so the zero expected below counts the restore
    // alone.
    device.server.clearRequests();

    bool asked = false;
    RestoreRun run(view, view, {2000ms, 2000ms});
    const RestoreRun::Ending ending =
        run.run(*HostRepository::find("fw1"), kept.first(), [&](const RestoreRun::Preview&) {
            // Answers yes, so a run that wrongly got this far would go on to upload and fail the
            // later checks as well.
            asked = true;
            return true;
        });

    EXPECT_EQ(ending.outcome, RestoreRun::Outcome::NotBackedUp);
    EXPECT_FALSE(asked);
    // Zero requests, not merely zero uploads: the connection has to be given up over the key
    // before any HTTP request, and with it a credential, is sent.
    EXPECT_EQ(device.server.requestCount(), 0);
    EXPECT_FALSE(device.server.sawAuthorization());
    EXPECT_EQ(device.restoresReceived(), 0);
}

// OPNsense's API takes no configuration: a host with only an API key and
// secret is told so, and the device gets no upload.
TEST(RestoreRunApiKeyTest, AnOpnSenseHostWithOnlyAnApiKeyCannotRestore) {
    TempHome home;
    const QString store = home.path() + "/store";
    QDir().mkpath(store);
    RecordingView view;
    view.store = store;
    view.history = true;
    KindDevice device(Kind::OpnSense);
    HostRow row = device.host("opn");
    // The API key and secret travel in the ordinary user and password fields, replacing the web
    // login that host() filled in.
    row.user = QString::fromUtf8(OpnSenseDevice::Key);
    row.pass = QString::fromUtf8(OpnSenseDevice::Secret);
    HostRepository::save(row);
    {
        RunSinks sinks(view, view, nullptr);
        DeviceRun run(view, sinks.events(), {2000ms, 2000ms});
        run.run(RunKind::Backup, {DeviceRun::targeted(*HostRepository::find("opn"))});
    }
    const QList<HistoryVersion> kept = HistoryRepository(store).versions("opn");
    // Shows that the key and secret are good enough for a backup, so the refusal below concerns
    // the restore alone.
    ASSERT_EQ(kept.size(), 1);

    RestoreRun run(view, view, {2000ms, 2000ms});
    const RestoreRun::Ending ending = run.run(*HostRepository::find("opn"), kept.first(),
                                              [](const RestoreRun::Preview&) { return true; });

    // Refused and not NotBackedUp: the host can still be backed up, but the restore itself has no
    // way in.
    EXPECT_EQ(ending.outcome, RestoreRun::Outcome::Refused);
    EXPECT_TRUE(ending.reason.contains("OPNsense's API has no upload of a configuration"))
        << ending.reason.toStdString();
    EXPECT_EQ(device.restoresReceived(), 0);
    EXPECT_EQ(device.uploadsSeen(), 0);
}

} // namespace
