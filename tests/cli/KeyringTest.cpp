// Where the hosts' secrets live: the desktop's keyring (a real Secret Service,
// GNOME Keyring on a private session bus), the store where none answers, and
// passwords that a command gives at each attempt. The built program in real
// processes against the test device server.
#include "platform/AppPaths.h"
#include "store/CredentialTransform.h"
#include "support/CommandProcess.h"
#include "support/SecretServiceSession.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingGitRemote.h"
#include "support/device/TestProxy.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Result = CommandResult;

// The pair is encoded as UTF-8 before base64, so a password with letters such as "ä" compares byte
// for byte. basic("u1", "pw-one") encodes "u1:pw-one" and gives "Basic dTE6cHctb25l".
QByteArray basic(const QString& user, const QString& password) {
    return "Basic " + (user + ':' + password).toUtf8().toBase64();
}

// Base for the tests with and without a keyring. The settings are written straight into the store
// of a temporary home, and the program then runs as a child process on that same home, so what a
// test reads back is what the program left on disk. m_keyring stays null unless a derived fixture
// fills it.
class SecretsTest : public ::testing::Test {
protected:
    SecretsTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        setSys("Logging", "1");
    }

    enum class Bus { Keyring, None };

    // The child starts in the home, which is why tests can export to a bare "out.cvx" and then
    // open m_home.file("out.cvx").
    Result run(const QStringList& arguments, const QByteArray& input = {},
               Bus bus = Bus::Keyring) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a keyring session both values of bus act alike: the child gets the test
        // process's own environment unchanged. With one, Bus::None plays the machine whose keyring
        // has gone away.
        if (bus == Bus::Keyring && m_keyring)
            env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_keyring->busAddress()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home.path());
        process.start(CFGVAULT_EXE, arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // Closing the channel gives the child an end of input, so a command that reads stdin
        // cannot wait for more, even when input is empty.
        process.closeWriteChannel();
        return finishCommand(process);
    }

    // Every form the store could hold a secret in: as typed, under the
    // transform, each as UTF-8 and as UTF-16.
    void expectNowhereInStore(const QString& secret) const {
        // The pattern also takes in sibling files whose names begin with the store's, so a secret
        // left behind in one of those counts as a find.
        const QFileInfo store(AppPaths::storeFile());
        QByteArray bytes;
        for (const QFileInfo& file :
             store.dir().entryInfoList({store.fileName() + "*"}, QDir::Files)) {
            QFile f(file.filePath());
            // A failed ASSERT leaves this helper alone, not the test that called it; the caller
            // goes on with its next line.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytes += f.readAll();
        }
        // With no bytes read, the searches below would find nothing and pass without having tested
        // anything.
        ASSERT_FALSE(bytes.isEmpty());
        // Mode 1 applies the transform and mode 0, used elsewhere in these tests, undoes it.
        for (const QString& form : {secret, credentialTransform(secret, 1)}) {
            // size() counts 16-bit units, so the byte length is twice that: "pw-one" is searched
            // for as 12 bytes, in the machine's own byte order.
            const QByteArray utf16(reinterpret_cast<const char*>(form.utf16()), form.size() * 2);
            EXPECT_FALSE(bytes.contains(form.toUtf8())) << secret.toStdString();
            EXPECT_FALSE(bytes.contains(utf16)) << secret.toStdString();
        }
    }

    QString settingsLine(Bus bus = Bus::Keyring) const {
        const Result settings = run({"settings"}, {}, bus);
        for (const QString& line : settings.lines()) {
            // The match includes the space after the word, while mid(7) cuts just the seven
            // letters; trimmed() then takes off the column padding, so "secrets   keyring" gives
            // "keyring".
            if (line.startsWith("secrets "))
                return line.mid(7).trimmed();
        }
        // Equals none of the values the tests expect, so a missing line fails the comparison and
        // shows as such in its message.
        return "<none>";
    }

    // Declared first, so it exists before the other members and the constructor body that uses its
    // path, and is destroyed after them.
    TempHome m_home;
    DeviceServer m_device;
    QString m_store;
    std::unique_ptr<SecretServiceSession> m_keyring;
};

