// The desktop notices of "backup" and "reboot": the built program in real
// processes on a private session bus, whose notification service records what
// it is given, against the test device server.
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/TerminalProcess.h"
#include "support/device/DeviceServer.h"
#include "support/notices/SessionBus.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

class NoticeCommandTest : public ::testing::Test {
protected:
    NoticeCommandTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw2", .host = m_device.hostPort(), .status = "OFF", .pass = "s3cret-pw"});
        storeHost({.alias = "fw3", .host = m_device.hostPort(), .pass = "s3cret-pw"});
        EXPECT_TRUE(m_bus.running());
        EXPECT_TRUE(m_bus.recordNotices());
    }

    // Standard input and output are pipes, as under a timer or cron: nobody watches.
    CommandResult unattended(const QStringList& arguments) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    TempHome m_home;
    SessionBus m_bus; // after the home, whose bus it replaces
    DeviceServer m_device;
    QString m_store;
};

TEST_F(NoticeCommandTest, AFailedUnattendedRunSendsOneNoticeNamingTheCountAndTheFirstHost) {
    m_device.setDefaultReply(DeviceReply::withStatus(401));
    for (const QString& run : {QString("backup"), QString("reboot")}) {
        m_device.clearRequests();
        const QStringList arguments =
            run == "backup" ? QStringList{"backup"} : QStringList{"reboot", "--yes"};
        EXPECT_EQ(unattended(arguments).exitCode, 1);
        EXPECT_EQ(m_device.requestCount(), 4); // fw1 and fw3, two attempts each; nothing more

        const QJsonObject notice = m_bus.notices().constLast();
        const QString title = run == "backup" ? "Backup failed" : "Reboot failed";
        EXPECT_EQ(notice.value("summary").toString(), title);
        EXPECT_TRUE(notice.value("body").toString().startsWith(
            "The " + run + " run failed for 2 hosts, first \"fw1\". See the Log page.\nReason: "))
            << notice.value("body").toString().toStdString();
        EXPECT_FALSE(notice.value("body").toString().contains("s3cret-pw"));
        EXPECT_EQ(notice.value("app_name").toString(), "cfgvault");
        EXPECT_EQ(notice.value("app_icon").toString(), "cfgvault");
        EXPECT_EQ(notice.value("hints").toObject().value("desktop-entry").toString(),
                  "io.github.cfgvault.cfgvault");
        EXPECT_EQ(notice.value("hints").toObject().value("urgency").toString(), "byte 2");
        // The command has ended by the time anyone clicks: it offers no action
        // nobody would serve, and the desktop opens the program by its entry.
        EXPECT_EQ(notice.value("actions").toArray(), QJsonArray());
    }
    EXPECT_EQ(m_bus.notices().size(), 2); // one per run
}

// Whoever runs it on a terminal reads the result lines: no notice.
TEST_F(NoticeCommandTest, AFailedRunOnATerminalSendsNone) {
    m_device.setDefaultReply(DeviceReply::withStatus(401));
    runOnTerminal(CFGVAULT_EXE, {"backup"}, m_home.path(), 1);
    EXPECT_EQ(m_device.requestCount(), 4);
    EXPECT_TRUE(m_bus.notices().isEmpty());
}

TEST_F(NoticeCommandTest, ChangedConfigurationsSendANoticeOnlyWithChangeNoticesOn) {
    // Off by default: a run that kept first versions says nothing.
    EXPECT_EQ(unattended({"backup", "fw1"}).exitCode, 0);
    EXPECT_TRUE(m_bus.notices().isEmpty());

    EXPECT_EQ(unattended({"set", "notify.changes", "on"}).exitCode, 0);
    EXPECT_TRUE(
        unattended({"settings"}).out.contains(QRegularExpression("\nnotify.changes +on\n")));
    EXPECT_EQ(unattended({"backup", "fw1"}).exitCode, 0); // the same configuration again
    EXPECT_TRUE(m_bus.notices().isEmpty());

    // fw3's first version: one host changed, its History is where to read it.
    EXPECT_EQ(unattended({"backup"}).exitCode, 0);
    ASSERT_EQ(m_bus.notices().size(), 1);
    const QJsonObject notice = m_bus.notices().constFirst();
    EXPECT_EQ(notice.value("summary").toString(), "Configuration changed");
    EXPECT_EQ(notice.value("body").toString(),
              "The configuration of \"fw3\" changed (first version kept).");
    EXPECT_EQ(notice.value("hints").toObject().value("urgency").toString(), "byte 1");

    // Changed for both: one notice that counts them.
    m_device.setDefaultReply(DeviceReply::ok(DeviceReply::configuration().replace("1.6", "1.7")));
    EXPECT_EQ(unattended({"backup"}).exitCode, 0);
    ASSERT_EQ(m_bus.notices().size(), 2);
    EXPECT_EQ(m_bus.notices().constLast().value("body").toString(),
              "The configurations of 2 hosts changed, first \"fw1\" (2 lines).");
}

} // namespace
