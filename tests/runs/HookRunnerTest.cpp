/*
 * Runs real device runs against a local test server, with hook commands stored as settings, and
 * checks what the hooks received and what the log says of them. Each test adds host rows, writes a
 * shell command under a hook setting and calls the fixture's run(), which chains view, history,
 * hooks and log into one DeviceRun. Evidence comes back through files: hooks write their
 * environment or a marker into the out directory, and hookLines() reads the hook messages back
 * from the log. Settings must be written before run().
 */
#include "runs/HookRunner.h"

#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "platform/FieldText.h"
#include "model/SettingsRepository.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"

#include "runs/RunHarness.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// Distinctive values, so a substring search through a hook's environment finds them only if they
// really leaked.
const QString HookUser = "hook-user-7q";
const QString HookPassword = "hook-secret-9z";

HostRow hostRow(const QString& alias, const QString& host) {
    return HostRow{alias, host, "ON", HookUser, HookPassword, "0", "1"};
}

// A file that cannot be opened reads as empty, so callers can't tell a missing file from an empty
// one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The variables a hook saw, as `env` wrote them.
QHash<QString, QString> environmentIn(const QString& path) {
    QHash<QString, QString> variables;
    for (const QString& line : QString::fromUtf8(contentOf(path)).split('\n', Qt::SkipEmptyParts)) {
        // Cuts at the first equals sign, so a value may hold more of them: "A=b=c" gives A and
        // "b=c". Lines without a name before the sign are skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            variables.insert(line.left(equals), line.mid(equals + 1));
    }
    return variables;
}