// Adds a running keyring to the base fixture, so that run() points the program at its bus by
// default, and reads the items back through the session itself rather than through the program.
class KeyringTest : public SecretsTest {
protected:
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running, so no test here meets a null
        // m_keyring.
        if (!SecretServiceSession::available())
            GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        m_keyring = std::make_unique<SecretServiceSession>();
    }

    // The keyring's item of a host, by the reference the store keeps.
    QMap<QString, QString> itemOf(const QString& alias) const {
        const QList<QMap<QString, QString>> found =
            m_keyring->items(hostValue(alias, "KeyringItem"));
        EXPECT_EQ(found.size(), 1) << alias.toStdString();
        // value(0) gives an empty map when nothing was found, so the caller's comparison fails
        // instead of reading past the end of the list.
        return found.value(0);
    }

    // A host's item holds its user and password as one JSON object. Text that does not parse gives
    // an empty object, which matches no expected pair.
    static QJsonObject secretOf(const QMap<QString, QString>& item) {
        return QJsonDocument::fromJson(item.value("secret").toUtf8()).object();
    }
};

TEST_F(KeyringTest, HostAddKeepsTheCredentialsInTheKeyringAndTheBackupSendsThem) {
    const QString user = "admin-of-fw5";
    // The non-ASCII letters, the space and the colon test each step the password passes: stdin,
    // the item's JSON, the request header and the export.
    const QString password = QString::fromUtf8("pä ss:wörd-7");
    const Result add = run(
        {"host", "add", "fw5", "--host", m_device.hostPort(), "--user", user, "--password-stdin"},
        password.toUtf8() + "\n");
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    // Joined, the two are empty only if both are, so a warning that the store had to keep the
    // credentials would fail here.
    EXPECT_EQ(add.out + add.err, QString());

    expectNowhereInStore(password);
    expectNowhereInStore(user);
    EXPECT_EQ(hostValue("fw5", "User"), "<missing>");
    EXPECT_EQ(hostValue("fw5", "Pass"), "<missing>");
    const QMap<QString, QString> item = itemOf("fw5");
    EXPECT_EQ(item.value("label"), "cfgvault: fw5 (" + m_device.hostPort() + ")");
    // Comparing whole objects also fails on an extra key, and shows that the newline ending the
    // input did not become part of the password.
    EXPECT_EQ(secretOf(item), (QJsonObject{{"user", user}, {"password", password}}));
    EXPECT_EQ(settingsLine(), "keyring");

    const Result backup = run({"backup", "fw5"});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    ASSERT_EQ(m_device.requestCount(), 1);
    EXPECT_EQ(m_device.requests()[0].header("Authorization"), basic(user, password));

    // An export still moves the set-up elsewhere: the file's own transform.
    ASSERT_EQ(run({"export", "out.cvx"}).exitCode, 0);
    QFile exported(m_home.file("out.cvx"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The export is UTF-16, so two bytes make one unit. The check that finds the transformed
    // password also proves the text was decoded rightly; without it, the absence of "KeyringItem"
    // would mean little.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.contains("\"Pass\"=\"" + credentialTransform(password, 1) + "\""));
    EXPECT_FALSE(text.contains("KeyringItem"));

    // The item goes with its host.
    ASSERT_EQ(run({"host", "remove", "fw5"}).exitCode, 0);
    EXPECT_TRUE(m_keyring->items().isEmpty());
}

// Starts from hosts written directly into the store with transformed passwords, then goes store to
// keyring, back to the store and to the keyring again, and ends with a backup to show that the
// credentials survived the trips.
TEST_F(KeyringTest, StoredCredentialsMoveAtTheFirstStartAndSetSecretsMovesThemBothWays) {
    storeHost({.alias = "fw1", .host = m_device.hostPort(), .user = "u1", .pass = "pw-one"});
    storeHost({.alias = "fw2", .host = m_device.hostPort(), .user = "u2", .pass = "pw-two"});
    const auto expectInKeyring = [&] {
        for (const auto& [alias, user, pass] :
             {std::tuple("fw1", "u1", "pw-one"), std::tuple("fw2", "u2", "pw-two")}) {
            EXPECT_EQ(hostValue(alias, "Pass"), "<missing>") << alias;
            EXPECT_EQ(secretOf(itemOf(alias)), (QJsonObject{{"user", user}, {"password", pass}}))
                << alias;
            expectNowhereInStore(pass);
        }
        // The total catches what the look-ups by host cannot: an item left over from an earlier
        // move that no host refers to any more.
        EXPECT_EQ(m_keyring->items().size(), 2);
    };

    // A command that just lists the hosts is enough to set off the move, and it happens without a
    // word on stderr.
    const Result first = run({"hosts"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.err, QString());
    expectInKeyring();
    EXPECT_EQ(sysValue("Secrets"), "keyring");

    ASSERT_EQ(run({"set", "secrets", "store"}).exitCode, 0);
    for (const auto& [alias, pass] : {std::pair("fw1", "pw-one"), std::pair("fw2", "pw-two")}) {
        EXPECT_EQ(credentialTransform(hostValue(alias, "Pass"), 0), QString(pass));
        EXPECT_EQ(hostValue(alias, "KeyringItem"), "<missing>");
    }
    EXPECT_TRUE(m_keyring->items().isEmpty());
    // Reading the settings starts the program once more, so the check that follows sees the store
    // after a fresh start and would notice credentials moved back against the user's choice.
    EXPECT_EQ(settingsLine(), "store (obfuscated only)");
    // The user's choice holds at the next start, keyring or not.
    EXPECT_EQ(hostValue("fw1", "KeyringItem"), "<missing>");

    ASSERT_EQ(run({"set", "secrets", "keyring"}).exitCode, 0);
    expectInKeyring();
    EXPECT_EQ(settingsLine(), "keyring");

    ASSERT_EQ(run({"backup"}).exitCode, 0);
    QList<QByteArray> sent;
    for (const RecordedRequest& request : m_device.requests())
        sent << request.header("Authorization");
    // Both lists are sorted so that the order in which the two hosts are contacted does not
    // matter. Their equality also fixes the number of requests at two.
    std::sort(sent.begin(), sent.end());
    QList<QByteArray> expected{basic("u1", "pw-one"), basic("u2", "pw-two")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
}

// The history remote's token is kept where the hosts' credentials are: one
// keyring item a person recognises, which the push sends from; "set secrets"
// moves it with them, and an export without credentials leaves it out.
TEST_F(KeyringTest, TheHistoryRemotesTokenIsKeptWithTheHostsCredentials) {
    const QString token = "tok-in-the-keyring-9";
    storeHost({.alias = "fw1", .host = m_device.hostPort(), .user = "u1", .pass = "pw-one"});
    ASSERT_EQ(run({"hosts"}).exitCode, 0); // the first start moves the hosts' there
    ASSERT_EQ(sysValue("Secrets"), "keyring");
    // The remote turns the push down but records what it was sent, which is all this test needs to
    // see the token arrive.
    RefusingGitRemote remote(m_home.path());
    ASSERT_EQ(run({"set", "history.remote", remote.url()}).exitCode, 0);
    ASSERT_EQ(run({"set", "history.user", "ops"}).exitCode, 0);
    const Result kept = run({"history", "token", "--token-stdin"}, token.toUtf8() + "\n");
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();

    expectNowhereInStore(token);
    const QList<QMap<QString, QString>> items = m_keyring->items(sysValue("HistoryTokenItem"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value("label"),
              "cfgvault: history remote (https://" + remote.server().hostPort() + "/fw.git)");
    // The item holds the bare token, unlike a host's item, whose secret is a JSON object.
    EXPECT_EQ(items[0].value("secret"), token);
    const Result backup = run({"backup"}); // pushes, refused
    ASSERT_EQ(backup.exitCode, 0);
    bool sent = false;
    // One request with the token is enough; requests without it do not fail the test.
    for (const RecordedRequest& request : remote.server().requests())
        sent = sent || request.header("Authorization") == basic("ops", token);
    EXPECT_TRUE(sent) << backup.err.toStdString();

    // A file without credentials holds nothing of it; with them, the token
    // itself in the file's transform, never the item that means nothing elsewhere.
    for (const bool withCredentials : {false, true}) {
        QStringList arguments{"export", m_home.file("out.cvx")};
        if (!withCredentials)
            arguments << "--without-credentials";
        ASSERT_EQ(run(arguments).exitCode, 0);
        QFile exported(m_home.file("out.cvx"));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // One comparison serves both rounds: the transformed token must be found when
        // withCredentials is true and must be absent when it is false.
        EXPECT_EQ(text.contains("\"HistoryToken\"=\"" + credentialTransform(token, 1) + "\""),
                  withCredentials);
        EXPECT_FALSE(text.contains("HistoryTokenItem"));
    }

    ASSERT_EQ(run({"set", "secrets", "store"}).exitCode, 0);
    EXPECT_EQ(credentialTransform(sysValue("HistoryToken"), 0), token);
    EXPECT_TRUE(m_keyring->items().isEmpty());
    ASSERT_EQ(run({"set", "secrets", "keyring"}).exitCode, 0);
    expectNowhereInStore(token);
    // Looked up again by the reference now in the store, since the item from before the trip to
    // the store is gone.
    EXPECT_EQ(m_keyring->items(sysValue("HistoryTokenItem")).value(0).value("secret"), token);
    EXPECT_EQ(m_keyring->items().size(), 2); // fw1's and the token's
}

TEST_F(KeyringTest, WithTheBusGoneTheStoreKeepsThemAndSaysSo) {
    // fw5 is added while the keyring answers, so its credentials are in an item that the later
    // runs without the bus cannot reach.
    ASSERT_EQ(run({"host", "add", "fw5", "--host", m_device.hostPort(), "--user", "u5",
                   "--password-stdin"},
                  "pw-five\n")
                  .exitCode,
              0);

    // The same command without the bus still succeeds: the credentials go into the store, and a
    // warning names the host and how they are kept.
    const Result add = run(
        {"host", "add", "fw6", "--host", m_device.hostPort(), "--user", "u6", "--password-stdin"},
        "pw-six\n", Bus::None);
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_TRUE(add.err.contains("no keyring took the credentials of fw6"))
        << add.err.toStdString();
    EXPECT_TRUE(add.err.contains("the store keeps them, obfuscated only"));
    EXPECT_EQ(credentialTransform(hostValue("fw6", "Pass"), 0), QString("pw-six"));

    // All or nothing: fw5's item cannot be read, so nothing moves.
    const Result moved = run({"set", "secrets", "store"}, {}, Bus::None);
    EXPECT_NE(moved.exitCode, 0);
    EXPECT_TRUE(moved.err.contains("every host's credentials stay in the keyring"))
        << moved.err.toStdString();
    EXPECT_NE(hostValue("fw5", "KeyringItem"), "<missing>");
    // The refused move leaves the recorded choice as it was, which is what lets the last step of
    // this test move fw6 into the keyring.
    EXPECT_EQ(sysValue("Secrets"), "keyring");

    // A backup of a host the keyring keeps fails without contacting it.
    const Result backup = run({"backup", "fw5"}, {}, Bus::None);
    EXPECT_NE(backup.exitCode, 0);
    EXPECT_TRUE((backup.out + backup.err).contains("cannot read the credentials of fw5"))
        << (backup.out + backup.err).toStdString();
    EXPECT_EQ(m_device.requestCount(), 0);

    // Back with the keyring, the next start moves what the store kept meanwhile.
    EXPECT_EQ(run({"hosts"}).err, QString());
    EXPECT_EQ(hostValue("fw6", "Pass"), "<missing>");
    EXPECT_EQ(secretOf(itemOf("fw6")), (QJsonObject{{"user", "u6"}, {"password", "pw-six"}}));
    expectNowhereInStore("pw-six");
}

// A server without a session bus: the store keeps them, as it always did.
TEST_F(SecretsTest, WithoutAKeyringTheStoreKeepsThemAndTheSettingsSaySo) {
    const Result add = run(
        {"host", "add", "fw5", "--host", m_device.hostPort(), "--user", "u5", "--password-stdin"},
        "pw-five\n", Bus::None);
    EXPECT_EQ(add.exitCode, 0);
    // No warning here, unlike the keyring test that loses its bus: there the keyring was already
    // the recorded place, here none has been recorded.
    EXPECT_EQ(add.err, QString());
    EXPECT_EQ(credentialTransform(hostValue("fw5", "Pass"), 0), QString("pw-five"));
    EXPECT_EQ(settingsLine(Bus::None), "store (obfuscated only)");

    const Result moved = run({"set", "secrets", "keyring"}, {}, Bus::None);
    EXPECT_NE(moved.exitCode, 0);
    EXPECT_TRUE(moved.err.contains("cannot go into the keyring")) << moved.err.toStdString();
    // The refused move takes nothing out of the store and records no choice, so the host stays
    // usable as before.
    EXPECT_EQ(credentialTransform(hostValue("fw5", "Pass"), 0), QString("pw-five"));
    EXPECT_EQ(sysValue("Secrets"), "<missing>");
}

// The command runs at every attempt, and only then; the password it prints is
// sent and kept nowhere, and a failing one is told by its exit status alone.
TEST_F(SecretsTest, APasswordCommandRunsOncePerAttempt) {
    // Three tries per backup, which the counts of three requests and three "x" below rest on.
    setSys("DTries", "3");
    const QString runs = m_home.file("runs");
    const QString coreLimit = m_home.file("core-limit");
    // Each run appends one "x" to the first file and writes its core size limit to the second.
    // Both go to files, so stdout holds just "pw-cmd" and "other", and the header check below
    // shows that the first line alone is the password.
    const QString command =
        QString("printf x >> '%1'; ulimit -c > '%2'; echo pw-cmd; echo other").arg(runs, coreLimit);
    const Result add = run({"host", "add", "fw7", "--host", m_device.hostPort(), "--user", "u7",
                            "--password-command", command},
                           {}, Bus::None);
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    // Adding the host stores the command without trying it out.
    EXPECT_FALSE(QFile::exists(runs));
    EXPECT_EQ(hostValue("fw7", "PassCommand"), command);
    EXPECT_EQ(credentialTransform(hostValue("fw7", "Pass"), 0), QString());

    // Status 500 makes each attempt fail, so the backup uses up its tries and the command has to
    // run again for each.
    m_device.setDefaultReply(DeviceReply::withStatus(500));
    const Result failing = run({"backup", "fw7"}, {}, Bus::None);
    EXPECT_NE(failing.exitCode, 0);
    ASSERT_EQ(m_device.requestCount(), 3);
    for (const RecordedRequest& request : m_device.requests())
        EXPECT_EQ(request.header("Authorization"), basic("u7", "pw-cmd"));
    QFile counted(runs);
    ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
    EXPECT_EQ(counted.readAll(), "xxx");
    // What the commands start inherits the limit: no core file of a password.
    QFile limit(coreLimit);
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    EXPECT_EQ(limit.readAll().trimmed(), "0");

    // Starts the count afresh, so the zero below speaks of the next backup alone.
    m_device.clearRequests();
    ASSERT_EQ(
        run({"host", "edit", "fw7", "--password-command", "echo leak-me; exit 7"}, {}, Bus::None)
            .exitCode,
        0);
    const Result refused = run({"backup", "fw7"}, {}, Bus::None);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(m_device.requestCount(), 0);
    EXPECT_TRUE(
        (refused.out + refused.err).contains("the password command ended with exit status 7"))
        << (refused.out + refused.err).toStdString();
    EXPECT_FALSE((refused.out + refused.err).contains("leak-me"));
    QFile log(m_store + "/cfgvault.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_FALSE(logged.contains("leak-me"));
    // The log also covers the earlier backup, whose password was really sent three times.
    EXPECT_FALSE(logged.contains("pw-cmd"));
}

// The proxy's password follows the hosts' credentials: out of the URL an
// older store kept it in, into the keyring, into an export's transform (and
// out of one without credentials), back into the store and out again.
TEST_F(KeyringTest, TheProxysPasswordIsKeptWhereTheHostsCredentialsAre) {
    TestProxy proxy;
    const QString password = "pr0xy-pw";
    const QString shownUrl = proxy.url("ops");
    storeHost({.alias = "fw1", .host = m_device.hostPort(), .user = "u1", .pass = "pw-one"});
    // The password is planted inside the URL; the first start is expected to split it off and
    // leave the user name in place, as in shownUrl.
    setSys("Proxy", proxy.url("ops:" + password));
    const auto expectInKeyring = [&] {
        EXPECT_EQ(sysValue("Proxy"), shownUrl);
        EXPECT_EQ(sysValue("ProxyPass"), "<missing>");
        // The proxy's item is found under the fixed name "proxy", not through a reference read
        // from the store as with a host.
        const QList<QMap<QString, QString>> item = m_keyring->items("proxy");
        ASSERT_EQ(item.size(), 1);
        EXPECT_EQ(item[0].value("label"), "cfgvault: proxy (" + shownUrl + ")");
        EXPECT_EQ(item[0].value("secret"), password);
        expectNowhereInStore(password);
    };
    const auto expectProxied = [&] {
        // The proxy keeps its requests from earlier calls, so the count taken before the backup is
        // skipped and the single new request is judged. That lets the check run again after each
        // move.
        const QList<TestProxy::Request> before = proxy.requests();
        ASSERT_EQ(run({"backup", "fw1"}).exitCode, 0);
        const QList<TestProxy::Request> seen = proxy.requests().mid(before.size());
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].proxyAuthorization, "Basic " + ("ops:" + password).toUtf8().toBase64());
    };

    EXPECT_EQ(run({"hosts"}).err, QString());
    expectInKeyring();
    expectProxied();

    const auto exported = [&](const QStringList& options) {
        // The lambda returns a value, so it has to use EXPECT: a failing ASSERT returns nothing
        // and would not compile here.
        EXPECT_EQ(run(QStringList{"export", "out.cvx"} + options).exitCode, 0);
        QFile file(m_home.file("out.cvx"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    };
    const QString without = exported({"--without-credentials"});
    EXPECT_FALSE(without.contains("ProxyPass")) << without.toStdString();
    EXPECT_FALSE(without.contains(password));
    // The export with credentials comes second and replaces the file of the one without. The
    // import at the end reads this same out.cvx and needs the password in it, so the order
    // matters.
    const QString with = exported({});
    EXPECT_TRUE(with.contains("\"ProxyPass\"=\"" + credentialTransform(password, 1) + "\""))
        << with.toStdString();
    EXPECT_FALSE(with.contains("ProxyKeyringItem"));

    ASSERT_EQ(run({"set", "secrets", "store"}).exitCode, 0);
    EXPECT_EQ(credentialTransform(sysValue("ProxyPass"), 0), password);
    EXPECT_EQ(sysValue("ProxyKeyringItem"), "<missing>");
    // Empty altogether: fw1's item has moved back to the store along with the proxy's.
    EXPECT_TRUE(m_keyring->items().isEmpty());
    expectProxied();
    ASSERT_EQ(run({"set", "secrets", "keyring"}).exitCode, 0);
    expectInKeyring();

    // An import brings the file's proxy and its password, where secrets are kept.
    ASSERT_EQ(run({"set", "proxy", "none"}).exitCode, 0);
    // Removing the proxy takes its item along, so the one found after the import can only have
    // come from the file.
    EXPECT_TRUE(m_keyring->items("proxy").isEmpty());
    ASSERT_EQ(run({"import", "out.cvx"}).exitCode, 0);
    expectInKeyring();
    expectProxied();
}

} // namespace
