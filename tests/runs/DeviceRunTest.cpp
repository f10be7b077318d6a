/*
 * Drives whole backup and reboot runs against device servers living in the test and checks the
 * traces a run leaves. Hosts come from m_hosts and settings from m_view; m_run reads both and
 * reports back into m_view as events, boxes and outcomes, while day files, log and history land in
 * a store below a temporary home. Many checks compare exact lists, so order counts as much as
 * content. State outlives a run within one test, which is why loops renew m_view, remove the log
 * or clear requests. Later tests pair an older host list with a store changed since.
 */
#include "runs/DeviceRun.h"
#include "device/BackupFile.h"
#include "device/DeviceTransfer.h"
#include "history/HistoryRepository.h"
#include "history/HostConfiguration.h"
#include "log/ActivityLog.h"
#include "model/HostRepository.h"
#include "platform/FieldText.h"
#include "runs/CertificateChanges.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"
#include "support/device/TestCertificate.h"

#include "runs/RunHarness.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// The defaults give a host that a backup run takes and a reboot run over the whole table skips:
// status "ON", reboot "0". Tests of the reboot run pass "1" as the last argument.
HostRow hostRow(const QString& alias, const QString& host, const QString& status = "ON",
                const QString& reboot = "0") {
    return HostRow{alias, host, status, "admin", "mono", "0", reboot};
}

// A file that cannot be opened gives the marker "<missing>" instead of an empty array, so an
// absent file and an empty one compare differently. logMessages relies on the marker.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps just the permission bits. If stat fails, the zeroed struct gives 0, which matches neither
// 0600 nor 0700, so a missing path fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// The date as backup file names carry it: the C locale's short date, the
// test's front end's pattern, separators made "-".
QString dayInName() {
    return DateTimeFormats::fallback().dateText(QDateTime::currentDateTime()).replace('/', '-');
}

// Hidden entries are listed too, so a temporary file left in a folder makes a comparison fail. The
// names come sorted, which lets tests compare against a fixed list; a folder that does not exist
// gives an empty list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// m_run is built last because it is handed m_hosts and m_view. It keeps working with those same
// objects, so a test may assign a fresh RecordingView to m_view and go on using m_run, but has to
// set m_view.store again, as the assignment wipes the path the constructor put there.
class DeviceRunTest : public ::testing::Test {
protected:
    DeviceRunTest() {
        m_store = m_home.path() + "/store";
        QDir().mkpath(m_store);
        m_view.store = m_store;
        HostRepository::load(); // the hosts' store exists before any run, as for the window
    }

    // Field 3 of every log line (the message); the separator line as it is.
    QStringList logMessages() const {
        const QByteArray text = contentOf(logFilePath(m_store));
        // One marker entry stands for a log that does not exist, so a test can tell "nothing was
        // logged" from a log file without lines.
        if (text == "<missing>")
            return {"<no log file>"};
        // Splitting at CRLF leaves an empty part after the final line break; skipping empty parts
        // keeps it out of the list.
        QStringList messages;
        for (const QString& line : QString::fromUtf8(text).split("\r\n", Qt::SkipEmptyParts))
            messages << (line == logSeparatorLine() ? QString("SEPARATOR")
                                                    : getField(line, '|', 3));
        return messages;
    }

    // The path a run is expected to use: the alias as folder, and a file name made of the host
    // without its port and the day in the view's date format. The day is taken when this is
    // called, so tests that compare over two runs keep the path in a variable.
    QString backupPath(const QString& alias, const QString& host) const {
        return m_store + "/" + alias + "/" +
               BackupFile::fileName(host, QDateTime::currentDateTime(), m_view.formats);
    }

    QString url(const QString& page) const { return "http://" + m_server.hostPort() + page; }

    TempHome m_home;
    QString m_store;
    DeviceServer m_server;
    FakeHosts m_hosts;
    RecordingView m_view;
    TestRun m_run{m_hosts, m_view, DeviceTimeouts{2000ms, 1000ms}};
};

} // namespace

TEST_F(DeviceRunTest, BackUpReportsEveryStepInOrder) {
    m_hosts.add(hostRow("fw1", m_server.hostPort()));
    // Leaves room for a retry: the first attempt meets the queued 500, the second gets the default
    // reply, a configuration.
    m_view.backupRetries = "5";
    m_server.enqueue(DeviceReply::withStatus(500));
    ASSERT_TRUE(m_run.backUp(false));

    const QString u = url("/diag_backup.php");
    // The error panel is written again after the successful attempt and still shows 1: a success
    // does not take back an earlier failure. For the same reason the closing text speaks of errors
    // although the host was backed up in the end.
    EXPECT_EQ(m_view.events, QStringList({
                                 "panel0: " + u,
                                 "repaint",
                                 "panel0: Error downloading from:  " + u,
                                 "panel1: Err:  1",
                                 "panel0: " + u,
                                 "repaint",
                                 "body:" + QString::fromLatin1(DeviceReply::configuration()),
                                 "panel1: Err:  1",
                                 "panel0: Errors during downloading, check settings",
                                 "reload",
                             }));
    EXPECT_EQ(m_run.errorCount(), 1);
    // The log has one line per host, not per attempt. It tells the final outcome, so the failed
    // first attempt does not show here.
    EXPECT_EQ(logMessages(), QStringList({"[Inf] Download config from: " + m_server.hostPort() +
                                              " (fw1)  -  success.",
                                          "SEPARATOR"}));
    EXPECT_EQ(contentOf(backupPath("fw1", "127.0.0.1")), DeviceReply::configuration());
}

TEST_F(DeviceRunTest, RebootReportsEveryStepInOrder) {
    m_hosts.add(hostRow("fw1", m_server.hostPort(), "ON", "1"));
    // As the default reply, the 401 meets every attempt. The view's own reboot limit allows two,
    // which gives "Err:  1" and "Err:  2", and then a single box for the host.
    m_server.setDefaultReply(DeviceReply::withStatus(401));
    ASSERT_TRUE(m_run.reboot(false));

    const QString u = url("/reboot.php");
    EXPECT_EQ(m_view.events, QStringList({
                                 "panel0: " + u,
                                 "repaint",
                                 "panel0: Error rebooting host:  " + u,
                                 "panel1: Err:  1",
                                 "panel0: " + u,
                                 "repaint",
                                 "panel0: Error rebooting host:  " + u,
                                 "panel1: Err:  2",
                                 "box:Please, check host configuration (fw1)  ",
                                 "panel0: Errors during rebooting, check settings",
                                 "reload",
                             }));
    EXPECT_EQ(logMessages(), QStringList({"[Err] Rebooting host: " + m_server.hostPort() +
                                              ", check host configuration (fw1).",
                                          "SEPARATOR"}));
}

// The limit counts attempts in total, not repeats after the first, and at least one attempt is
// made. With limit 5 and three failures the fourth attempt succeeds, so the counter ends at 3;
// with limit 2 and two failures the host is given up at 2.
TEST_F(DeviceRunTest, AttemptsAndErrorCounterFollowTheRetryLimit) {
    RefusingPort refusing;
    const struct {
        const char* name;
        int failuresFirst; // -1: the port refuses every connection
        QString limit;
        int attempts;
        bool succeeded;
    } cases[] = {
        {"fails three times, limit 5", 3, "5", 4, true},
        {"refused, limit 2", -1, "2", 2, false},
        {"fails once, limit 2", 1, "2", 2, true},
        {"fails twice, limit 2", 2, "2", 2, false},
        {"limit 0 gives one attempt", 5, "0", 1, false},
        {"negative limit gives one attempt", 5, "-3", 1, false},
        {"leading blanks are read", 5, "  3", 3, false},
    };
    // The last three cases queue five failures and use one, one and three of them. They stand at
    // the end, where no later case expects a success that a left-over 500 could spoil.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearRequests();
        for (int i = 0; i < c.failuresFirst; ++i)
            m_server.enqueue(DeviceReply::withStatus(500));
        // The first row is a blank placeholder; hosts start at index 1. The refusing port is
        // chosen for the cases marked -1, whose loop above queues nothing.
        m_hosts.rows = {HostRow{}, hostRow("fw", c.failuresFirst < 0 ? refusing.hostPort()
                                                                     : m_server.hostPort())};
        m_view = RecordingView();
        m_view.store = m_store;
        m_view.backupRetries = c.limit;
        QFile::remove(logFilePath(m_store));
        // Without this a day file from an earlier successful case would still be there, and the
        // check for its existence would pass or fail for the wrong reason.
        QDir(m_store + "/fw").removeRecursively();

        ASSERT_TRUE(m_run.backUp(false));
        // A successful host ends on an attempt that is no failure: 4 attempts with success are 3
        // errors, 2 attempts without are 2.
        const int failures = c.attempts - (c.succeeded ? 1 : 0);
        EXPECT_EQ(m_run.errorCount(), failures);
        EXPECT_EQ(m_view.events.filter("repaint").size(), c.attempts);
        EXPECT_EQ(m_view.boxes().size(), c.succeeded ? 0 : 1);
        EXPECT_EQ(logMessages().value(0).left(5), c.succeeded ? "[Inf]" : "[Err]");
        EXPECT_EQ(QFile::exists(backupPath("fw", "127.0.0.1")), c.succeeded);
        // "reload" is the last event of a run that logs, so the closing text is the one before it.
        EXPECT_EQ(m_view.events.value(m_view.events.size() - 2),
                  failures == 0 ? "panel0: All configuration files are downloaded successfuly"
                                : "panel0: Errors during downloading, check settings");
    }
}