// Whether the process is gone (or only waits to be reaped).
bool ended(qint64 pid) {
    // An empty read means the process has no /proc entry any more. Otherwise the state letter
    // follows the command name, which stands in parentheses and may itself hold spaces or
    // parentheses, hence the search for the last one. In "42 (sleep) Z 1" it is at index 9 and the
    // state at 11.
    const QByteArray stat = contentOf(QString("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
}

class HookRunnerTest : public ::testing::Test {
protected:
    HookRunnerTest() {
        m_store = m_home.path() + "/store";
        QDir().mkpath(m_store);
        m_out = m_home.path() + "/out";
        QDir().mkpath(m_out);
        m_view.store = m_store;
        m_view.history = true;
        m_view.logging = true;
        m_view.backupRetries = "1";
        m_view.rebootRetries = "1";
    }

    // A command that writes the hook's environment to out/<name>.env.
    QString writingEnvironmentTo(const QString& name) const {
        // The directory is in single quotes and taken literally, but the name is in double quotes
        // so the hook's shell expands variables in it. "change-$CFGVAULT_ALIAS" becomes
        // change-fw1.env for the host fw1.
        return "env > '" + m_out + "/'\"" + name + ".env\"";
    }
    // Empty when the hook did not run, since the file is then missing.
    QHash<QString, QString> seen(const QString& name) const {
        return environmentIn(m_out + "/" + name + ".env");
    }

    // A run as the front ends chain it, with hooks limited to `timeLimit`.
    void run(RunKind kind, std::chrono::milliseconds timeLimit = 30s) {
        m_hosts.store();
        QList<Host> hosts;
        // Starts at 1 to leave out the header row.
        for (int row = 1; row < m_hosts.rows.size(); ++row)
            hosts << Host(m_hosts.rows[row]);
        // The history keeper is built first because the hook runner takes it. The hook runner and
        // the device run get the same cancel flag, so setting it once reaches both.
        HistoryKeeper history(m_view, &m_view);
        HookRunner hooks(m_view, history, &m_cancel, timeLimit);
        RunLogWriter log(m_view);
        RunSinkChain events({&m_view, &history, &hooks, &log});
        DeviceRun(m_view, events, DeviceTimeouts{5000ms, 5000ms}, &m_cancel)
            .run(kind, DeviceRun::selected(kind, hosts));
    }

    // Field 3 of the log's lines that tell of hooks.
    QStringList hookLines() const {
        // Lines keep the order of the log, so comparing the whole list also checks the order in
        // which hooks were reported.
        QStringList lines;
        for (const QString& line :
             QString::fromUtf8(contentOf(logFilePath(m_store))).split("\r\n", Qt::SkipEmptyParts)) {
            const QString message = getField(line, '|', 3);
            if (message.contains("] Hook "))
                lines << message;
        }
        return lines;
    }

    TempHome m_home;
    QString m_store;
    QString m_out;
    DeviceServer m_device;
    FakeHosts m_hosts;
    RecordingView m_view;
    // Atomic because the cancel test sets it from a second thread while run() is busy. Nothing
    // clears it; each test gets a fresh fixture.
    std::atomic<bool> m_cancel{false};
};

} // namespace

TEST_F(HookRunnerTest, ChangeHookTellsTheNewVersionAndNoCredential) {
    ScopedEnvironment outside;
    outside.set("CFGVAULT_PASSWORD", HookPassword.toUtf8()); // ours: never passed on
    m_hosts.add(hostRow("fw1", m_device.hostPort()));
    SettingsRepository::write(SettingNames::HookChange,
                              writingEnvironmentTo("change-$CFGVAULT_ALIAS"));

    run(RunKind::Backup);

    const QHash<QString, QString> env = seen("change-fw1");
    ASSERT_FALSE(env.isEmpty()) << hookLines().join('\n').toStdString();
    const QList<HistoryVersion> versions = HistoryRepository(m_store).versions("fw1");
    ASSERT_EQ(versions.size(), 1);
    // With no earlier version to compare to, every line of the configuration counts as added and
    // none as removed.
    const int lines = int(DeviceReply::configuration().count('\n'));
    EXPECT_EQ(env.value("CFGVAULT_EVENT"), "change");
    EXPECT_EQ(env.value("CFGVAULT_RUN"), "backup");
    EXPECT_EQ(env.value("CFGVAULT_ALIAS"), "fw1");
    EXPECT_EQ(env.value("CFGVAULT_HOST"), m_device.hostPort());
    EXPECT_EQ(env.value("CFGVAULT_KIND"), "m0n0wall");
    EXPECT_EQ(env.value("CFGVAULT_VERSION"), versions[0].commitId);
    EXPECT_EQ(env.value("CFGVAULT_ADDED"), QString::number(lines));
    EXPECT_EQ(env.value("CFGVAULT_REMOVED"), "0");
    EXPECT_EQ(contentOf(env.value("CFGVAULT_FILE")), DeviceReply::configuration());
    // Both sides are made canonical so that a symbolic link in the temporary path does not matter.
    EXPECT_EQ(QDir(env.value("PWD")).canonicalPath(), QDir(m_store).canonicalPath());
    EXPECT_EQ(env.value("CFGVAULT_HOME"), qEnvironmentVariable("CFGVAULT_HOME"));
    EXPECT_FALSE(env.contains("CFGVAULT_PASSWORD"));
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        EXPECT_FALSE(it.value().contains(HookPassword)) << it.key().toStdString();
        EXPECT_FALSE(it.value().contains(HookUser)) << it.key().toStdString();
    }
    EXPECT_EQ(hookLines(), QStringList{"[Inf] Hook change (fw1): exit status 0"});
    // The device was asked for its configuration, once, and for nothing else.
    ASSERT_EQ(m_device.requestCount(), 1);
    EXPECT_EQ(m_device.requests()[0].target, "/diag_backup.php");

    // The same configuration again is no change.
    QFile::remove(m_out + "/change-fw1.env");
    run(RunKind::Backup);
    EXPECT_FALSE(QFile::exists(m_out + "/change-fw1.env"));
}

