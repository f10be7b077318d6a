// The history's remote as the commands use it: each backup run pushes there,
// a push that fails leaves the backup good and says so, "history push" pushes
// by hand, and the token never shows. The built program in real processes,
// a local bare repository as the remote, read with the real git program.
#include "log/ActivityLog.h"
#include "store/CredentialTransform.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingGitRemote.h"
#include "support/notices/SessionBus.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

QString git(const QStringList& arguments) {
    QProcess process;
    process.start("git", arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class HistoryPushCommandTest : public ::testing::Test {
protected:
    HistoryPushCommandTest() {
        m_store = m_home.path() + "/backups";
        m_remote = m_home.path() + "/remote.git";
        QDir().mkpath(m_store);
        git({"init", "--quiet", "--bare", m_remote});
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
    }

    CommandResult run(const QStringList& arguments, const QByteArray& input = {}) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path(), input);
    }

    QStringList remoteVersions() const {
        return git({"--git-dir", m_remote, "log", "--format=%H", "main"})
            .split('\n', Qt::SkipEmptyParts);
    }

    QString logText() const {
        QFile file(logFilePath(m_store));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempHome m_home;
    DeviceServer m_device;
    QString m_store;
    QString m_remote;
};

TEST_F(HistoryPushCommandTest, EveryBackupRunPushesItsVersions) {
    ASSERT_EQ(run({"set", "history.remote", m_remote}).exitCode, 0);
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    m_device.setDefaultReply(DeviceReply::ok(
        DeviceReply::configuration().replace("</m0n0wall>", "<changed/></m0n0wall>")));
    const CommandResult second = run({"backup"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err, QString());
    EXPECT_EQ(remoteVersions().size(), 2);
    EXPECT_EQ(remoteVersions().first(),
              git({"--git-dir", m_store + "/.history", "rev-parse", "main"}));
    const CommandResult byHand = run({"history", "push"});
    EXPECT_EQ(byHand.exitCode, 0);
    EXPECT_EQ(byHand.out, m_remote + " is up to date\n");
}

// A remote that cannot be reached: the backup stands (exit 0, its version
// kept), the warning says why, and the next run pushes what was missed.
TEST_F(HistoryPushCommandTest, AFailedPushLeavesTheBackupGoodAndTheNextRunCatchesUp) {
    const QString later = m_home.path() + "/later.git";
    ASSERT_EQ(run({"set", "history.remote", later}).exitCode, 0);
    const CommandResult first = run({"backup"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.err.startsWith("cfgvault: history not pushed: " + later))
        << first.err.toStdString();
    EXPECT_TRUE(logText().contains("[Wrn] History not pushed: " + later));
    const CommandResult byHand = run({"history", "push"});
    EXPECT_EQ(byHand.exitCode, 1);

    git({"init", "--quiet", "--bare", later});
    EXPECT_EQ(run({"backup"}).exitCode, 0);
    EXPECT_EQ(git({"--git-dir", later, "log", "--format=%H", "main"}).count('\n'), 0);
    EXPECT_FALSE(git({"--git-dir", later, "rev-parse", "main"}).isEmpty());
}

// An https remote whose URL carries a user and a password, and refuses them:
// the password went to the remote alone, over TLS, and shows in no output,
// log line, notice or listing, as typed or decoded. The run that nobody
// watched leaves one notice, which tells of the push.
TEST_F(HistoryPushCommandTest, APasswordInTheRemotesUrlShowsNowhere) {
    SessionBus bus; // after the home, whose bus it replaces
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.recordNotices());
    RefusingGitRemote remote(m_home.path());
    const QString typed = "pa%24s-w0rd";
    const QString decoded = "pa$s-w0rd";
    ASSERT_EQ(run({"set", "history.remote", remote.url("ops:" + typed)}).exitCode, 0);
    const QString shown = remote.url();
    // Stored as the remote's user and token, the token where secrets are
    // kept: neither stays in the URL.
    EXPECT_EQ(sysValue("HistoryRemote"), shown);
    EXPECT_EQ(sysValue("HistoryRemoteUser"), "ops");
    EXPECT_EQ(credentialTransform(sysValue("HistoryToken"), 0), decoded);

    const CommandResult backup = run({"backup"});
    EXPECT_EQ(backup.exitCode, 0); // the versions are kept all the same
    EXPECT_TRUE(backup.err.startsWith("cfgvault: history not pushed: " + shown + ": "))
        << backup.err.toStdString();
    const CommandResult byHand = run({"history", "push"});
    EXPECT_EQ(byHand.exitCode, 1);
    EXPECT_TRUE(byHand.err.startsWith("cfgvault: history not pushed: " + shown + ": "))
        << byHand.err.toStdString();
    const CommandResult settings = run({"settings"});
    EXPECT_TRUE(settings.out.contains(shown)) << settings.out.toStdString();
    const CommandResult refused = run({"set", "history.remote", remote.url("ops:" + typed) + "\n"});
    EXPECT_EQ(refused.exitCode, 2);

    ASSERT_EQ(bus.notices().size(), 1);
    const QJsonObject notice = bus.notices().constFirst();
    EXPECT_EQ(notice.value("summary").toString(), "History not pushed");
    EXPECT_TRUE(notice.value("body").toString().startsWith(
        "The history was not pushed to its remote. See the Log page.\nReason: " + shown + ": "))
        << notice.value("body").toString().toStdString();

    const QStringList texts = {
        backup.out,   backup.err,  byHand.out, byHand.err,
        settings.out, refused.err, logText(),  notice.value("body").toString()};
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(typed)) << text.toStdString();
        EXPECT_FALSE(text.contains(decoded)) << text.toStdString();
    }
    // What the remote received: the user and password over TLS, nothing in clear.
    bool sent = false;
    for (const RecordedRequest& request : remote.server().requests()) {
        EXPECT_FALSE(request.tlsVersion.isEmpty());
        sent = sent || request.header("Authorization") ==
                           "Basic " + QByteArray("ops:" + decoded.toUtf8()).toBase64();
    }
    EXPECT_TRUE(sent) << backup.err.toStdString();
}