// The counter belongs to the run, not to the host: "down" fails twice and "up" not at all, giving
// 2. Box and log line still go by host, so "up" is logged as a success under a closing text that
// reports errors.
TEST_F(DeviceRunTest, ErrorCounterAddsUpOverHostsAndEachHostHasItsOwnOutcome) {
    RefusingPort refusing;
    m_hosts.add(hostRow("down", refusing.hostPort(), "ON", "1"));
    m_hosts.add(hostRow("up", m_server.hostPort(), "ON", "1"));
    m_server.setDefaultReply(DeviceReply::ok("<html>rebooting...</html>")); // not looked at
    ASSERT_TRUE(m_run.reboot(false));
    EXPECT_EQ(m_run.errorCount(), 2);
    EXPECT_EQ(m_view.boxes(), QStringList{"box:Please, check host configuration (down)  "});
    EXPECT_EQ(
        logMessages(),
        QStringList(
            {"[Err] Rebooting host: " + refusing.hostPort() + ", check host configuration (down).",
             "[Inf] Reboot host: " + m_server.hostPort() + " (up)  -  success.", "SEPARATOR"}));
    EXPECT_EQ(m_view.events.value(m_view.events.size() - 2),
              "panel0: Errors during rebooting, check settings");
    // The refused connections went to another port, so the one request here is that of "up".
    ASSERT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(m_server.requests().front().target, "/reboot.php");
}

// The limit must be a whole number that fits: letters, an empty text, trailing characters and
// 99999999999, which is beyond a 32-bit int, all end the run with an exception. Its text quotes
// the value and names the kind of retries, download or reboot.
TEST_F(DeviceRunTest, RetryLimitThatIsNoWholeNumberEndsTheRunNamingTheSetting) {
    const struct {
        RunKind kind;
        QString limit;
        const char* message;
    } cases[] = {
        {RunKind::Backup, "abc", "'abc' is not a valid number of download retries"},
        {RunKind::Backup, "", "'' is not a valid number of download retries"},
        {RunKind::Reboot, "2x", "'2x' is not a valid number of reboot retries"},
        {RunKind::Reboot, "99999999999", "'99999999999' is not a valid number of reboot retries"},
    };
    m_server.setDefaultReply(DeviceReply::withStatus(500));
    for (const auto& c : cases) {
        // The second host shows that the whole run ends and not just the work on "fw": with both
        // hosts on the same server, one request in total means "next" was not contacted.
        m_hosts.rows = {HostRow{}, hostRow("fw", m_server.hostPort(), "ON", "1"),
                        hostRow("next", m_server.hostPort(), "ON", "1")};
        m_view = RecordingView();
        m_view.store = m_store;
        // Both settings get the bad value, so whichever run the case starts meets it.
        m_view.backupRetries = m_view.rebootRetries = c.limit;
        QFile::remove(logFilePath(m_store));
        m_server.clearRequests();
        try {
            c.kind == RunKind::Backup ? m_run.backUp(false) : m_run.reboot(false);
            // Reached when the run returns normally, which has to count as a failure, because the
            // check of the message stands in the handler and would be skipped.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(m_server.requestCount(), 1) << "the run ends at the first failed attempt";
        EXPECT_TRUE(m_view.boxes().isEmpty());
        EXPECT_EQ(logMessages(), QStringList{"<no log file>"}) << "no entry, no separator";
    }
    // The limit is read only after a failed attempt: hosts that answer never need it.
    m_server.setDefaultReply(DeviceReply::ok());
    // m_view still holds the last case's limit, "99999999999", so this run succeeds with a setting
    // that would end it after one failed attempt.
    EXPECT_TRUE(m_run.backUp(false));
}

// Each kind of run has its own flag. With silentReboot set, a failing backup still shows its box,
// and the other way round; the host fails in all six cases.
TEST_F(DeviceRunTest, SilentFlagsSuppressOnlyTheirOwnRunsBoxes) {
    RefusingPort refusing;
    m_hosts.add(hostRow("fw", refusing.hostPort(), "ON", "1"));
    const struct {
        RunKind kind;
        bool silentBackup, silentReboot;
        int boxes;
    } cases[] = {
        {RunKind::Backup, false, false, 1}, {RunKind::Backup, true, false, 0},
        {RunKind::Backup, false, true, 1},  {RunKind::Reboot, false, false, 1},
        {RunKind::Reboot, false, true, 0},  {RunKind::Reboot, true, false, 1},
    };
    for (const auto& c : cases) {
        // Boxes are read from the events, so those of the previous case have to go or the counts
        // would add up.
        m_view.events.clear();
        m_view.silentBackup = c.silentBackup;
        m_view.silentReboot = c.silentReboot;
        c.kind == RunKind::Backup ? m_run.backUp(false) : m_run.reboot(false);
        EXPECT_EQ(m_view.boxes().size(), c.boxes);
    }
}

TEST_F(DeviceRunTest, BackupFileIsNamedAfterTheHostAndReplacedTheSameDay) {
    m_hosts.add(hostRow("fw1", m_server.hostPort()));
    // The CRLF, the control byte and the byte 0xff would change under any conversion of text or
    // line ends. Finding them in the file shows that the answer is stored byte for byte.
    const QByteArray first = "<?xml version=\"1.0\"?>\r\n<m0n0wall>\x01\xff</m0n0wall>";
    const QByteArray second = "<?xml version=\"1.0\"?>\n<m0n0wall>two</m0n0wall>\n";
    m_server.enqueue(DeviceReply::ok(first));
    m_server.enqueue(DeviceReply::ok(second));

    ASSERT_TRUE(m_run.backUp(false));
    // Spelled out here instead of taken from backupPath, so that the name's form is itself
    // checked: "config-", the host without port, the day and ".xml".
    const QString path = m_store + "/fw1/config-127.0.0.1-" + dayInName() + ".xml";
    EXPECT_EQ(contentOf(path), first);
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(contentOf(path), second);

    // One entry after two runs: the second replaced the first, and no temporary file stayed beside
    // it.
    EXPECT_EQ(entriesOf(m_store + "/fw1"), QStringList{QFileInfo(path).fileName()});
    EXPECT_FALSE(QFileInfo(path).fileName().contains('/'));
    // The file is readable and writable for its owner alone, and the folder open to its owner
    // alone.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(m_store + "/fw1"), 0700u);
    EXPECT_EQ(m_view.outcomes.back().backupFile, path);

    // The host as typed, without its port: never what a resolver made of it.
    DeviceServer v6(DeviceServer::Transport::Http, "::1");
    m_hosts.rows = {HostRow{}, hostRow("short", "127.1:" + QString::number(m_server.port())),
                    hostRow("v6", v6.hostPort())};
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(entriesOf(m_store + "/short"), QStringList{"config-127.1-" + dayInName() + ".xml"});
    EXPECT_EQ(entriesOf(m_store + "/v6"), QStringList{"config-[::1]-" + dayInName() + ".xml"});
}

// A row without alias and host is still taken by the run. It fails once for each of the two
// attempts the view's own limit allows, without sending anything. An empty alias next to a usable
// address is treated differently: it counts one failure, as the test of refused aliases shows.
TEST_F(DeviceRunTest, TheBlankRowOfAnEmptyTableFailsUpToTheRetryLimit) {
    m_hosts.add(HostRow{});
    const QStringList around = entriesOf(m_home.path());
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(m_run.errorCount(), 2);
    EXPECT_EQ(m_view.events.filter("panel1:").last(), "panel1: Err:  2");
    EXPECT_EQ(m_server.requestCount(), 0);
    // An empty alias must not lead to a file or folder in the store itself or beside it; the log
    // is the one thing added.
    EXPECT_EQ(entriesOf(m_home.path()), around);
    EXPECT_EQ(entriesOf(m_store), QStringList{"cfgvault.log"});
    EXPECT_EQ(
        logMessages(),
        QStringList({"[Err] Download config from: , check host configuration ().", "SEPARATOR"}));
}

// Hosts that are off are no failures, so the closing text is the one for success even though
// nothing was done. The log still gets its separator, and the reload still follows.
TEST_F(DeviceRunTest, AllHostsOffSendsNothingAndLogsOnlyTheSeparator) {
    m_hosts.add(hostRow("a", m_server.hostPort(), "OFF", "1"));
    m_hosts.add(hostRow("b", m_server.hostPort(), "OFF", "0"));
    const struct {
        RunKind kind;
        QString closing;
    } cases[] = {{RunKind::Backup, "panel0: All configuration files are downloaded successfuly"},
                 {RunKind::Reboot, "panel0: All hosts are rebooted successfuly"}};
    for (const auto& c : cases) {
        m_view.events.clear();
        QFile::remove(logFilePath(m_store));
        ASSERT_TRUE(c.kind == RunKind::Backup ? m_run.backUp(false) : m_run.reboot(false));
        EXPECT_EQ(m_view.events, QStringList({c.closing, "reload"}));
        EXPECT_EQ(logMessages(), QStringList{"SEPARATOR"});
    }
    EXPECT_EQ(m_server.requestCount(), 0);
}

// Two exact comparisons decide. The status "OFF" excludes a host, while an empty status and a
// lower-case "off" do not; the reboot mark has to be "1", so "yes" does not count.
TEST_F(DeviceRunTest, RebootTakesHostsNotOffAndMarkedForReboot) {
    const struct {
        QString alias, status, reboot;
        bool contacted;
    } rows[] = {
        {"on-0", "ON", "0", false}, {"off-1", "OFF", "1", false},  {"on-1", "ON", "1", true},
        {"empty-1", "", "1", true}, {"lower-1", "off", "1", true}, {"on-yes", "ON", "yes", false},
    };
    for (const auto& r : rows)
        m_hosts.add(hostRow(r.alias, m_server.hostPort(), r.status, r.reboot));
    ASSERT_TRUE(m_run.reboot(false));
    QStringList contacted;
    // The outcomes tell which hosts were taken and in which order; the request count below
    // confirms that they were contacted.
    for (const auto& outcome : m_view.outcomes)
        contacted << outcome.host.alias;
    EXPECT_EQ(contacted, QStringList({"on-1", "empty-1", "lower-1"}));
    EXPECT_EQ(m_server.requestCount(), 3);
}

// The argument true limits a run to the current row and passes over its status and reboot mark.
// "current" is off and not marked, and both runs still take it.
TEST_F(DeviceRunTest, CurrentRowIsProcessedWhateverItsSwitches) {
    m_hosts.add(hostRow("other", m_server.hostPort(), "ON", "1"));
    m_hosts.add(hostRow("current", m_server.hostPort(), "OFF", "0"));
    // Row 0 is the blank placeholder, so 2 is the second host added.
    m_hosts.current = 2;
    ASSERT_TRUE(m_run.backUp(true));
    ASSERT_TRUE(m_run.reboot(true));
    ASSERT_EQ(m_view.outcomes.size(), 2);
    EXPECT_EQ(m_view.outcomes[0].host.alias, "current");
    EXPECT_EQ(m_view.outcomes[1].host.alias, "current");
    const auto sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, "/diag_backup.php");
    EXPECT_EQ(sent[1].target, "/reboot.php");
    EXPECT_TRUE(QFile::exists(backupPath("current", "127.0.0.1")));
}

