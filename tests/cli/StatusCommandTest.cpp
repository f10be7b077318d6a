// "status": what the runs recorded of each host's backups, and the exit status
// a monitoring system reads, run as the built program in real processes against
// the test device server, each test with its own home.
#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Result = CommandResult;

QDateTime utc(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

// The result values of a host as another run of the program left them.
void storeResult(const QString& alias, const QMap<QString, QString>& values) {
    SettingsStore store(HostsKeyPath);
    store.eraseSection(alias + "\\Results");
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        store.writeString(alias + "\\Results", value.key(), value.value());
}

QString hoursAgo(int hours) {
    return QDateTime::currentDateTimeUtc().addSecs(-hours * 3600).toString(Qt::ISODate);
}

class StatusCommandTest : public ::testing::Test {
protected:
    StatusCommandTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        setSys("Logging", "0"); // the results are kept whatever the logging
        storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw2", .host = m_device.hostPort(), .status = "OFF", .pass = "s3cret-pw"});
    }

    Result run(const QStringList& arguments) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    // The objects of "status --json" by alias.
    QMap<QString, QJsonObject> statusJson(int exitCode) const {
        const Result result = run({"status", "--json"});
        EXPECT_EQ(result.exitCode, exitCode) << result.out.toStdString();
        QMap<QString, QJsonObject> hosts;
        for (const QJsonValue& host : QJsonDocument::fromJson(result.out.toUtf8()).array())
            hosts[host["alias"].toString()] = host.toObject();
        return hosts;
    }

    TempHome m_home;
    DeviceServer m_device;
    QString m_store;
};

TEST_F(StatusCommandTest, AGoodBackupPassesTheCheckAndShowsItsVersion) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    EXPECT_FALSE(QFile::exists(logFilePath(m_store)));
    const QList<HistoryVersion> versions = HistoryRepository(m_store).versions("fw1");
    ASSERT_EQ(versions.size(), 1);
    m_device.clearRequests();

    const Result table = run({"status"});
    EXPECT_EQ(table.exitCode, 0) << table.out.toStdString();
    EXPECT_EQ(table.err, QString());
    ASSERT_EQ(table.lines().size(), 3) << table.out.toStdString();
    EXPECT_EQ(table.lines()[0].split(' ', Qt::SkipEmptyParts),
              QStringList({"Alias", "Status", "Last", "backup", "Result", "Last", "good", "Last",
                           "change", "Version"}));
    const QStringList fw1 = table.lines()[1].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fw1.size(), 10) << table.lines()[1].toStdString();
    EXPECT_EQ(fw1.mid(0, 2), QStringList({"fw1", "ON"}));
    EXPECT_EQ(fw1[4], "ok");
    EXPECT_EQ(fw1[9], versions[0].commitId.left(12));
    EXPECT_EQ(table.lines()[2].split(' ', Qt::SkipEmptyParts),
              QStringList({"fw2", "OFF", "never", "-", "never", "-", "-"}));

    const QMap<QString, QJsonObject> hosts = statusJson(0);
    ASSERT_EQ(hosts.keys(), QStringList({"fw1", "fw2"}));
    const QJsonObject& good = hosts["fw1"];
    EXPECT_EQ(good["host"], QJsonValue(m_device.hostPort()));
    EXPECT_EQ(good["status"], QJsonValue("ON"));
    EXPECT_EQ(good["enabled"], QJsonValue(true));
    EXPECT_EQ(good["result"], QJsonValue("ok"));
    EXPECT_EQ(good["reason"], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(good["good"], QJsonValue(true));
    EXPECT_EQ(good["version"], QJsonValue(versions[0].commitId));
    EXPECT_EQ(utc(good["lastChange"]), versions[0].runTime);
    EXPECT_EQ(utc(good["lastGood"]), utc(good["lastBackup"]));
    EXPECT_GE(utc(good["lastBackup"]), before);
    EXPECT_LE(utc(good["lastBackup"]), after);
    EXPECT_EQ(hosts["fw2"], (QJsonObject{{"alias", "fw2"},
                                         {"host", m_device.hostPort()},
                                         {"status", "OFF"},
                                         {"enabled", false},
                                         {"lastBackup", QJsonValue::Null},
                                         {"result", QJsonValue::Null},
                                         {"reason", QJsonValue::Null},
                                         {"lastGood", QJsonValue::Null},
                                         {"lastChange", QJsonValue::Null},
                                         {"version", QJsonValue::Null},
                                         {"good", false}}));
    EXPECT_EQ(m_device.requestCount(), 0); // reading the status contacts no device
}