TEST_F(HistoryPushCommandTest, TheTokenIsKeptTransformedAndNeverShown) {
    const CommandResult kept = run({"history", "token", "--token-stdin"}, "tok-3n-secret\n");
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_EQ(sysValue("HistoryToken"), credentialTransform("tok-3n-secret", 1));
    EXPECT_FALSE(run({"settings"}).out.contains("tok-3n-secret"));
    ASSERT_EQ(run({"export", "--without-credentials", m_home.file("setup.cvx")}).exitCode, 0);
    QFile exported(m_home.file("setup.cvx"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_FALSE(exported.readAll().contains("HistoryToken"));
    // A file from elsewhere sends the history nowhere: an import keeps this
    // installation's remote and token, whatever the file holds.
    ASSERT_EQ(run({"set", "history.remote", "/srv/elsewhere.git"}).exitCode, 0);
    ASSERT_EQ(run({"export", m_home.file("elsewhere.cvx")}).exitCode, 0);
    ASSERT_EQ(run({"set", "history.remote", ""}).exitCode, 0);
    ASSERT_EQ(run({"history", "token", "--token-stdin"}, "tok-of-here\n").exitCode, 0);
    const CommandResult imported = run({"import", m_home.file("elsewhere.cvx")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(sysValue("HistoryRemote"), "");
    EXPECT_EQ(sysValue("HistoryToken"), credentialTransform("tok-of-here", 1));
    // Without a remote there is nothing to push to, and it says what to do.
    const CommandResult push = run({"history", "push"});
    EXPECT_EQ(push.exitCode, 2);
    EXPECT_TRUE(push.err.contains("cfgvault set history.remote")) << push.err.toStdString();
}

} // namespace