// Three hosts give a success, a failure with an address and a failure without one, so each shape
// of log line appears once before the separator.
TEST_F(DeviceRunTest, LogLinesCarryDateTimeAndMessageOnlyWhileLoggingIsOn) {
    RefusingPort refusing;
    m_hosts.add(hostRow("fw1", m_server.hostPort()));
    m_hosts.add(hostRow("fw2", refusing.hostPort()));
    // Status "" is not "OFF", so this host is taken too, and its missing address makes it fail.
    m_hosts.add(hostRow("empty", "", ""));
    m_view.formats = {.date = "yyyy-MM-dd", .time = "HH:mm:ss"};
    // The date is read before and after the run, and either is accepted below, so a run that
    // crosses midnight does not fail the test.
    const QString before = QDate::currentDate().toString(Qt::ISODate);
    ASSERT_TRUE(m_run.backUp(false));
    const QString after = QDate::currentDate().toString(Qt::ISODate);

    EXPECT_EQ(
        logMessages(),
        QStringList({"[Inf] Download config from: " + m_server.hostPort() + " (fw1)  -  success.",
                     "[Err] Download config from: " + refusing.hostPort() +
                         ", check host configuration (fw2).",
                     "[Err] Download config from: , check host configuration (empty).",
                     "SEPARATOR"}));
    const QStringList lines = QString::fromUtf8(contentOf(logFilePath(m_store))).split("\r\n");
    // The first three lines belong to the hosts; the separator after them has no such fields. Two
    // "|" make three fields: date, time and message.
    for (int i = 0; i < 3; ++i) {
        const QString date = getField(lines[i], '|', 1);
        EXPECT_TRUE(date == before || date == after) << lines[i].toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                        .match(getField(lines[i], '|', 2))
                        .hasMatch())
            << lines[i].toStdString();
        EXPECT_EQ(lines[i].count('|'), 2);
    }
    const QStringList files = entriesOf(m_store + "/fw1");
    // The day in the file name follows the same date format as the log.
    EXPECT_TRUE(files == QStringList{"config-127.0.0.1-" + before + ".xml"} ||
                files == QStringList{"config-127.0.0.1-" + after + ".xml"})
        << files.join(' ').toStdString();
    // "fw2" and "empty" fail twice each; "fw1" adds nothing.
    EXPECT_EQ(m_run.errorCount(), 4);

    m_view.logging = false;
    m_view.events.clear();
    QFile::remove(logFilePath(m_store));
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_FALSE(QFile::exists(logFilePath(m_store)));
    // The reload event belongs to logging: with logging off there is neither a file nor a reload.
    EXPECT_TRUE(m_view.events.filter("reload").isEmpty());
}

TEST_F(DeviceRunTest, AnErrorBoxComesBeforeTheHostsLogLineAndAnErrorEndsTheRun) {
    RefusingPort refusing;
    m_hosts.add(hostRow("fw", refusing.hostPort(), "ON", "1"));
    int boxes = 0;
    m_view.onErrorBox = [&] {
        // While the box is open the host's line is not yet in the log.
        EXPECT_EQ(logMessages(), QStringList{"<no log file>"});
        ++boxes;
    };
    ASSERT_TRUE(m_run.reboot(false));
    // Two attempts fail, but the box comes once, after the last of them.
    EXPECT_EQ(boxes, 1);
    // The host's line and the separator.
    EXPECT_EQ(logMessages().size(), 2);

    // An error that ends the run early: the log file cannot be written.
    m_view.onErrorBox = nullptr;
    QFile::remove(logFilePath(m_store));
    // A folder in the place of the log file cannot be opened for writing, so the run's first log
    // line fails. Unlike a host's failure this one leaves backUp as an exception.
    QDir().mkdir(logFilePath(m_store));
    EXPECT_THROW(m_run.backUp(false), std::runtime_error);
    // So does it with several hosts at once, once the workers are done.
    m_hosts.add(hostRow("fw2", refusing.hostPort(), "ON", "1"));
    // Two hosts and two at a time, so the error has to come out of a run that uses workers.
    m_run.hostsAtOnce = 2;
    EXPECT_THROW(m_run.reboot(false), std::runtime_error);
}