TEST_F(HookRunnerTest, FailureHookPerFailedHostAndRunHookWithTheCounts) {
    RefusingPort refusing;
    m_hosts.add(hostRow("down", refusing.hostPort()));
    m_hosts.add(hostRow("up", m_device.hostPort()));
    SettingsRepository::write(SettingNames::HookFailure,
                              writingEnvironmentTo("failure-$CFGVAULT_ALIAS"));
    SettingsRepository::write(SettingNames::HookRun, writingEnvironmentTo("run-$CFGVAULT_RUN"));

    // The log is kept between the passes, so the list compared at the end holds the lines of both
    // runs.
    for (const RunKind kind : {RunKind::Backup, RunKind::Reboot}) {
        const QString word = kind == RunKind::Backup ? "backup" : "reboot";
        SCOPED_TRACE(word.toStdString());
        // Only the file that must not appear is removed. The one for "down" is overwritten by the
        // second pass, which the check of CFGVAULT_RUN against the current word confirms.
        QFile::remove(m_out + "/failure-up.env");
        run(kind);

        const QHash<QString, QString> failure = seen("failure-down");
        EXPECT_EQ(failure.value("CFGVAULT_EVENT"), "failure");
        EXPECT_EQ(failure.value("CFGVAULT_RUN"), word);
        EXPECT_EQ(failure.value("CFGVAULT_HOST"), refusing.hostPort());
        EXPECT_FALSE(failure.value("CFGVAULT_REASON").isEmpty());
        for (auto it = failure.cbegin(); it != failure.cend(); ++it) {
            EXPECT_FALSE(it.value().contains(HookPassword)) << it.key().toStdString();
            EXPECT_FALSE(it.value().contains(HookUser)) << it.key().toStdString();
        }
        // value() gives an empty string for an absent variable too, so this accepts both unset and
        // empty.
        EXPECT_EQ(failure.value("CFGVAULT_FILE"), "");
        EXPECT_EQ(failure.value("CFGVAULT_VERSION"), "");
        EXPECT_FALSE(QFile::exists(m_out + "/failure-up.env"));

        const QHash<QString, QString> run = seen("run-" + word);
        EXPECT_EQ(run.value("CFGVAULT_EVENT"), "run");
        EXPECT_EQ(run.value("CFGVAULT_FAILED"), "1");
        EXPECT_EQ(run.value("CFGVAULT_HOSTS"), "2");
        // The backup stores a first configuration for "up", which is one change; a reboot stores
        // none.
        EXPECT_EQ(run.value("CFGVAULT_CHANGED"), kind == RunKind::Backup ? "1" : "0");
        EXPECT_EQ(run.value("CFGVAULT_ALIAS"), "");
    }
    // Failure hooks first, in host order, then the run's.
    EXPECT_EQ(
        hookLines(),
        QStringList({"[Inf] Hook failure (down): exit status 0", "[Inf] Hook run: exit status 0",
                     "[Inf] Hook failure (down): exit status 0", "[Inf] Hook run: exit status 0"}));
    // The refused host's credentials went nowhere; the reboot reached the host that is up.
    const QList<RecordedRequest> requests = m_device.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/diag_backup.php");
    EXPECT_EQ(requests[1].target, "/reboot.php");
}

