// "restore": a kept version back on a m0n0wall device, as the built program
// in real processes, with and without a terminal to ask on.
#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/TerminalProcess.h"
#include "support/device/DeviceServer.h"
#include "support/device/MonowallDevice.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

const QByteArray KeptVersion = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n"
                               "\t<descr>kept</descr>\n</m0n0wall>\n";
const QByteArray OnTheDevice = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n"
                               "\t<descr>changed on the device</descr>\n</m0n0wall>\n";

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RestoreCommandTest : public ::testing::Test {
protected:
    RestoreCommandTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_server.hostPort(), .pass = "s3cret-pw"});
        m_kept = HistoryRepository(m_store)
                     .commitRun(QDateTime(QDate(2026, 12, 1), QTime(2, 0)), {{"fw1", KeptVersion}})
                     .commitId;
        m_device.setConfiguration(OnTheDevice);
    }

    int uploadsSeen() const {
        int uploads = 0;
        for (const RecordedRequest& request : m_server.requests())
            uploads += request.body.contains("name=\"conffile\"") ? 1 : 0;
        return uploads;
    }

    TempHome m_home;
    QString m_store;
    DeviceServer m_server;
    MonowallDevice m_device{m_server};
    QString m_kept;
};

// With --yes the command shows the diff and restores; the device then holds
// the version, the log has the backup's and the restore's lines, and the run
// hook is told of a restore run.
TEST_F(RestoreCommandTest, WithYesItBacksUpShowsTheDiffAndRestores) {
    SettingsRepository::write(SettingNames::HookRun,
                              "printf '%s\\n' \"$CFGVAULT_RUN\" >> hook-runs.txt");
    const CommandResult result =
        runCommand(CFGVAULT_EXE, {"restore", "fw1", m_kept.left(8), "--yes"}, m_home.path());

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(m_device.configuration(), KeptVersion);
    EXPECT_EQ(m_device.restoresReceived(), 1);
    EXPECT_TRUE(
        result.out.contains("-\t<descr>changed on the device</descr>\n+\t<descr>kept</descr>"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("2 lines change (+1 \u22121). The device reboots by itself "
                                    "after the restore."))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("The device restored the configuration and reboots by itself "
                                    "now."));
    const QString log = QString::fromUtf8(contentOf(logFilePath(m_store)));
    const QString address = "127.0.0.1";
    EXPECT_TRUE(log.contains("[Inf] Download config from: " + address)) << log.toStdString();
    EXPECT_TRUE(log.contains("[Inf] Restore host: " + address)) << log.toStdString();
    EXPECT_TRUE(log.contains(" (fw1)  -  success.\r\n"));
    EXPECT_EQ(contentOf(m_store + "/hook-runs.txt"), "backup\nrestore\n");
    // The device's configuration before the restore is kept as the newest version.
    const QList<HistoryVersion> versions = HistoryRepository(m_store).versions("fw1");
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(HistoryRepository(m_store).configuration("fw1", versions.first().commitId),
              OnTheDevice);
}

// Without a terminal to ask on and without --yes, nothing is contacted.
TEST_F(RestoreCommandTest, WithoutATerminalItNeedsYes) {
    const CommandResult result = runCommand(CFGVAULT_EXE, {"restore", "fw1"}, m_home.path());

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("restore asks first: give --yes when not on a terminal"))
        << result.err.toStdString();
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(m_device.configuration(), OnTheDevice);
}

// On a terminal the question comes after the backup; a no sends no upload.
TEST_F(RestoreCommandTest, OnATerminalANoSendsNothing) {
    TerminalProcess process(CFGVAULT_EXE, {"restore", "fw1"}, m_home.path());
    ASSERT_TRUE(process.waitFor("[y/N] ")) << process.shown().toStdString();
    process.type("n\r");
    const int status = process.finish();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << process.shown().toStdString();
    EXPECT_TRUE(process.shown().contains("Nothing was restored."));
    EXPECT_EQ(m_device.restoresReceived(), 0);
    EXPECT_EQ(uploadsSeen(), 0);
    EXPECT_GT(m_server.requestCount(), 0); // the backup before the question
    EXPECT_EQ(m_device.configuration(), OnTheDevice);
}

} // namespace