// The status 200 is not enough for a backup: the body has to be a configuration. The four bodies
// are a login form, nothing at all, well-formed XML whose root is html, and plain text.
TEST_F(DeviceRunTest, AnAnswerThatIsNoConfigurationIsAFailedBackupAttempt) {
    m_hosts.add(hostRow("fw", m_server.hostPort()));
    const QByteArray pages[] = {
        "<html><body><form action=\"login.php\">Username</form></body></html>",
        "",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html><body>Login</body></html>",
        "Bad request token. Please make sure cookies are enabled and try again.",
    };
    for (const QByteArray& page : pages) {
        m_view.events.clear();
        m_view.outcomes.clear();
        m_server.setDefaultReply(DeviceReply::ok(page));
        ASSERT_TRUE(m_run.backUp(false));
        // Each such answer counts as a failed attempt and is retried up to the view's own limit of
        // two.
        EXPECT_EQ(m_run.errorCount(), 2) << page.toStdString();
        EXPECT_EQ(m_view.boxes().size(), 1);
        // The body is handed to the view only when it was accepted, and the host's folder is not
        // made for a refused one.
        EXPECT_TRUE(m_view.events.filter("body:").isEmpty());
        EXPECT_FALSE(m_view.outcomes.front().succeeded);
        EXPECT_FALSE(QDir(m_store + "/fw").exists());
    }
    // The reboot run does not look at the body, unless it refuses the form.
    m_server.setDefaultReply(DeviceReply::ok(pages[0]));
    // The row was added without the reboot mark, so it is set here; index 1 is the first host.
    m_hosts.rows[1].reboot = "1";
    ASSERT_TRUE(m_run.reboot(false));
    EXPECT_EQ(m_run.errorCount(), 0);
}

// The alias becomes a folder name, so anything that is no plain name is refused: path separators
// of either kind, "." and "..", an empty text and a control character. The refusal comes before
// the device is contacted, and it is not retried, so each alias adds one error.
TEST_F(DeviceRunTest, AnAliasThatIsNoFolderNameIsRefusedAndNothingLeavesTheStore) {
    const QString aliases[] = {"../escape", "a/b", "..", ".", "", "x\\y", "tab\there"};
    for (const QString& alias : aliases)
        m_hosts.add(hostRow(alias, m_server.hostPort()));
    m_hosts.add(hostRow("fine", m_server.hostPort()));
    // Listed before the run and compared afterwards: an accepted "../escape" would add a folder
    // beside the store.
    const QStringList around = entriesOf(m_home.path());

    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(m_server.requestCount(), 1) << "only the host with a sound Alias is contacted";
    // Seven aliases give seven errors; a retry would have made it fourteen under the view's own
    // limit of two.
    EXPECT_EQ(m_run.errorCount(), int(std::size(aliases)));
    EXPECT_EQ(m_view.boxes().size(), int(std::size(aliases)));
    EXPECT_EQ(entriesOf(m_home.path()), around);
    EXPECT_EQ(entriesOf(m_store), QStringList({"cfgvault.log", "fine"}));
    EXPECT_EQ(logMessages().filter("[Err]").size(), int(std::size(aliases)));
    EXPECT_EQ(m_view.events.filter("panel0: Error downloading from:  ").size(),
              int(std::size(aliases)));

    // The reboot run files nothing, so its Alias is only a name.
    m_hosts.rows = {HostRow{}, hostRow("a/b", m_server.hostPort(), "ON", "1")};
    // The same "a/b" that a backup refuses is rebooted without an error, because no path is made
    // from it.
    ASSERT_TRUE(m_run.reboot(false));
    EXPECT_EQ(m_run.errorCount(), 0);
}

// A Host stored with "user:password@" before it was refused where it enters is
// not contacted by either run, and the password shows in no log line, result
// or file name.
TEST_F(DeviceRunTest, AHostWithCredentialsInItsAddressIsRefusedAndItsPasswordNeverShows) {
    const QString address = "admin:s3cret@" + m_server.hostPort();
    // The row is put straight into the list, so the address reaches the runs without passing any
    // check made on entry.
    m_hosts.rows = {HostRow{}, hostRow("fw", address, "ON", "1")};
    ASSERT_TRUE(m_run.backUp(false));
    ASSERT_TRUE(m_run.reboot(false));
    EXPECT_EQ(m_server.requestCount(), 0);
    // One outcome from each run, both with the reason, although the server was not asked.
    ASSERT_EQ(m_view.outcomes.size(), 2);
    for (const HostOutcome& outcome : m_view.outcomes) {
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.failure.contains("must not hold \"@\""))
            << outcome.failure.toStdString();
    }
    // The lines name the host by the part after "@", so the reader still sees which device is
    // meant while user and password are left out.
    EXPECT_EQ(logMessages().filter("[Err]"),
              QStringList({"[Err] Download config from: " + m_server.hostPort() +
                               ", check host configuration (fw).",
                           "[Err] Rebooting host: " + m_server.hostPort() +
                               ", check host configuration (fw)."}));
    EXPECT_FALSE(contentOf(logFilePath(m_store)).contains("s3cret"));
    // The refused backup made no folder for "fw" either.
    EXPECT_EQ(entriesOf(m_store), QStringList{"cfgvault.log"});
}

// A file that cannot be written is its host's failure, with the reason after
// its "[Err]" line and in its box; the run goes on, and the history keeps what
// was written. The same with one host at a time and with several at once.
TEST_F(DeviceRunTest, AFileThatCannotBeWrittenFailsItsHostAloneAndTheRunGoesOn) {
    const QString outside = m_home.path() + "/outside";
    for (const int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        // The whole store goes, and its history with it. Otherwise the second pass would find the
        // version of "fw" from the first, and the count of one at the end would prove nothing.
        QDir(m_store).removeRecursively();
        QDir().mkpath(m_store);
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        // The alias "link" names a folder that really lies outside the store. Following it would
        // put the day file there, so "outside" has to be empty after the run.
        ASSERT_TRUE(QFile::link(outside, m_store + "/link"));
        // A file where the host's folder would be: the folder cannot be made.
        QFile blocking(m_store + "/blocked");
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        m_view = RecordingView();
        m_view.store = m_store;
        m_view.history = true;
        m_hosts.rows = {HostRow{}, hostRow("blocked", m_server.hostPort()),
                        hostRow("link", m_server.hostPort()), hostRow("fw", m_server.hostPort())};
        m_run.hostsAtOnce = atOnce;
        m_server.clearRequests();
        ASSERT_TRUE(m_run.backUp(false));

        EXPECT_EQ(m_server.requestCount(), 3) << "every host is contacted";
        // One error for each of the two hosts: the answer had arrived, and a failed write is not
        // tried again.
        EXPECT_EQ(m_run.errorCount(), 2);
        ASSERT_EQ(m_view.outcomes.size(), 3);
        // Outcome 0 is that of "blocked", the first host in the list. Outcomes come in host order,
        // with two workers as well, so the fixed indexes hold in both passes.
        const HostOutcome& log = m_view.outcomes[0];
        const HostOutcome& link = m_view.outcomes[1];
        EXPECT_FALSE(log.succeeded);
        EXPECT_TRUE(
            log.failure.startsWith("Cannot write the backup file '" + m_store + "/blocked/") &&
            log.failure.endsWith("is there and is no folder"))
            << log.failure.toStdString();
        EXPECT_FALSE(link.succeeded);
        EXPECT_TRUE(link.failure.contains("'" + m_store + "/link' is a symbolic link"))
            << link.failure.toStdString();
        EXPECT_TRUE(m_view.outcomes[2].succeeded);
        // The box shows the reason after an empty line, and the log line below carries the same
        // reason after its full stop. Failures to fetch have neither, as the other tests of boxes
        // show.
        EXPECT_EQ(
            m_view.boxes(),
            QStringList({"box:Please, check host configuration (blocked)  \n\n" + log.failure,
                         "box:Please, check host configuration (link)  \n\n" + link.failure}));
        EXPECT_EQ(logMessages(),
                  QStringList(
                      {"[Err] Download config from: " + m_server.hostPort() +
                           ", check host configuration (blocked). " + log.failure,
                       "[Err] Download config from: " + m_server.hostPort() +
                           ", check host configuration (link). " + link.failure,
                       "[Inf] Download config from: " + m_server.hostPort() + " (fw)  -  success.",
                       "SEPARATOR"}));
        EXPECT_EQ(m_view.events.filter("panel0: Errors during downloading").size(), 1);
        EXPECT_TRUE(QFileInfo(logFilePath(m_store)).isFile());
        EXPECT_EQ(entriesOf(outside), QStringList());
        // The history takes the one configuration that was written and has nothing for the two
        // hosts whose files failed.
        HistoryRepository history(m_store);
        EXPECT_EQ(history.versions("fw").size(), 1);
        EXPECT_TRUE(history.versions("link").isEmpty());
        EXPECT_TRUE(history.versions("blocked").isEmpty());
    }
}

