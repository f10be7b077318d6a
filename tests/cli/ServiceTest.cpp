// "service": the stored schedules without a window, as the built program in
// real processes against the test device server. Each service starts on a
// clock of its own a few seconds before the scheduled minute (libfaketime,
// preloaded: the wall clock only, so sleeps and deadlines take real time).
#include "log/ActivityLog.h"
#include "schedule/ScheduledRunClaim.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/notices/SessionBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// The minute the tests schedule, on a date of its own.
const QDate ScheduledDate(2026, 12, 14);
const ScheduledMinute Scheduled{.date = ScheduledDate, .hour = 2, .minute = 30};

QStringList logLines(const QString& folder) {
    QFile file(logFilePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

QStringList pathsOf(const DeviceServer& server) {
    QStringList paths;
    for (const auto& request : server.requests())
        paths << QString::fromUtf8(request.target);
    return paths;
}

void pause(int msecs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

// Waits until `done` holds or a generous time is up.
template <typename Condition> bool waitFor(Condition done, int msecs = 30000) {
    const QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(50);
    }
    return true;
}

// Both schedules set in the store as the Settings page stores them.
void storeSchedule(const QString& prefix, const QString& hours, const QString& minutes) {
    setSys(prefix + "Scheduling", "1");
    setSys(prefix + "SchedMenu", "Every day");
    setSys(prefix + "Hours", hours);
    setSys(prefix + "Minutes", minutes);
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(CFGVAULT_FAKETIME))
            GTEST_SKIP() << "libfaketime is not installed (package faketime)";
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
    }

    // A service whose clock starts at `start` on the scheduled date.
    std::unique_ptr<QProcess> startService(const QTime& start) const {
        auto service = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", CFGVAULT_FAKETIME);
        environment.insert("FAKETIME",
                           "@" + QDateTime(ScheduledDate, start).toString("yyyy-MM-dd HH:mm:ss"));
        environment.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        environment.insert("TZ", "UTC");
        service->setProcessEnvironment(environment);
        service->setWorkingDirectory(m_home.path());
        service->start(CFGVAULT_EXE, {"service"});
        EXPECT_TRUE(service->waitForStarted());
        return service;
    }

    // Stops the service as systemd does; its exit status and output.
    static CommandResult stop(QProcess& service) {
        ::kill(pid_t(service.processId()), SIGTERM);
        return finishCommand(service);
    }

    static int countOf(const QStringList& lines, const QString& text) {
        return int(std::count_if(lines.cbegin(), lines.cend(),
                                 [&](const QString& line) { return line.contains(text); }));
    }

    TempHome m_home;
    DeviceServer m_device;
    QString m_store;
};

// A schedule set with "cfgvault set" while the service runs counts from the
// next minute: backup then reboot, once each, and SIGTERM ends it with 0.
TEST_F(ServiceTest, RunsTheScheduleSetMeanwhileAtItsMinuteAndEndsWithZeroOnSigterm) {
    storeSchedule("D", "2", "45");
    storeSchedule("R", "2", "30");
    const std::unique_ptr<QProcess> service = startService(QTime(2, 29, 56));
    QByteArray said;
    ASSERT_TRUE(waitFor([&] {
        service->waitForReadyRead(50);
        said += service->readAllStandardOutput();
        return said.contains("Schedules:");
    }));
    const CommandResult set =
        runCommand(CFGVAULT_EXE, {"set", "backup.time", "02:30"}, m_home.path());
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();

    ASSERT_TRUE(waitFor([&] { return m_device.requestCount() >= 2; }));
    pause(1500); // the rest of the minute: nothing more may come
    const CommandResult stopped = stop(*service);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_EQ(pathsOf(m_device), QStringList({"/diag_backup.php", "/reboot.php"}));
    const QString out = QString::fromUtf8(said) + stopped.out;
    EXPECT_EQ(countOf(out.split('\n'), "Scheduled backup run started"), 1) << out.toStdString();
    EXPECT_EQ(countOf(out.split('\n'), "fw1\t" + m_device.hostPort() + "\tok"), 2);
    EXPECT_TRUE(out.endsWith("cfgvault service: stopped\n"));
    const QStringList log = logLines(m_store);
    EXPECT_EQ(countOf(log, "Download config from: " + m_device.hostPort()), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(countOf(log, "Reboot host: " + m_device.hostPort()), 1);
    EXPECT_FALSE(ScheduledRunClaim::claim("backup", Scheduled));
    EXPECT_FALSE(ScheduledRunClaim::claim("reboot", Scheduled));
}

// Two programs on one store (two services here; the window claims the same
// way): each scheduled run happens once.
TEST_F(ServiceTest, TwoServicesOnOneStoreRunTheScheduledMinuteOnce) {
    storeSchedule("D", "2", "30");
    const std::unique_ptr<QProcess> first = startService(QTime(2, 29, 57));
    const std::unique_ptr<QProcess> second = startService(QTime(2, 29, 57));
    ASSERT_TRUE(waitFor([&] { return m_device.requestCount() >= 1; }));
    pause(3000);
    const CommandResult one = stop(*first);
    const CommandResult other = stop(*second);
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_EQ(pathsOf(m_device), QStringList({"/diag_backup.php"}));
    EXPECT_EQ(countOf(one.lines() + other.lines(), "Scheduled backup run started"), 1);
    EXPECT_EQ(countOf(logLines(m_store), "Download config from"), 1);
    EXPECT_FALSE(one.err.contains("not started") || other.err.contains("not started"));
}

// SIGTERM in the middle of a run cancels it as the window's Cancel does; the
// service still ends with 0, and the device gets nothing after the cancel.
TEST_F(ServiceTest, SigtermCancelsTheRunInProgress) {
    m_device.setDefaultReply(DeviceReply::stall());
    storeSchedule("D", "2", "30");
    storeSchedule("R", "2", "30");
    const std::unique_ptr<QProcess> service = startService(QTime(2, 29, 58));
    ASSERT_TRUE(waitFor([&] { return m_device.requestCount() >= 1; }));
    const CommandResult stopped = stop(*service);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.out.contains("Scheduled backup run cancelled."))
        << stopped.out.toStdString();
    EXPECT_EQ(pathsOf(m_device), QStringList({"/diag_backup.php"})); // no reboot after it
}

// A scheduled run that failed with nobody watching leaves one desktop notice,
// whose action the service stays to serve.
TEST_F(ServiceTest, AFailedScheduledRunLeavesOneNoticeWithItsAction) {
    SessionBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.recordNotices());
    m_device.setDefaultReply(DeviceReply::withStatus(401));
    storeSchedule("D", "2", "30");
    const std::unique_ptr<QProcess> service = startService(QTime(2, 29, 58));
    ASSERT_TRUE(waitFor([&] { return !bus.notices().isEmpty(); }));
    pause(1000);
    const CommandResult stopped = stop(*service);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    ASSERT_EQ(bus.notices().size(), 1);
    const QJsonObject notice = bus.notices().constFirst();
    EXPECT_EQ(notice.value("summary").toString(), "Backup failed");
    EXPECT_TRUE(notice.value("body").toString().contains("\"fw1\""))
        << notice.value("body").toString().toStdString();
    EXPECT_TRUE(notice.value("actions").toArray().contains(QJsonValue("default")));
    EXPECT_EQ(m_device.requestCount(), 2); // the two attempts of the retries, nothing after
}

} // namespace
