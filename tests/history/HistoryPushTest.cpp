// The history pushed to a remote: a local bare repository and a real git
// daemon on the loopback address, read back with the real git program; and
// the known_hosts rules by which an ssh remote is trusted.
#include "history/HistoryPush.h"
#include "history/HistoryRepository.h"
#include "history/KnownHosts.h"

#include <QDateTime>
#include <QDir>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace cfgvault;

namespace {

// Runs the push code against real git repositories in a temporary folder and checks the
// known_hosts verdicts from a table of cases. This helper starts the git program, waits up to 60
// seconds and returns its trimmed standard output. A failed command is recorded without ending the
// test, so callers go on with whatever was printed. The fixture builds on it: versions are
// committed to a local store, pushed to a bare repository, and the commit hashes of both sides are
// then compared. The known_hosts cases need neither git nor the fixture.
QString git(const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start("git", arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class HistoryPushTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = m_dir.filePath("backups");
        m_remote = m_dir.filePath("remote.git");
        QDir().mkpath(m_store);
        git({"init", "--quiet", "--bare", m_remote});
    }

    // One run's version of fw1, `n` apart from the others.
    void keepVersion(int n) {
        // The repository object lives for one call only, so successive versions meet through the
        // folder on disk, as they do for the push.
        HistoryRepository history(m_store);
        // Both the date and the bytes depend on `n`: 1 gives 2 December 2026 at 02:30 and version
        // 1, 2 gives the day after and version 2.
        history.commitRun(
            QDateTime(QDate(2026, 12, 1), QTime(2, 30)).addDays(n),
            {HostConfiguration{.alias = "fw1",
                               .bytes = "<m0n0wall><version>" + QByteArray::number(n) +
                                        "</version></m0n0wall>\n"}});
    }

    // Hashes on the remote's main, newest first. A commit hash covers its content and its parents,
    // so equal lists mean equal histories. Call it only once main exists there, since git exits
    // with an error otherwise.
    QStringList remoteLog() const {
        return git({"--git-dir", m_remote, "log", "--format=%H", "main"})
            .split('\n', Qt::SkipEmptyParts);
    }

    QStringList localLog() const {
        return git({"--git-dir", HistoryRepository::folderIn(m_store), "log", "--format=%H",
                    "main"})
            .split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_store;
    QString m_remote;
};

TEST_F(HistoryPushTest, ALocalBareRepositoryGetsEveryVersionAndThenIsUpToDate) {
    keepVersion(1);
    keepVersion(2);
    EXPECT_EQ(pushHistory(m_store, m_remote, {}).outcome, PushResult::Outcome::Pushed);
    keepVersion(3);
    EXPECT_EQ(pushHistory(m_store, m_remote, {}).outcome, PushResult::Outcome::Pushed);
    // Equal lists alone would also hold if both were empty, so the count is checked as well.
    EXPECT_EQ(remoteLog(), localLog());
    EXPECT_EQ(remoteLog().size(), 3);
    EXPECT_EQ(pushHistory(m_store, m_remote, {}).outcome, PushResult::Outcome::UpToDate);
}

// A remote whose branch holds a version this history never had: nothing is
// overwritten, and the reason says so.
TEST_F(HistoryPushTest, ARemoteThatMovedOnIsNeverOverwritten) {
    keepVersion(1);
    // Fatal on failure, because the clone below needs main to exist in the remote.
    ASSERT_TRUE(pushHistory(m_store, m_remote, {}).ok());
    QTemporaryDir other;
    // The branch is named because a bare repository's HEAD follows git's configured default, which
    // need not be main.
    git({"clone", "--quiet", "--branch", "main", m_remote, other.path()});
    // The identity is given on the command line so that the commit works on a machine with no git
    // user configured.
    git({"-c", "user.name=someone", "-c", "user.email=someone@example.org", "commit", "--quiet",
         "--allow-empty", "-m", "elsewhere"},
        other.path());
    git({"push", "--quiet", "origin", "main"}, other.path());
    const QStringList theirs = remoteLog();
    // The two sides now diverge: version 2 and the foreign commit both descend from version 1, so
    // a plain push cannot fast-forward.
    keepVersion(2);

    const PushResult pushed = pushHistory(m_store, m_remote, {});
    EXPECT_EQ(pushed.outcome, PushResult::Outcome::Rejected);
    EXPECT_TRUE(pushed.reason.contains("moved on")) << pushed.reason.toStdString();
    EXPECT_EQ(remoteLog(), theirs);
}

TEST_F(HistoryPushTest, NoHistoryAndNoRemoteAreFailuresThatSayWhy) {
    // The remote exists here and the store folder is there too, but nothing has been committed
    // yet.
    const PushResult empty = pushHistory(m_store, m_remote, {});
    EXPECT_EQ(empty.outcome, PushResult::Outcome::Failed);
    EXPECT_TRUE(empty.reason.contains("no version")) << empty.reason.toStdString();
    keepVersion(1);
    const PushResult missing = pushHistory(m_store, m_dir.filePath("nowhere.git"), {});
    EXPECT_EQ(missing.outcome, PushResult::Outcome::Failed);
    EXPECT_FALSE(missing.reason.isEmpty());
}

// git:// to a real git daemon on 127.0.0.1 that takes pushes.
TEST_F(HistoryPushTest, AGitDaemonOnLoopbackGetsEveryVersion) {
    // Listening without a port number lets the system pick a free one; the probe is closed so that
    // the daemon can bind it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess daemon;
    // The daemon refuses pushes unless receive-pack is enabled, and serves unmarked repositories
    // only with --export-all. The base path turns /remote.git in the URL into the fixture's bare
    // repository.
    daemon.start("git", {"daemon", "--listen=127.0.0.1", QStringLiteral("--port=%1").arg(port),
                         "--export-all", "--enable=receive-pack", "--reuseaddr",
                         "--base-path=" + m_dir.path(), m_dir.path()});
    ASSERT_TRUE(daemon.waitForStarted());
    const QString url = QStringLiteral("git://127.0.0.1:%1/remote.git").arg(port);
    keepVersion(1);
    keepVersion(2);
    PushResult pushed;
    // A started process may not be accepting connections yet, so failures are retried, with at
    // most 50 pauses of 100 ms, about 5 seconds.
    for (int attempt = 0; attempt < 50; ++attempt) { // until the daemon listens
        pushed = pushHistory(m_store, url, {});
        if (pushed.ok())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    daemon.terminate();
    daemon.waitForFinished();
    EXPECT_EQ(pushed.outcome, PushResult::Outcome::Pushed) << pushed.reason.toStdString();
    EXPECT_EQ(remoteLog(), localLog());
    EXPECT_EQ(remoteLog().size(), 2);
}

// Bytes with the zeros in them, as a literal spells them.
template <size_t N> QByteArray wireForm(const char (&bytes)[N]) {
    // N counts the literal's closing zero, hence N - 1. The length must be passed: a QByteArray
    // made from the pointer alone would stop at the first zero, which in these keys is the first
    // byte.
    return QByteArray(bytes, qsizetype(N - 1));
}

// Builds OpenSSH's hashed host field: the salt, then the HMAC-SHA1 of the name keyed with that
// salt, both in base64.
QByteArray hashedName(const QByteArray& name, const QByteArray& salt) {
    return "|1|" + salt.toBase64() + "|" +
           QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
}

TEST(KnownHostsTest, AnSshServerIsTrustedOnlyWithTheKeyKnownHostsHoldsForIt) {
    // A key's wire form begins with its length; the bytes themselves do not matter here.
    const QByteArray key = wireForm("\x00\x00\x00\x0bssh-ed25519 the server's key");
    const QByteArray other = wireForm("\x00\x00\x00\x0bssh-ed25519 another key");
    const QByteArray k = key.toBase64();
    const QByteArray o = other.toBase64();
    struct Case {
        QByteArray file;
        QString host;
        int port;
        HostKeyVerdict verdict;
    };
    // The server always offers `key`, so a line with `k` matches and one with `o` does not. A
    // matching line wins even after a differing one, Changed needs a line that names the host, and
    // a revoked key stays Revoked although a later line lists it. A negated pattern cancels the
    // wildcard beside it, and a @cert-authority line does not vouch for a plain key.
    const QList<Case> cases{
        {"git.example.org ssh-ed25519 " + k, "git.example.org", 22, HostKeyVerdict::Known},
        {"GIT.example.org,10.0.0.5 ssh-ed25519 " + k + " comment", "10.0.0.5", 22,
         HostKeyVerdict::Known},
        {"git.example.org ssh-ed25519 " + o, "git.example.org", 22, HostKeyVerdict::Changed},
        {"other.example.org ssh-ed25519 " + k, "git.example.org", 22, HostKeyVerdict::Unknown},
        // Off port 22 only "[host]:port" names it.
        {"git.example.org ssh-ed25519 " + k, "git.example.org", 2222, HostKeyVerdict::Unknown},
        {"[git.example.org]:2222 ssh-ed25519 " + k, "git.example.org", 2222, HostKeyVerdict::Known},
        {hashedName("git.example.org", "salt-of-20-bytes....") + " ssh-ed25519 " + k,
         "git.example.org", 22, HostKeyVerdict::Known},
        {hashedName("git.example.org", "salt-of-20-bytes....") + " ssh-ed25519 " + o,
         "git.example.org", 22, HostKeyVerdict::Changed},
        {"*.example.org ssh-ed25519 " + k, "git.example.org", 22, HostKeyVerdict::Known},
        {"*.example.org,!git.example.org ssh-ed25519 " + k, "git.example.org", 22,
         HostKeyVerdict::Unknown},
        {"# git.example.org ssh-ed25519 " + k + "\n\n", "git.example.org", 22,
         HostKeyVerdict::Unknown},
        {"@revoked * ssh-ed25519 " + k + "\ngit.example.org ssh-ed25519 " + k, "git.example.org",
         22, HostKeyVerdict::Revoked},
        {"@cert-authority *.example.org ssh-ed25519 " + k, "git.example.org", 22,
         HostKeyVerdict::Unknown},
        {"git.example.org ssh-ed25519 " + o + "\ngit.example.org ssh-ed25519 " + k,
         "git.example.org", 22, HostKeyVerdict::Known},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkKnownHost(c.file, c.host, c.port, key), c.verdict)
            << c.file.toStdString() << " for " << c.host.toStdString() << ":" << c.port;
    }
}

} // namespace