// The first run gives both hosts a day file and a first version. The second gets a larger answer
// from "fw" than a file may hold and a small changed one from "next", so a failed and a good write
// meet in one run.
TEST_F(DeviceRunTest, AFullDiskFailsTheHostKeepsItsDaysCopyAndTheRunGoesOn) {
    DeviceServer big;
    m_hosts.add(hostRow("fw", big.hostPort()));
    m_hosts.add(hostRow("next", m_server.hostPort()));
    m_view.history = true;
    ASSERT_TRUE(m_run.backUp(false));
    const QString path = backupPath("fw", "127.0.0.1");
    const QByteArray kept = contentOf(path);
    ASSERT_EQ(kept, DeviceReply::configuration());

    big.clearRequests();
    m_server.clearRequests();
    // The padding alone is 64 KiB, 65536 bytes, over the limit of 49152 set below. The document is
    // still complete, so the write is what fails and not the check of the answer.
    big.setDefaultReply(
        DeviceReply::ok("<?xml version=\"1.0\"?>" + QByteArray(64 * 1024, ' ') + "<m0n0wall/>"));
    const QByteArray changed = "<?xml version=\"1.0\"?>\n<m0n0wall><a>2</a></m0n0wall>\n";
    m_server.setDefaultReply(DeviceReply::ok(changed));
    m_view.outcomes.clear();
    // Removes the lines of the first run, so that the exact list below speaks for the second.
    QFile::remove(logFilePath(m_store));
    {
        // Room for the hosts' store, which each attempt reads, not for the answer.
        FileSizeLimit full(48 * 1024);
        // The limit holds for this block alone; the checks after it run without it.
        ASSERT_TRUE(m_run.backUp(false));
    }
    // The copy from earlier the same day is unharmed, and no partly written file stays in the
    // folder.
    EXPECT_EQ(contentOf(path), kept);
    EXPECT_EQ(entriesOf(m_store + "/fw"), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(big.requestCount(), 1) << "a write is not retried";
    EXPECT_EQ(m_server.requestCount(), 1) << "the next host is processed";
    ASSERT_EQ(m_view.outcomes.size(), 2);
    EXPECT_FALSE(m_view.outcomes[0].succeeded);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "Cannot write the backup file '" + path + "': File too large");
    EXPECT_EQ(contentOf(backupPath("next", "127.0.0.1")), changed);
    EXPECT_EQ(
        logMessages(),
        QStringList({"[Err] Download config from: " + big.hostPort() +
                         ", check host configuration (fw). " + m_view.outcomes[0].failure,
                     "[Inf] Download config from: " + m_server.hostPort() + " (next)  -  success.",
                     "SEPARATOR"}));
    // "fw" keeps its first version, "next" has gained one. The first entry of versions is the
    // newest, which is why it gives back the changed text.
    HistoryRepository history(m_store);
    EXPECT_EQ(history.versions("fw").size(), 1);
    EXPECT_EQ(history.versions("next").size(), 2);
    EXPECT_EQ(history.configuration("next", history.versions("next").first().commitId), changed);
}

