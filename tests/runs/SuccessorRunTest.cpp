/*
 * Runs backups and reboots against simulated devices that answer over HTTP, then checks the stored
 * files, the outcome of each host and the requests the devices received. The fixture starts one
 * server for pfSense and one for OPNsense, and points a third host, set up as m0n0wall, at the
 * pfSense server. The view records events and outcomes while the servers record requests, and both
 * keep them between runs of one test, so a test clears what it wants to count afresh. Each test
 * ends its first or last run with a search for secrets in what was shown.
 */
#include "log/ActivityLog.h"
#include "model/HostRepository.h"
#include "runs/DeviceRun.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/OpnSenseDevice.h"
#include "support/device/PfSenseDevice.h"
#include "support/device/SuccessorForms.h"

#include "runs/RunHarness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives a text that equals no configuration, so a comparison fails
// and shows why. The empty path that onlyFileIn returns ends here too.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives the path only when the folder holds exactly one file. No backup and a second, unwanted
// backup both give an empty path, and the checks built on it then fail.
QString onlyFileIn(const QString& folder) {
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return files.size() == 1 ? folder + "/" + files.first() : QString();
}

// pfSense, OPNsense (web user), and a m0n0wall host that is really a pfSense,
// in one run, as every host goes.
class SuccessorRunTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so both servers already exist when hostPort() is
    // asked for their addresses.
    SuccessorRunTest() {
        m_store = m_home.path() + "/store";
        QDir().mkpath(m_store);
        // The view gets the same folder in which expectNoSecretShown looks for the log file.
        m_view.store = m_store;
        m_hosts.add(HostRow{"pf", m_pfServer.hostPort(), "ON",
                            QString::fromUtf8(PfSenseDevice::User),
                            QString::fromUtf8(PfSenseDevice::Password), "0", "1", "pfSense"});
        m_hosts.add(HostRow{"opn", m_opnServer.hostPort(), "ON",
                            QString::fromUtf8(OpnSenseDevice::User),
                            QString::fromUtf8(OpnSenseDevice::Password), "0", "1", "OPNsense"});
        // No kind is given here, so the row keeps HostRow's default, which the run treats as
        // m0n0wall. The address is that of the pfSense server, so this host is answered with
        // pfSense's pages.
        m_hosts.add(HostRow{"mono", m_pfServer.hostPort(), "ON", "admin", "mono-pw", "0", "1"});
        // The added hosts start at row 1, the index the tests set as current to pick "pf". They
        // are saved as well because a test later reads back through HostRepository::find what a
        // run learned about them.
        for (int row = 1; row < m_hosts.rows.size(); ++row)
            HostRepository::save(m_hosts.rows[row]);
    }

    // No credential, token or session id in any event, outcome or log line.
    void expectNoSecretShown() const {
        // Gathers the three places where text can reach a user: the view's events, the log file
        // and the failure texts. Call it after the runs to be checked, since it looks at what has
        // been recorded so far.
        QStringList shown = m_view.events;
        shown << QString::fromUtf8(contentOf(logFilePath(m_store)));
        for (const HostOutcome& outcome : m_view.outcomes)
            shown << outcome.failure;
        // The passwords from the host rows are added to what the devices themselves count as
        // secret, so the "mono" host's password is searched for although no device knows it.
        const QList<QByteArray> secrets =
            m_pfDevice.secrets() + m_opnDevice.secrets() +
            QList<QByteArray>{PfSenseDevice::Password, OpnSenseDevice::Password, "mono-pw"};
        for (const QByteArray& secret : secrets) {
            for (const QString& text : shown)
                EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << text.toStdString();
        }
    }

    // Members are built in this order and destroyed in reverse. The temporary home comes first so
    // that it outlasts everything else, each server precedes the device that is given it, and the
    // hosts and the view precede the run that uses them.
    TempHome m_home;
    QString m_store;
    DeviceServer m_pfServer;
    PfSenseDevice m_pfDevice{m_pfServer};
    DeviceServer m_opnServer;
    OpnSenseDevice m_opnDevice{m_opnServer};
    FakeHosts m_hosts;
    RecordingView m_view;
    TestRun m_run{m_hosts, m_view, DeviceTimeouts{2000ms, 2000ms}};
};

} // namespace