TEST_F(HookRunnerTest, ExitStatusAndFirstLinesOfOutputGoToTheLog) {
    const QString longLine = QString(300, 'x');
    // The status line comes first, then at most five lines of output. A line of 300 characters is
    // cut to 200 plus an ellipsis; the bar, which separates log fields, becomes a broken bar, and
    // the escape character a space. The case with 5000000 bytes needs the output read to its end
    // although little is logged: a full pipe would block the command before it reached its exit
    // status of 1.
    const struct {
        const char* name;
        QString command;
        QStringList lines;
    } cases[] = {
        {"status and both streams",
         "echo one; echo two >&2; exit 3",
         {"[Err] Hook run: exit status 3", "[Inf] Hook run wrote: one",
          "[Inf] Hook run wrote: two"}},
        {"five lines kept",
         "for i in 1 2 3 4 5 6 7; do echo line$i; done",
         {"[Inf] Hook run: exit status 0", "[Inf] Hook run wrote: line1",
          "[Inf] Hook run wrote: line2", "[Inf] Hook run wrote: line3",
          "[Inf] Hook run wrote: line4", "[Inf] Hook run wrote: line5"}},
        {"long lines cut, separators and controls replaced",
         "printf 'a|b\\033c\\r\\n'; printf '" + longLine + "'",
         {"[Inf] Hook run: exit status 0", QString("[Inf] Hook run wrote: a") + QChar(0xA6) + "b c",
          "[Inf] Hook run wrote: " + QString(200, 'x') + QChar(0x2026)}},
        {"a signal", "kill -TERM $$", {"[Err] Hook run: ended by signal 15"}},
        {"much output",
         "yes | head -c 5000000; exit 1",
         {"[Err] Hook run: exit status 1", "[Inf] Hook run wrote: y", "[Inf] Hook run wrote: y",
          "[Inf] Hook run wrote: y", "[Inf] Hook run wrote: y", "[Inf] Hook run wrote: y"}},
    };
    m_hosts.add(hostRow("up", m_device.hostPort()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must see only its own lines.
        QFile::remove(logFilePath(m_store));
        SettingsRepository::write(SettingNames::HookRun, c.command);
        run(RunKind::Backup);
        EXPECT_EQ(hookLines(), c.lines);
    }
}

TEST_F(HookRunnerTest, HookPastItsLimitIsKilledWithItsProcessGroup) {
    m_hosts.add(hostRow("up", m_device.hostPort()));
    const QString pidFile = m_out + "/child.pid";
    // The background sleep is a child of the hook's shell, and its process id goes to the file.
    // Killing the shell alone would leave it running. The echo comes before the wait, so there is
    // output to log when the limit strikes.
    SettingsRepository::write(SettingNames::HookRun,
                              "sleep 300 & echo $! > '" + pidFile + "'; echo waiting; wait");

    run(RunKind::Backup, 2s);

    EXPECT_EQ(hookLines(),
              QStringList({"[Err] Hook run: killed after 2 s", "[Inf] Hook run wrote: waiting"}));
    const qint64 child = contentOf(pidFile).trimmed().toLongLong();
    // A missing or unreadable id converts to 0, for which ended() would report true and let the
    // test pass wrongly.
    ASSERT_GT(child, 0);
    // SIGKILL is sent to the group before the run goes on; the kernel ends it soon after.
    for (int i = 0; i < 200 && !ended(child); ++i)
        QThread::msleep(50);
    // The loop above waits at most 200 times 50 ms, or 10 s, far less than the 300 s after which
    // the sleep would end by itself.
    EXPECT_TRUE(ended(child));
}

TEST_F(HookRunnerTest, CancelKillsTheRunningHookAndStartsNoOther) {
    m_hosts.add(hostRow("up", m_device.hostPort()));
    const QString started = m_out + "/started";
    SettingsRepository::write(SettingNames::HookChange, "touch '" + started + "'; sleep 300");
    SettingsRepository::write(SettingNames::HookRun, writingEnvironmentTo("run"));
    // Cancels only once the marker file shows that the change hook is running. After 6000 waits of
    // 20 ms, or 120 s, it cancels anyway, so the thread always ends and can be joined.
    std::thread canceller([&] {
        for (int i = 0; i < 6000 && !QFile::exists(started); ++i)
            QThread::msleep(20);
        m_cancel = true;
    });

    run(RunKind::Backup); // the 30 s limit is not what ends it
    canceller.join();

    // A cancelled hook is logged as information, unlike one past its limit, which is an error. The
    // single line also shows that the run hook was not started.
    EXPECT_EQ(hookLines(), QStringList{"[Inf] Hook change (up): killed, the run was cancelled"});
    EXPECT_FALSE(QFile::exists(m_out + "/run.env"));
}