// A device that closes the connection before its answer is whole, with no
// length to tell it by: the attempt fails, and neither the day's file nor the
// history takes the cut copy.
TEST_F(DeviceRunTest, AnAnswerCutOffOnTheWayReplacesNeitherTheDaysFileNorTheHistory) {
    for (const auto transport : {DeviceServer::Transport::Http, DeviceServer::Transport::Https}) {
        const bool https = transport == DeviceServer::Transport::Https;
        SCOPED_TRACE(https ? "HTTPS" : "HTTP");
        // A new server for each transport, so that the cut reply set further down does not reach
        // the next pass.
        DeviceServer device(transport);
        HostRow row = hostRow("fw", device.hostPort());
        row.https = https ? "1" : "0";
        m_hosts.rows = {HostRow{}, row};
        QDir(m_store).removeRecursively();
        QDir().mkpath(m_store);
        m_view = RecordingView();
        m_view.store = m_store;
        m_view.history = true;
        ASSERT_TRUE(m_run.backUp(false));
        const QString path = backupPath("fw", "127.0.0.1");
        ASSERT_EQ(contentOf(path), DeviceReply::configuration());

        // The first 40 bytes of a good configuration, sent without a length. The end of the
        // connection then looks like the end of the answer, and the missing end of the document is
        // what gives the cut away.
        DeviceReply cut = DeviceReply::ok(DeviceReply::configuration().left(40));
        cut.contentLength = false;
        device.setDefaultReply(cut);
        device.clearRequests();
        m_view.outcomes.clear();
        ASSERT_TRUE(m_run.backUp(false));
        EXPECT_EQ(device.requestCount(), 2) << "retried as any failed attempt";
        ASSERT_EQ(m_view.outcomes.size(), 1);
        EXPECT_FALSE(m_view.outcomes[0].succeeded);
        EXPECT_EQ(m_view.outcomes[0].failure,
                  "The answer ends before its configuration does: it was cut off on the way.");
        EXPECT_EQ(contentOf(path), DeviceReply::configuration());
        EXPECT_EQ(entriesOf(m_store + "/fw"), QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(HistoryRepository(m_store).versions("fw").size(), 1);
        // The log still holds the lines of the good run, so just the last two are compared.
        EXPECT_EQ(logMessages().mid(logMessages().size() - 2),
                  QStringList({"[Err] Download config from: " + device.hostPort() +
                                   ", check host configuration (fw).",
                               "SEPARATOR"}));
    }
}

// A configuration of several megabytes goes on arriving in a hidden file of
// its host's folder and is renamed into place; the history reads it from the
// day file. Cut off on the way, it leaves neither a file nor a version.
TEST_F(DeviceRunTest, ALargeConfigurationIsFiledFromDiskAndACutOneLeavesNothing) {
    QByteArray large = "<?xml version=\"1.0\"?>\n<m0n0wall>\n";
    // Grows to three times SpillBytes, well past the size at which an answer is kept on disk. The
    // number in each rule is the length reached so far, so no two lines are alike and a lost or
    // repeated piece would show.
    while (large.size() < 3 * DeviceTransfer::SpillBytes)
        large += "\t<rule>" + QByteArray::number(large.size()) + "</rule>\n";
    large += "</m0n0wall>\n";
    m_server.setDefaultReply(DeviceReply::ok(large));
    m_hosts.rows = {HostRow{}, hostRow("fw", m_server.hostPort())};
    m_view.history = true;
    ASSERT_TRUE(m_run.backUp(false));
    const QString path = backupPath("fw", "127.0.0.1");
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_TRUE(m_view.outcomes[0].succeeded) << m_view.outcomes[0].failure.toStdString();
    // Compared as a truth value, so a failure prints the size found and not megabytes of text.
    EXPECT_TRUE(contentOf(path) == large) << contentOf(path).size();
    EXPECT_EQ(modeOf(path), 0600u);
    // The hidden file the answer arrived in is gone, as it would be listed here too.
    EXPECT_EQ(entriesOf(m_store + "/fw"), QStringList{QFileInfo(path).fileName()});
    HistoryRepository history(m_store);
    ASSERT_EQ(history.versions("fw").size(), 1);
    EXPECT_EQ(history.versions("fw").first().size, large.size());

    // The last 20 bytes are the closing root tag with its line break, 12 bytes, and the "</rule>"
    // with its line break before it, 8 bytes. The document therefore ends inside its last rule,
    // after megabytes have already arrived.
    DeviceReply cut = DeviceReply::ok(large.left(large.size() - 20));
    cut.contentLength = false;
    m_server.setDefaultReply(cut);
    m_view.outcomes.clear();
    ASSERT_TRUE(m_run.backUp(false));
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "The answer ends before its configuration does: it was cut off on the way.");
    // The day file from the good run and its one version are untouched, and no hidden file stays
    // behind.
    EXPECT_TRUE(contentOf(path) == large);
    EXPECT_EQ(entriesOf(m_store + "/fw"), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(HistoryRepository(m_store).versions("fw").size(), 1);
}

// Collects every text the runs give out, from a host that answers and from one that refuses:
// events with their boxes, the log, failure reasons and the message of an exception.
TEST_F(DeviceRunTest, CredentialsNeverShowInTextsLogsOrErrors) {
    RefusingPort refusing;
    HostRow up = hostRow("up", m_server.hostPort(), "ON", "1");
    HostRow down = hostRow("down", refusing.hostPort(), "ON", "1");
    // User and password share the marker "SECRET", so one search covers both.
    for (HostRow* row : {&up, &down}) {
        row->user = "user-SECRET-u";
        row->pass = "pass-SECRET-p";
    }
    m_hosts.rows = {HostRow{}, up, down};
    QStringList seen;
    ASSERT_TRUE(m_run.backUp(false));
    ASSERT_TRUE(m_run.reboot(false));
    // No number, so this run ends with an exception at the first failed attempt, and the text of
    // that error is searched as well.
    m_view.backupRetries = "bad";
    try {
        m_run.backUp(false);
    } catch (const std::runtime_error& e) {
        seen << e.what();
    }
    seen << m_view.events << QString::fromUtf8(contentOf(logFilePath(m_store)));
    for (const auto& outcome : m_view.outcomes)
        seen << outcome.failure;
    // Two outcomes from the backup, two from the reboot and one from the last run, which finished
    // "up" before "down" ended it.
    EXPECT_EQ(m_view.outcomes.size(), 5); // the last run ends at the failing host
    for (const QString& text : seen)
        EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
}

TEST_F(DeviceRunTest, HostsAtOnceOverlapYetTellTheirOutcomesInHostOrder) {
    // "slow" answers only once "quick" was asked: they must be worked on at once.
    DeviceServer slow, quick, late;
    RefusingPort refusing;
    // The handlers answer while the test's own thread is inside the run, so the flags are shared
    // between threads and have to be atomic.
    std::atomic<bool> quickAsked{false};
    std::atomic<bool> overlapped{false};
    quick.setHandler([&](const RecordedRequest&) {
        quickAsked = true;
        return DeviceReply::ok();
    });
    slow.setHandler([&](const RecordedRequest&) {
        // Waits at most 100 times 20 ms, about two seconds. If the hosts were taken one by one,
        // "quick" would not be asked in that time, and the test would fail on the flag instead of
        // hanging.
        for (int i = 0; i < 100 && !quickAsked; ++i)
            std::this_thread::sleep_for(20ms);
        overlapped = quickAsked.load();
        return DeviceReply::ok();
    });
    DeviceReply delayed = DeviceReply::ok();
    // Holds back the last host's answer, so the hosts do not all finish together.
    delayed.delay = 300ms;
    late.setDefaultReply(delayed);
    m_hosts.add(hostRow("slow", slow.hostPort()));
    m_hosts.add(hostRow("quick", quick.hostPort()));
    m_hosts.add(hostRow("down", refusing.hostPort()));
    m_hosts.add(hostRow("late", late.hostPort()));
    m_run.hostsAtOnce = 4;
    ASSERT_TRUE(m_run.backUp(false));

    EXPECT_TRUE(overlapped);
    EXPECT_EQ(m_run.errorCount(), 2); // "down", twice
    QStringList order;
    for (const HostOutcome& outcome : m_view.outcomes)
        order << outcome.host.alias;
    // "slow" answers after "quick" was asked, yet it is told first: outcomes, boxes and log lines
    // follow the list and not the order in which the hosts finish.
    EXPECT_EQ(order, QStringList({"slow", "quick", "down", "late"}));
    EXPECT_EQ(m_view.boxes(), QStringList{"box:Please, check host configuration (down)  "});
    EXPECT_EQ(
        logMessages(),
        QStringList({"[Inf] Download config from: " + slow.hostPort() + " (slow)  -  success.",
                     "[Inf] Download config from: " + quick.hostPort() + " (quick)  -  success.",
                     "[Err] Download config from: " + refusing.hostPort() +
                         ", check host configuration (down).",
                     "[Inf] Download config from: " + late.hostPort() + " (late)  -  success.",
                     "SEPARATOR"}));
    for (const char* alias : {"slow", "quick", "late"})
        EXPECT_EQ(entriesOf(m_store + "/" + alias).size(), 1) << alias;
}

// The first device takes the request and then stalls. The cancel has to end that attempt without
// an outcome, a folder or an error, with one host at a time and with two.
TEST_F(DeviceRunTest, ACancelBreaksOffTheStalledAttemptAndFilesNothing) {
    for (const int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        DeviceServer stalling;
        stalling.setDefaultReply(DeviceReply::stall());
        m_hosts.rows = {HostRow{}, hostRow("stuck", stalling.hostPort()),
                        hostRow("never", m_server.hostPort())};
        m_view.events.clear();
        QFile::remove(logFilePath(m_store));
        m_server.clearRequests();
        m_run.hostsAtOnce = atOnce;
        // The previous pass left the flag set, and a run started with it would be cancelled from
        // the beginning.
        m_run.cancel = false;
        // Waits until the device has a request before it cancels, so the cancel meets an attempt
        // under way and not a run that has yet to begin.
        std::thread canceller([&] {
            while (stalling.requestCount() == 0)
                std::this_thread::sleep_for(10ms);
            m_run.cancel = true;
        });
        ASSERT_TRUE(m_run.backUp(false));
        // Joined inside the pass, because the thread uses the stalling server, which ends with it.
        canceller.join();
        for (const HostOutcome& outcome : m_view.outcomes)
            EXPECT_NE(outcome.host.alias, "stuck") << "neither done nor failed";
        EXPECT_FALSE(QDir(m_store + "/stuck").exists());
        // With two at once "never" may start beside "stuck" and even finish, so the count of zero
        // is required for one at a time only.
        if (atOnce == 1)
            EXPECT_EQ(m_server.requestCount(), 0) << "no further host starts";
        // The number of hosts done is taken from the outcomes, since with two at once it can be 0
        // or 1. The cancelled host is not among them.
        EXPECT_EQ(
            logMessages().mid(logMessages().size() - 2),
            QStringList(
                {QString("[Inf] Run cancelled: %1 of 2 hosts done").arg(m_view.outcomes.size()),
                 "SEPARATOR"}));
        // Left in place, these would be counted into the next pass's expected log line.
        m_view.outcomes.clear();
    }
    // The next run goes as usual.
    m_run.cancel = false;
    m_hosts.rows = {HostRow{}, hostRow("fw", m_server.hostPort())};
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(m_run.errorCount(), 0);
    EXPECT_EQ(entriesOf(m_store + "/fw").size(), 1);
}

TEST_F(DeviceRunTest, EveryChangedConfigurationIsKeptOnceInTheHistory) {
    m_view.history = true;
    RefusingPort refusing;
    m_hosts.add(hostRow("fw1", m_server.hostPort()));
    m_hosts.add(hostRow("down", refusing.hostPort()));
    const QByteArray first = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<a>1</a>\n</m0n0wall>\n";
    const QByteArray second = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<a>2</a>\n</m0n0wall>\n";
    // Three runs, but two different configurations: the repeated one adds no version.
    for (const QByteArray& answer : {first, first, second}) {
        m_server.setDefaultReply(DeviceReply::ok(answer));
        ASSERT_TRUE(m_run.backUp(false));
    }
    HistoryRepository history(m_store);
    const QList<HistoryVersion> versions = history.versions("fw1");
    ASSERT_EQ(versions.size(), 2); // the unchanged second run kept nothing
    // Entry 0 is the newest version. One line went and one came, which makes 2.
    EXPECT_EQ(versions[0].addedLines + versions[0].removedLines, 2);
    EXPECT_TRUE(history.versions("down").isEmpty()); // a failed host adds nothing
    const std::optional<HistoryDiff> change = history.latestChange("fw1");
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->text.contains("-\t<a>1</a>\n+\t<a>2</a>\n")) << change->text.toStdString();

    // A history that cannot be written leaves the files right and says why once.
    QDir(HistoryRepository::folderIn(m_store)).removeRecursively();
    // A plain file where the history's folder should be keeps it from being created, so the commit
    // fails while day files can still be written.
    QFile blocker(HistoryRepository::folderIn(m_store));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile::remove(logFilePath(m_store));
    m_server.setDefaultReply(DeviceReply::ok(first));
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(contentOf(backupPath("fw1", "127.0.0.1")), first);
    const QStringList messages = logMessages();
    // The failure is logged as one line for the run, and the separator still closes the log after
    // it.
    EXPECT_EQ(messages.filter("[Err] History: ").size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.last(), "SEPARATOR");
}