TEST_F(StatusCommandTest, AFailedBackupFailsTheCheckWithItsReason) {
    RefusingPort dead;
    storeHost({.alias = "fw0", .host = dead.hostPort(), .pass = "s3cret-pw"});
    const Result backup = run({"backup"});
    ASSERT_EQ(backup.exitCode, 1);
    const QString reason = backup.lines()[0].section('\t', 3);
    ASSERT_FALSE(reason.isEmpty()) << backup.out.toStdString();

    const Result table = run({"status"});
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_TRUE(table.lines()[1].startsWith("fw0 ")) << table.out.toStdString();
    EXPECT_EQ(table.lines()[1].split(' ', Qt::SkipEmptyParts)[4], "failed");
    EXPECT_EQ(table.lines().mid(4),
              QStringList({"fw0: failed: " + reason, "fw0: no good backup in the last 24 hours"}));

    const QMap<QString, QJsonObject> hosts = statusJson(1);
    EXPECT_EQ(hosts["fw0"]["result"], QJsonValue("failed"));
    EXPECT_EQ(hosts["fw0"]["reason"], QJsonValue(reason));
    EXPECT_EQ(hosts["fw0"]["lastGood"], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(hosts["fw0"]["good"], QJsonValue(false));
    EXPECT_EQ(hosts["fw1"]["good"], QJsonValue(true));
}

// Which stored results pass the check: every host that is not OFF needs a good
// backup within the age; a failure after it does not count against it.
TEST_F(StatusCommandTest, TheCheckAsksEveryEnabledHostForAGoodBackupWithinTheAge) {
    const struct {
        const char* what;
        QMap<QString, QString> fw1; // fw2 is OFF and never backed up
        QStringList options;
        int exitCode;
    } cases[] = {
        {"never backed up", {}, {}, 1},
        {"good two hours ago", {{"LastSuccess", hoursAgo(2)}}, {}, 0},
        {"good 30 hours ago", {{"LastSuccess", hoursAgo(30)}}, {}, 1},
        {"good 30 hours ago, 48 allowed", {{"LastSuccess", hoursAgo(30)}}, {"--max-age", "48"}, 0},
        {"good 3 hours ago, 2 allowed", {{"LastSuccess", hoursAgo(3)}}, {"--max-age", "2"}, 1},
        {"failed since a good one",
         {{"LastSuccess", hoursAgo(3)},
          {"LastAttempt", hoursAgo(1)},
          {"LastResult", "failed"},
          {"LastFailure", "timed out"}},
         {},
         0},
        {"failed only",
         {{"LastAttempt", hoursAgo(1)}, {"LastResult", "failed"}, {"LastFailure", "timed out"}},
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeResult("fw1", c.fw1);
        const Result status = run(QStringList{"status"} + c.options);
        EXPECT_EQ(status.exitCode, c.exitCode) << status.out.toStdString();
    }

    for (const char* hours : {"0", "-1", "1.5", "day"}) {
        const Result refused = run({"status", "--max-age", hours});
        EXPECT_EQ(refused.exitCode, 2) << hours;
        EXPECT_TRUE(refused.err.contains("--max-age")) << refused.err.toStdString();
    }
}

// The results belong to their host: a host saved again keeps them, a removed
// one takes them along, and neither an export nor an import carries them.
TEST_F(StatusCommandTest, TheResultsGoWithTheirHostAndStayOutOfTheSettingsFile) {
    const QString before = m_home.file("before.reg");
    ASSERT_EQ(run({"export", before}).exitCode, 0);
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    const QString after = m_home.file("after.reg");
    ASSERT_EQ(run({"export", after}).exitCode, 0);
    QFile beforeFile(before), afterFile(after);
    ASSERT_TRUE(beforeFile.open(QIODevice::ReadOnly) && afterFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(afterFile.readAll(), beforeFile.readAll());

    ASSERT_EQ(run({"host", "edit", "FW1", "--user", "operator"}).exitCode, 0);
    EXPECT_EQ(statusJson(0)["fw1"]["result"], QJsonValue("ok"));

    ASSERT_EQ(run({"import", after}).exitCode, 0);
    EXPECT_EQ(statusJson(1)["fw1"]["result"], QJsonValue(QJsonValue::Null));

    ASSERT_EQ(run({"backup"}).exitCode, 0);
    ASSERT_EQ(run({"host", "remove", "fw1"}).exitCode, 0);
    storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
    EXPECT_EQ(statusJson(1)["fw1"]["lastBackup"], QJsonValue(QJsonValue::Null));
}

// A store whose history is older than its results learns the newest version of
// a host at its next good backup, though the configuration did not change.
TEST_F(StatusCommandTest, AVersionKeptBeforeTheResultsIsToldAtTheNextBackup) {
    const QDateTime kept(QDate(2026, 12, 1), QTime(2, 0), Qt::UTC);
    const QString commit = HistoryRepository(m_store)
                               .commitRun(kept, {{"fw1", DeviceReply::configuration(), {}}})
                               .commitId;
    ASSERT_EQ(run({"backup", "fw1"}).exitCode, 0);
    ASSERT_EQ(HistoryRepository(m_store).versions("fw1").size(), 1);

    const QJsonObject fw1 = statusJson(0)["fw1"];
    EXPECT_EQ(fw1["version"], QJsonValue(commit));
    EXPECT_EQ(utc(fw1["lastChange"]), kept);
}

} // namespace