TEST_F(SuccessorRunTest, EveryKindBacksUpInOneRunAndTheM0n0wallHostIsToldWhatItLooksLike) {
    // With false the run takes all hosts, which gives the three outcomes below. The later tests
    // pass true to run only the current row.
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(contentOf(onlyFileIn(m_store + "/pf")), PfSenseDevice::configuration());
    EXPECT_EQ(contentOf(onlyFileIn(m_store + "/opn")), OpnSenseDevice::configuration());
    // The list is also empty when the folder does not exist, so this holds whether or not the run
    // created one for the failed host.
    EXPECT_TRUE(QDir(m_store + "/mono").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(onlyFileIn(m_store + "/pf").endsWith(".xml"));
    // The folder carries the alias, while the file name carries the device's address.
    EXPECT_TRUE(QFileInfo(onlyFileIn(m_store + "/pf")).fileName().startsWith("config-127.0.0.1-"));

    // The outcomes stand in the order of the host rows: pf, opn, mono. The size has to be certain
    // before they are read by index.
    ASSERT_EQ(m_view.outcomes.size(), 3);
    EXPECT_TRUE(m_view.outcomes[0].succeeded);
    EXPECT_EQ(m_view.outcomes[0].attempts, 1);
    EXPECT_TRUE(m_view.outcomes[1].succeeded);
    EXPECT_FALSE(m_view.outcomes[2].succeeded);
    EXPECT_EQ(m_view.outcomes[2].attempts, 2); // the retry limit, as for every failure
    EXPECT_EQ(m_view.outcomes[2].failure,
              "The device answered with the login page of pfSense, not as m0n0wall does: set the "
              "host's Device to pfSense in the host editor, or run \"cfgvault host edit mono "
              "--kind pfsense\".");
    // Errors are counted per failed attempt and not per host: "mono" failed twice, the other two
    // not at all.
    EXPECT_EQ(m_run.errorCount(), 2);
    EXPECT_TRUE(
        m_view.events.contains("panel0: http://" + m_pfServer.hostPort() + "/diag_backup.php"));
    expectNoSecretShown();

    // The OPNsense host let cfgvault in through its pages: the next run goes there first.
    EXPECT_EQ(HostRepository::find("opn")->kindState, "Web");
    EXPECT_EQ(HostRepository::find("pf")->kindState, "");
    // Without this the first request on record would still be one from the run above.
    m_opnServer.clearRequests();
    // Read back from the repository so that the next run starts with the kindState the first run
    // stored.
    const Host stored = *HostRepository::find("opn");
    EXPECT_EQ(stored.kind, "OPNsense");
    DeviceRun(m_view, m_view, DeviceTimeouts{2000ms, 2000ms}).run(RunKind::Backup, {stored});
    // value(0) gives an empty request when none arrived, so the check fails without reading past
    // the end of the list.
    EXPECT_EQ(m_opnServer.requests().value(0).target, "/diag_backup.php");
}

TEST_F(SuccessorRunTest, SuccessorsRebootAndARefusedRebootCounts) {
    // From here on each login at the pfSense device succeeds but its session is gone at the next
    // request, which the device answers with its login page.
    m_pfDevice.setSessionsExpire(true);
    ASSERT_TRUE(m_run.reboot(false));
    ASSERT_EQ(m_view.outcomes.size(), 3);
    EXPECT_FALSE(m_view.outcomes[0].succeeded); // its session ends at each login
    EXPECT_EQ(m_view.outcomes[0].failure,
              "The device ended the session: it answered with its login page.");
    EXPECT_TRUE(m_view.outcomes[1].succeeded);
    EXPECT_FALSE(m_view.outcomes[2].succeeded);
    // Two failed hosts with two attempts each make 4; the OPNsense host adds none.
    EXPECT_EQ(m_run.errorCount(), 4);
    QStringList reboots;
    for (const RecordedRequest& request : m_opnServer.requests())
        reboots << QString::fromLatin1(request.method + " " + request.target);
    // The list also holds the requests that lead up to the reboot, so only the last one is
    // compared. It also shows that nothing more is asked of the device once the reboot is posted.
    EXPECT_EQ(reboots.last(), "POST /api/core/system/reboot");

    m_pfDevice.setSessionsExpire(false);
    // Emptied so that the size of 1 and index 0 below speak of the next run alone.
    m_view.outcomes.clear();
    m_hosts.current = 1;
    ASSERT_TRUE(m_run.reboot(true));
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_TRUE(m_view.outcomes[0].succeeded) << m_view.outcomes[0].failure.toStdString();
    expectNoSecretShown();
}

// A 2.8 reboot page: the run posts its own spelling once and the device
// reboots. A page whose mode the device then refuses fails the host at its
// first attempt, with the reason: a second login would meet the same refusal.
TEST_F(SuccessorRunTest, APfSenseRebootPostsThePagesModeOnceAndARefusedModeIsNotRetried) {
    m_pfDevice.setRebootPage(PfSenseDevice::RebootPage::LowercaseModes);
    m_hosts.current = 1;
    // Collects the rebootmode field of each POST to one page, in order of arrival. Each matching
    // request adds one entry, so the size of the list is the number of posts, which is also how
    // logins are counted below.
    auto posts = [&](const QByteArray& target) {
        QList<QByteArray> modes;
        for (const RecordedRequest& request : m_pfServer.requests()) {
            if (request.method == "POST" && request.target == target)
                modes << SuccessorForms::field(SuccessorForms::fieldsOf(request), "rebootmode");
        }
        return modes;
    };
    ASSERT_TRUE(m_run.reboot(true));
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_TRUE(m_view.outcomes[0].succeeded) << m_view.outcomes[0].failure.toStdString();
    // Comparing the whole list checks the spelling and the number of posts at once; a repeated
    // post would make it two entries long.
    EXPECT_EQ(posts("/diag_reboot.php"), QList<QByteArray>({"reboot"}));

    // The device still produces each reply, and only the reboot page it serves is altered on the
    // way out. The page then offers "Reboot" while the device goes on accepting the lowercase
    // spelling, so the run posts a mode it read from the page and is refused.
    m_pfServer.setHandler([&](const RecordedRequest& request) {
        DeviceReply reply = m_pfDevice.replyTo(request);
        if (request.method == "GET" && request.target == "/diag_reboot.php")
            reply.body.replace("value=\"reboot\"", "value=\"Reboot\"");
        return reply;
    });
    // The earlier reboot's login and its "reboot" post would otherwise be counted with those of
    // this run.
    m_pfServer.clearRequests();
    m_view.outcomes.clear();
    ASSERT_TRUE(m_run.reboot(true));
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_FALSE(m_view.outcomes[0].succeeded);
    EXPECT_EQ(m_view.outcomes[0].attempts, 1);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "The device refused the reboot mode \"Reboot\": it answered with its reboot page "
              "again.");
    EXPECT_EQ(posts("/diag_backup.php").size(), 1); // one login
    // The capital letter shows that the run sends the value found on the page and not a spelling
    // of its own.
    EXPECT_EQ(posts("/diag_reboot.php"), QList<QByteArray>({"Reboot"}));
    // One attempt makes one error, where the retried failures in the tests above count two per
    // host.
    EXPECT_EQ(m_run.errorCount(), 1);
    expectNoSecretShown();
}