// A run killed while the history held its branch's lock leaves the lock behind.
// Runs hold the run lock, so the next one knows the lock is stale: it removes
// it, says so, and keeps its version.
TEST_F(DeviceRunTest, ALockThatARunCutShortLeftInTheHistoryIsRemovedAndSaid) {
    m_view.history = true;
    m_hosts.add(hostRow("fw", m_server.hostPort()));
    ASSERT_TRUE(m_run.backUp(false));
    // Git guards a branch with a file of this name next to it, so its presence alone blocks an
    // update of the branch.
    const QString lock = HistoryRepository::folderIn(m_store) + "/refs/heads/main.lock";
    QFile left(lock);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("0123456789012345678901234567890123456789\n");
    left.close();

    // The configuration has to differ from the first one; an unchanged one adds no version, and
    // the count of two below would not show that the history works again.
    m_server.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>2</m0n0wall>\n"));
    m_view.events.clear();
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(HistoryRepository(m_store).versions("fw").size(), 2);
    // The removal is told twice, as an event to the front end and as an "[Inf]" line in the log,
    // both with the path of the lock.
    EXPECT_EQ(m_view.events.filter("history"), QStringList{"history lock removed: " + lock});
    EXPECT_EQ(logMessages().filter("History"),
              QStringList{"[Inf] History: removed the lock '" + lock +
                          "' that a run cut short left behind"});
}

// Whatever the logging, a history that keeps no version is told to the front
// end; a link in the place of the history is never followed.
TEST_F(DeviceRunTest, AHistoryThatKeepsNothingIsToldWhateverTheLogging) {
    m_view.history = true;
    m_view.logging = false;
    m_hosts.add(hostRow("fw", m_server.hostPort()));
    const QString elsewhere = m_home.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    // Puts one version of "fw" into a real history outside the store. Had the run followed the
    // link, its different configuration would have become a second version there.
    HistoryRepository(elsewhere).commitRun(QDateTime::currentDateTime(),
                                           {HostConfiguration{"fw", "<m0n0wall>old</m0n0wall>"}});
    ASSERT_TRUE(
        QFile::link(HistoryRepository::folderIn(elsewhere), HistoryRepository::folderIn(m_store)));
    ASSERT_TRUE(m_run.backUp(false));
    // With logging off the event is the way the failure gets out; the log file must not appear
    // just because of it.
    const QStringList told = m_view.events.filter("history failed: ");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].contains("'" + HistoryRepository::folderIn(m_store) + "': it is a symbolic link"))
        << told[0].toStdString();
    EXPECT_EQ(HistoryRepository(elsewhere).versions("fw").size(), 1);
    EXPECT_EQ(contentOf(backupPath("fw", "127.0.0.1")), DeviceReply::configuration());
    EXPECT_FALSE(QFile::exists(logFilePath(m_store)));
}

// Age and name both decide: the old "config-" file goes, the recent one stays, and "notes.txt"
// stays although it is as old as the one that goes.
TEST_F(DeviceRunTest, DayFilesOlderThanTheSettingGoAfterABackup) {
    m_hosts.add(hostRow("fw1", m_server.hostPort()));
    QDir().mkpath(m_store + "/fw1");
    const struct {
        const char* name;
        int ageDays;
        bool kept;
    } files[] = {
        {"config-h-old.xml", 40, false}, {"config-h-recent.xml", 2, true}, {"notes.txt", 40, true}};
    for (const auto& f : files) {
        QFile file(m_store + "/fw1/" + f.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close(); // written before it is made old
        // setFileTime needs an open file, and opening it for reading leaves the time that is being
        // set alone.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.setFileTime(QDateTime::currentDateTime().addDays(-f.ageDays),
                         QFileDevice::FileModificationTime);
    }
    m_view.keepDayFiles = 0; // keeps everything
    ASSERT_TRUE(m_run.backUp(false));
    // The three prepared files and the day file of this run.
    EXPECT_EQ(entriesOf(m_store + "/fw1").size(), 4);
    m_view.keepDayFiles = 30;
    ASSERT_TRUE(m_run.backUp(false));
    // With a limit of 30 days, 40 is over it and 2 is not. The day file just written is checked
    // separately below.
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(m_store + "/fw1/" + f.name), f.kept) << f.name;
    EXPECT_TRUE(QFile::exists(backupPath("fw1", "127.0.0.1")));
}

// An HTTPS host's key is pinned on first use and held to afterwards: a changed
// key fails at once, whatever the retry limit, before any credential is sent.
TEST_F(DeviceRunTest, AChangedKeyFailsOnceWithoutCredentialsOrFile) {
    DeviceServer device(DeviceServer::Transport::Https);
    const QString firstKey = device.pin();
    HostRow row = hostRow("fw", device.hostPort());
    row.https = "1";
    m_hosts.rows = {HostRow{}, row};
    m_view.backupRetries = "3";
    // The row has no pin yet, so the key met here is accepted and told to the view as "pinned:".
    ASSERT_TRUE(m_run.backUp(true));
    EXPECT_EQ(m_view.events.filter("pinned:"), QStringList{"pinned: " + firstKey});
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_TRUE(m_view.outcomes[0].succeeded);

    const TestCertificate replacement = TestCertificate::selfSigned();
    // Same address, new key: from here on the device looks like another one to anybody who holds
    // the first pin.
    device.useCertificate(replacement.key(), replacement.certificate());
    device.clearRequests();
    QDir(m_store + "/fw").removeRecursively();
    QFile::remove(logFilePath(m_store));
    // Gives the row the key learnt in the first run, so the second run has something to hold the
    // device to.
    m_hosts.rows[1].pin = firstKey;
    m_view = RecordingView();
    m_view.store = m_store;
    m_view.backupRetries = "3";
    ASSERT_TRUE(m_run.backUp(true));
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_FALSE(m_view.outcomes[0].succeeded);
    // One attempt although the limit is 3: another try would meet the same key.
    EXPECT_EQ(m_view.outcomes[0].attempts, 1);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "the certificate of fw changed: expected " + firstKey + ", got " + replacement.pin());
    // No request arrived at all, so the connection was given up before the user and password could
    // go out.
    EXPECT_EQ(device.requestCount(), 0);
    EXPECT_FALSE(device.sawAuthorization());
    EXPECT_FALSE(QDir(m_store + "/fw").exists());
    EXPECT_TRUE(m_view.events.filter("pinned:").isEmpty());
    // The box carries the reason, while the log line below stays without it.
    EXPECT_EQ(m_view.boxes(), QStringList{"box:Please, check host configuration (fw)  \n\n" +
                                          m_view.outcomes[0].failure});
    EXPECT_EQ(logMessages().value(0), "[Err] Download config from: " + device.hostPort() +
                                          ", check host configuration (fw).");
}

namespace {

// The marker keeps a host that is not stored apart from one stored without a pin, which gives an
// empty text.
QString storedPin(const QString& alias) {
    const std::optional<Host> host = HostRepository::find(alias);
    return host ? host->pin : QString("<no host>");
}

HostRow httpsRow(const QString& alias, const DeviceServer& device) {
    HostRow row = hostRow(alias, device.hostPort());
    row.https = "1";
    return row;
}

} // namespace

// The window and the scheduler run over the hosts they loaded, which may be
// older than a pin a command stored since: the attempt is held to the stored
// pin, so an impostor with another key never sees a byte of a request.
TEST_F(DeviceRunTest, AnAttemptIsHeldToThePinStoredSinceItsListWasRead) {
    DeviceServer device(DeviceServer::Transport::Https);
    const QString firstKey = device.pin();
    m_hosts.rows = {HostRow{}, httpsRow("fw", device)};
    m_hosts.store();
    // A copy of the host as it was before the pin was stored; its empty pin is what the run is
    // started with.
    const QList<Host> loaded = DeviceRun::selected(RunKind::Backup, {Host(m_hosts.rows[1])});
    ASSERT_TRUE(loaded.value(0).pin.isEmpty());

    HostRepository::keepLearntKey("fw", device.hostPort(), "", firstKey, ""); // the command
    // The device gets a key that differs from the one just stored. Held to the old list, with no
    // pin in it, the run would have accepted it as a first key.
    const TestCertificate impostor = TestCertificate::selfSigned();
    device.useCertificate(impostor.key(), impostor.certificate());
    m_view.backupRetries = "3";
    // Started directly and not through m_run, so that the older list is what the run gets.
    DeviceRun(m_view, m_view, DeviceTimeouts{2000ms, 1000ms}).run(RunKind::Backup, loaded);

    EXPECT_EQ(device.requestCount(), 0);
    EXPECT_FALSE(device.sawAuthorization());
    // The stored pin is still the first key; the key that was refused did not replace it.
    EXPECT_EQ(storedPin("fw"), firstKey);
    ASSERT_EQ(m_view.outcomes.size(), 1);
    EXPECT_EQ(m_view.outcomes[0].attempts, 1);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "the certificate of fw changed: expected " + firstKey + ", got " + impostor.pin());
    EXPECT_TRUE(m_view.events.filter("pinned:").isEmpty());
    CertificateChanges::forget("fw");
}

// A first key is stored only while no pin is: one another program stored
// while the attempt went on wins, and the key the attempt met is a changed key.
TEST_F(DeviceRunTest, AFirstKeyNeverOverwritesAPinStoredDuringTheAttempt) {
    DeviceServer device(DeviceServer::Transport::Https);
    const QString otherKey = TestCertificate::selfSigned().pin();
    m_hosts.rows = {HostRow{}, httpsRow("fw", device)};
    device.setHandler([&](const RecordedRequest&) {
        // Runs once the request has arrived, so the connection was already accepted without a pin.
        // The other key then reaches the store before the attempt can store the one it met.
        SettingsStore(HostsKeyPath).writeString("fw", "Pin", otherKey);
        return DeviceReply::ok();
    });
    ASSERT_TRUE(m_run.backUp(false));
    EXPECT_EQ(storedPin("fw"), otherKey);
    ASSERT_EQ(m_view.outcomes.size(), 1);
    // The device did answer with a configuration, but the attempt counts as failed, and neither a
    // file nor a "pinned:" event comes of it.
    EXPECT_FALSE(m_view.outcomes[0].succeeded);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "the certificate of fw changed: expected " + otherKey + ", got " + device.pin());
    EXPECT_EQ(device.requestCount(), 1) << "no retry";
    EXPECT_FALSE(QDir(m_store + "/fw").exists());
    EXPECT_TRUE(m_view.events.filter("pinned:").isEmpty());
    CertificateChanges::forget("fw");
}

// Each attempt reads its host anew: a host removed or renamed meanwhile is not
// contacted, one given another address is contacted there.
TEST_F(DeviceRunTest, EachAttemptTakesItsHostAsStoredWhenItStarts) {
    DeviceServer moved;
    m_hosts.rows = {HostRow{}, hostRow("gone", m_server.hostPort()),
                    hostRow("fw", m_server.hostPort())};
    m_hosts.store();
    // Taken before the edits below, so the list still has "gone" and the old address and password
    // of "fw".
    const QList<Host> loaded =
        DeviceRun::selected(RunKind::Backup, {Host(m_hosts.rows[1]), Host(m_hosts.rows[2])});
    HostRepository::erase("gone");
    HostRow edited = m_hosts.rows[2];
    edited.host = moved.hostPort();
    edited.pass = "new-pw";
    HostRepository::save(edited);
    m_view.backupRetries = "3";

    DeviceRun(m_view, m_view, DeviceTimeouts{2000ms, 1000ms}).run(RunKind::Backup, loaded);
    // Both old entries pointed to this server. "gone" is not contacted, and "fw" is asked at its
    // new address.
    EXPECT_EQ(m_server.requestCount(), 0);
    ASSERT_EQ(moved.requestCount(), 1);
    // The new password is sent, so the whole stored row replaced the loaded one and not just the
    // address.
    EXPECT_EQ(moved.requests()[0].header("Authorization"),
              "Basic " + QByteArray("admin:new-pw").toBase64());
    ASSERT_EQ(m_view.outcomes.size(), 2);
    EXPECT_FALSE(m_view.outcomes[0].succeeded);
    // A host that is gone is not retried, although the limit is 3.
    EXPECT_EQ(m_view.outcomes[0].attempts, 1);
    EXPECT_EQ(m_view.outcomes[0].failure,
              "The host gone is no longer stored (removed or renamed while the run went on); it "
              "was not contacted.");
    EXPECT_TRUE(m_view.outcomes[1].succeeded);
    // The outcome names the address that was really used, not the one in the loaded list.
    EXPECT_EQ(m_view.outcomes[1].host.host, moved.hostPort());
    EXPECT_TRUE(QFile::exists(backupPath("fw", "127.0.0.1")));
}

// However the device keeps the connection alive, an attempt ends at its
// deadline, which names the setting; the run goes on to its next attempt.
TEST_F(DeviceRunTest, AnAttemptEndsAtItsDeadlineHoweverTheDeviceDribbles) {
    DeviceServer dribbling;
    dribbling.setDefaultReply(DeviceReply::dribbling(200ms));
    m_hosts.rows = {HostRow{}, hostRow("slow", dribbling.hostPort()),
                    hostRow("fw", m_server.hostPort())};
    const struct {
        const char* name;
        std::optional<std::chrono::milliseconds> given; // none: the stored setting
        QString deadline;
    } cases[] = {
        {"given by the run", 1500ms, "1500 ms"},
        {"the stored setting", std::nullopt, "1 s"},
    };
    // Stored before both cases. The first passes 1500 ms itself and its message says so, which
    // shows that a value given by the run goes before the stored one.
    setSys("AttemptDeadline", "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view = RecordingView();
        m_view.store = m_store;
        // The stall limit alone would never end the transfer.
        TestRun timed(m_hosts, m_view, DeviceTimeouts{2000ms, 1000ms, c.given});
        ASSERT_TRUE(timed.backUp(false));
        ASSERT_EQ(m_view.outcomes.size(), 2);
        EXPECT_FALSE(m_view.outcomes[0].succeeded);
        // A missed deadline is a failed attempt like others: it is retried up to the view's own
        // limit of two, and then the next host gets its turn.
        EXPECT_EQ(m_view.outcomes[0].attempts, 2);
        EXPECT_EQ(m_view.outcomes[0].failure, "The attempt took longer than its deadline of " +
                                                  c.deadline + " (setting \"attempt-deadline\").");
        EXPECT_TRUE(m_view.outcomes[1].succeeded);
    }
}

// The key learnt is stored if address and pin in the store are still those the attempt worked
// with. In "pinned meanwhile" the attempt was held to no pin and the store now has another, so
// OtherPin comes back and that pin stays; with an edited address the result is HostChanged and the
// pin stays empty.
TEST(HostKeyKeeperTest, AKeyIsStoredOnlyOverThePinTheAttemptWasHeldTo) {
    TempHome home;
    const QString held = "sha256//held", other = "sha256//other", learnt = "sha256//learnt";
    const struct {
        const char* name;
        QString storedPin, address, heldTo, why;
        HostRepository::KeyKept kept;
        QString pinAfter;
    } cases[] = {
        {"first pin", "", "10.0.0.1", "", "", HostRepository::KeyKept::Stored, learnt},
        {"pinned meanwhile", other, "10.0.0.1", "", "", HostRepository::KeyKept::OtherPin, other},
        {"re-pin of the held pin", held, "10.0.0.1", held, "vouched",
         HostRepository::KeyKept::Stored, learnt},
        {"re-pin after a trust", other, "10.0.0.1", held, "vouched",
         HostRepository::KeyKept::OtherPin, other},
        {"address edited", "", "10.0.0.2", "", "", HostRepository::KeyKept::HostChanged, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRepository::save(
            Host{.alias = "fw", .host = "10.0.0.1", .https = "1", .pin = c.storedPin});
        EXPECT_EQ(HostRepository::keepLearntKey("fw", c.address, c.heldTo, learnt, c.why), c.kept);
        const Host stored = *HostRepository::find("fw");
        EXPECT_EQ(stored.pin, c.pinAfter);
        // Why and when a pin was replaced are noted just for a stored key that came with a reason.
        // A first pin has none, and a refused key leaves no note.
        const bool traced = c.kept == HostRepository::KeyKept::Stored && !c.why.isEmpty();
        EXPECT_EQ(stored.pinReplacedWhy, traced ? c.why : QString());
        EXPECT_EQ(stored.pinReplaced.isEmpty(), !traced);
        // Removed so that the next case starts from a new entry, without the pin or the note of
        // this one.
        HostRepository::erase("fw");
    }
}
