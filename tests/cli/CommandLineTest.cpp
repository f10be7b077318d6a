// The headless commands, run as the built program in real processes against the
// test device server, each test with its own home.
#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "platform/FieldText.h"
#include "platform/RunLock.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/TerminalProcess.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/stat.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Result = CommandResult;

// Reads the store anew on each call, so a result taken before a command process and one taken
// after it can be compared with ==. StoreKey and StoreValue compare field by field, and readTree
// lists siblings in a fixed order, so equal stores give equal lists. With no root key the list is
// empty.
QList<StoreKey> storedTree() {
    return StoreDatabase().readTree(RootKeyPath);
}

// Gives each test a home, a device server and three hosts that differ in one switch each: fw1 is
// ON and marked for reboot, fw2 is OFF, fw3 is ON but not marked. The expected counts rest on
// this: a "backup" without names takes fw1 and fw3, a "reboot --yes" without names takes fw1
// alone. A host added here changes those counts in many tests.
class CommandLineTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the home's path and the device's port are
    // already there to be written into the store.
    CommandLineTest() {
        m_store = m_home.path() + "/backups";
        // The folder has to exist before the first command: a run whose store folder is missing
        // ends with exit code 2 and makes no request.
        QDir().mkpath(m_store);
        // A store past its first start: the folder and the patterns stored.
        setSys("Path", m_store);
        setSys("DateFormat", "MM/dd/yy");
        setSys("TimeFormat", "HH:mm:ss");
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw2", .host = m_device.hostPort(), .status = "OFF", .pass = "s3cret-pw"});
        storeHost(
            {.alias = "fw3", .host = m_device.hostPort(), .reboot = "0", .pass = "s3cret-pw"});
    }

    // Returns as soon as the process has started, so a test can act while the command is still
    // running, for example let go of a lock or send a signal. finish() must follow to collect the
    // result.
    void start(QProcess& process, const QStringList& arguments) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the home as this process has it now. Both sides then work on one store:
        // the test sees what the command wrote, and the command sees what setSys and storeHost
        // wrote.
        env.insert("CFGVAULT_HOME", qEnvironmentVariable("CFGVAULT_HOME"));
        process.setProcessEnvironment(env);
        // File names given without a folder, such as "missing.cvx" or "evil.cvx", are looked up in
        // the test's own home.
        process.setWorkingDirectory(m_home.path());
        process.start(CFGVAULT_EXE, arguments);
        EXPECT_TRUE(process.waitForStarted());
    }

    static Result finish(QProcess& process) { return finishCommand(process); }

    // Which file $JOURNAL_STREAM names, as systemd sets it for a unit whose
    // output goes to the journal.
    enum class Journal { Unset, Output, Error, OtherFile, Malformed };

    // Runs with standard output and standard error in files of their own, as
    // the journal's stream would be: what the journal would read.
    Result runUnder(Journal journal, const QStringList& arguments) const {
        const QString out = m_home.file("stdout");
        const QString err = m_home.file("stderr");
        const QString other = m_home.file("other");
        // The files must exist before streamName asks for their inodes below. Opening them again
        // for the child truncates them but keeps the inode, so the name put into JOURNAL_STREAM
        // still fits the descriptor the child gets. Emptying them also keeps one call's output out
        // of the next call's result.
        for (const QString& path : {out, err, other}) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CFGVAULT_HOME", qEnvironmentVariable("CFGVAULT_HOME"));
        // The tests may themselves run in a systemd unit and inherit this variable. Without the
        // removal, Journal::Unset would not be unset.
        env.remove("JOURNAL_STREAM");
        // Unset falls through all the branches and leaves the variable out. Malformed takes the
        // right name of standard output and adds a third part, as in "2049:131:1", so a reader
        // that looked at the first two numbers alone would take it for a match.
        if (journal == Journal::Output)
            env.insert("JOURNAL_STREAM", streamName(out));
        else if (journal == Journal::Error)
            env.insert("JOURNAL_STREAM", streamName(err));
        else if (journal == Journal::OtherFile)
            env.insert("JOURNAL_STREAM", streamName(other));
        else if (journal == Journal::Malformed)
            env.insert("JOURNAL_STREAM", streamName(out) + ":1");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home.path());
        process.setStandardOutputFile(out);
        process.setStandardErrorFile(err);
        process.start(CFGVAULT_EXE, arguments);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(process.waitForFinished(120000));
        // A process ended by a signal or a crash has no exit code of its own; -1 stands for that
        // and equals none of the codes the tests expect. The files are read after the process has
        // finished, so they hold all of its output.
        return Result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      contents(out), contents(err)};
    }

    // "device:inode"
    static QString streamName(const QString& path) {
        // Device and inode in decimal, as JOURNAL_STREAM holds them: device 2049 and inode 131
        // give "2049:131". The check is an EXPECT because an ASSERT returns without a value and so
        // does not compile in a function that returns one.
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return QString::number(quint64(info.st_dev)) + ':' + QString::number(quint64(info.st_ino));
    }

    static QString contents(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // Runs a command to its end with `input` on standard input. The write channel is closed even
    // when the input is empty, so a command that reads standard input meets its end instead of
    // waiting. Output goes to pipes here, so the command sees no terminal; tests that need one use
    // runOnTerminal or TerminalProcess.
    Result run(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        start(process, arguments);
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // The entries of the log file, oldest first, read from disk on each call. A missing file
    // counts as an empty log, which lets a test show that a refused run logged nothing. Each entry
    // ends with CR LF, so "a\r\nb\r\n" would split into three parts; skipping the empty one leaves
    // two.
    QStringList logLines() const {
        QFile file(logFilePath(m_store));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

    // Declared first, so it is built before the device server and destroyed after it.
    TempHome m_home;
    DeviceServer m_device;
    QString m_store;
};

// "alias\thost\tok\tfile": the file exists, in the host's folder, with the answer.
void expectFiled(const QString& line, const QString& alias, const QString& hostPort,
                 const QString& store) {
    // A result line such as "fw1", host and port, "ok" and the file's path, joined by tabs, splits
    // into four fields. The size is asserted because the checks below index the fourth; on failure
    // the ASSERT leaves this helper alone, and the calling test goes on.
    const QStringList fields = line.split('\t');
    ASSERT_EQ(fields.size(), 4) << line.toStdString();
    EXPECT_EQ(fields.mid(0, 3), QStringList({alias, hostPort, "ok"}));
    EXPECT_EQ(QFileInfo(fields[3]).absolutePath(), store + "/" + alias);
    EXPECT_TRUE(QFileInfo(fields[3]).fileName().startsWith("config-127.0.0.1-"));
    QFile file(fields[3]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The filed bytes must equal the device's answer exactly, so a change of line ends or encoding
    // on the way to the disk would show here.
    EXPECT_EQ(file.readAll(), DeviceReply::configuration());
}

// fw2 is OFF, so it must leave no trace: no result line, no request and no folder. That is why two
// lines and two requests are expected from three stored hosts.
TEST_F(CommandLineTest, BackupOfAllHostsSkipsOffAndPrintsOneLinePerHost) {
    const Result result = run({"backup"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.lines().size(), 2) << result.out.toStdString();
    expectFiled(result.lines()[0], "fw1", m_device.hostPort(), m_store);
    expectFiled(result.lines()[1], "fw3", m_device.hostPort(), m_store);
    EXPECT_EQ(result.err, QString()); // no progress on a pipe
    EXPECT_EQ(m_device.requestCount(), 2);
    EXPECT_FALSE(QDir(m_store + "/fw2").exists());

    const QStringList log = logLines();
    // One entry for each of the two hosts and the separator that closes the run.
    ASSERT_EQ(log.size(), 3);
    // Fields of a log entry are split at "|" and counted from 1: date, time, message. The message
    // is therefore field 3.
    EXPECT_EQ(getField(log[0], '|', 3),
              "[Inf] Download config from: " + m_device.hostPort() + " (fw1)  -  success.");
    EXPECT_EQ(log[2], logSeparatorLine());
}

// Naming a host overrides its switches: fw2 is backed up although it is OFF, and fw3 is rebooted
// although it is not marked. "FW2" and "fw2" are one name to the store, so the host is taken once
// and printed in its stored spelling.
TEST_F(CommandLineTest, NamedHostsAreTakenWhateverTheirSwitches) {
    const Result backup = run({"backup", "FW2", "fw2"}); // the store's names ignore case
    EXPECT_EQ(backup.exitCode, 0);
    ASSERT_EQ(backup.lines().size(), 1);
    expectFiled(backup.lines()[0], "fw2", m_device.hostPort(), m_store);

    // The server counts requests over its whole life; clearing them lets each part below check its
    // own count and index from 0.
    m_device.clearRequests();
    const Result reboot = run({"reboot", "fw3", "--yes"});
    EXPECT_EQ(reboot.exitCode, 0);
    // A reboot files nothing, so its line has three fields where a backup's has four.
    EXPECT_EQ(reboot.lines(), QStringList({"fw3\t" + m_device.hostPort() + "\tok"}));
    EXPECT_EQ(reboot.err, QString()); // cron mails and the journal get nothing to read
    ASSERT_EQ(m_device.requestCount(), 1);
    EXPECT_EQ(m_device.requests()[0].target, QByteArray("/reboot.php"));

    m_device.clearRequests();
    const Result all = run({"reboot", "--yes"}); // ON and marked: fw1 only
    EXPECT_EQ(all.lines(), QStringList({"fw1\t" + m_device.hostPort() + "\tok"}));
    EXPECT_EQ(all.err, QString());
    EXPECT_EQ(m_device.requestCount(), 1);
}

// fw0 sorts before the fixture's hosts, so the refused connection comes first, and the two results
// after it show that the run did not stop there. One failed host is enough for exit code 1.
TEST_F(CommandLineTest, AFailedHostEndsWithExitCode1AfterTheOthers) {
    RefusingPort dead;
    storeHost({.alias = "fw0", .host = dead.hostPort(), .reboot = "0", .pass = "s3cret-pw"});
    const Result result = run({"backup"});
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.lines().size(), 3);
    const QStringList failed = result.lines()[0].split('\t');
    ASSERT_EQ(failed.size(), 4);
    EXPECT_EQ(failed.mid(0, 3), QStringList({"fw0", dead.hostPort(), "failed"}));
    EXPECT_FALSE(failed[3].isEmpty()); // why the last attempt failed
    expectFiled(result.lines()[2], "fw3", m_device.hostPort(), m_store);
    EXPECT_EQ(getField(logLines()[0], '|', 3), "[Err] Download config from: " + dead.hostPort() +
                                                   ", check host configuration (fw0).");
    // The reason for a failure is free text that ends up in the output and the log, so all three
    // places are searched for the password.
    for (const QString& text : {result.out, result.err, logLines().join('\n')})
        EXPECT_FALSE(text.contains("s3cret-pw"));
}

// A file that cannot be written fails its host like a device would: its result
// line says why, the run goes on and the command ends with exit status 1.
TEST_F(CommandLineTest, AFileThatCannotBeWrittenFailsItsHostAndTheRunGoesOn) {
    // "blocked" sorts before "fw1", so its failure is met first and the two successes after it
    // show that the run goes on.
    storeHost({.alias = "blocked", .host = m_device.hostPort(), .pass = "s3cret-pw"});
    // A file where the host's folder would be: the folder cannot be made.
    QFile blocking(m_store + "/blocked");
    ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    blocking.close();
    const Result result = run({"backup"});
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.lines().size(), 3) << result.out.toStdString();
    const QStringList failed = result.lines()[0].split('\t');
    ASSERT_EQ(failed.size(), 4);
    EXPECT_EQ(failed.mid(0, 3), QStringList({"blocked", m_device.hostPort(), "failed"}));
    EXPECT_TRUE(failed[3].startsWith("Cannot write the backup file '" + m_store + "/blocked/"))
        << failed[3].toStdString();
    expectFiled(result.lines()[1], "fw1", m_device.hostPort(), m_store);
    expectFiled(result.lines()[2], "fw3", m_device.hostPort(), m_store);
    // The blocked host counts as well: the device is asked and answers, and the failure comes
    // later, when the answer is to be written.
    EXPECT_EQ(m_device.requestCount(), 3);
    EXPECT_TRUE(QFileInfo(logFilePath(m_store)).isFile());
    // The log entry ends with the same reason as the fourth field of the result line. For a host
    // that refuses the connection, as in the test above, the entry stops after the alias.
    EXPECT_EQ(getField(logLines()[0], '|', 3),
              "[Err] Download config from: " + m_device.hostPort() +
                  ", check host configuration (blocked). " + failed[3]);
}

TEST_F(CommandLineTest, UsageAndSetUpErrorsEndWithExitCode2AndOneLine) {
    // One refused command. An empty message means that the wording is left open, and the loop
    // checks just the form: exit code 2, nothing on standard output, and one line that begins with
    // "cfgvault: ".
    struct Case {
        QStringList arguments;
        QString message;
        QByteArray input = {};
    };
    // The "host add" cases with --password-stdin come with a password, so what is refused is the
    // alias or the address and not a missing password. "CfgVault.LOG" shows that the reserved log
    // name is compared without regard to case, as the store compares names.
    const QList<Case> cases = {
        {{"frobnicate"}, "cfgvault: unknown command 'frobnicate' (see cfgvault --help)\n"},
        {{"backup", "--bogus"}, "cfgvault: Unknown option 'bogus'.\n"},
        {{"backup", "nohost"}, "cfgvault: no host is named 'nohost'\n"},
        {{"backup", "--wait", "soon"}, "cfgvault: --wait takes a number of seconds, not 'soon'\n"},
        {{"reboot"}, "cfgvault: reboot asks first: give --yes when not on a terminal\n"},
        {{"host", "add", "fw9", "--host", "h", "--user", "u"},
         "cfgvault: give the password on standard input with --password-stdin\n"},
        {{"host", "add", "fw1", "--host", "h", "--user", "u", "--password-stdin"},
         "cfgvault: a host named 'fw1' exists already\n",
         "pw\n"},
        {{"host", "add", "a/b", "--host", "h", "--user", "u", "--password-stdin"},
         "cfgvault: The Alias \"a/b\" must not hold \"/\" or \"\\\": it names a folder.\n",
         "pw\n"},
        {{"host", "add", ".history", "--host", "h", "--user", "u", "--password-stdin"},
         "cfgvault: The Alias \".history\" names an entry of the store folder; it must not "
         "begin with \".\" or be \"cfgvault.log\".\n",
         "pw\n"},
        {{"host", "add", "CfgVault.LOG", "--host", "h", "--user", "u", "--password-stdin"},
         "cfgvault: The Alias \"CfgVault.LOG\" names an entry of the store folder; it must not "
         "begin with \".\" or be \"cfgvault.log\".\n",
         "pw\n"},
        {{"host", "add", "fw9", "--host", "admin:secret@10.0.0.1", "--user", "u",
          "--password-stdin"},
         "cfgvault: The field \"IP Address / DNS Name\" must not hold \"@\": it takes an "
         "address or a DNS name, with \":\" and a port if needed; credentials go into the "
         "fields \"User Name\" and \"Password\".\n",
         "pw\n"},
        {{"host", "edit", "fw1", "--host", "root@127.0.0.1"}, ""},
        {{"host", "edit", "fw1", "--status", "on"}, "cfgvault: --status is ON or OFF, not 'on'\n"},
        {{"host", "edit", "fw1", "--kind", "ipcop"},
         "cfgvault: --kind is m0n0wall, pfsense or opnsense, not 'ipcop'\n"},
        {{"host", "remove", "nohost"}, "cfgvault: no host is named 'nohost'\n"},
        {{"import", "missing.cvx"}, ""},
        {{"log", "-n", "x"}, "cfgvault: -n takes a number of entries, not 'x'\n"},
    };
    // Taken once before the loop and compared after it, so a single write by one of the refused
    // commands, even a half-done "host add", fails the test.
    const QList<StoreKey> before = storedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err.count('\n'), 1);
        EXPECT_TRUE(result.err.startsWith("cfgvault: "));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.err, c.message);
        }
    }
    EXPECT_EQ(storedTree(), before);
    EXPECT_EQ(m_device.requestCount(), 0);

    // A store folder that does not exist is a set-up error too, for runs and the log.
    setSys("Path", m_home.path() + "/gone");
    // "log" needs the folder as much as a run does, since the log file lies in it.
    for (const QStringList& arguments : {QStringList{"backup"}, QStringList{"log"}}) {
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err,
                  "cfgvault: the store folder '" + m_home.path() + "/gone' does not exist\n");
    }
    EXPECT_EQ(m_device.requestCount(), 0);
}

// The test process holds the lock itself, so a command meets it as it would meet another run. With
// "--wait 1" the command waits, gives up and says the same as without waiting. A refused run must
// reach no device and log nothing.
TEST_F(CommandLineTest, ASecondRunIsRefusedWhileTheLockIsHeld) {
    RunLock lock;
    ASSERT_TRUE(lock.tryAcquire());
    for (const QStringList& arguments : {QStringList{"backup"}, QStringList{"reboot", "--yes"},
                                         QStringList{"backup", "--wait", "1"}}) {
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, QString("cfgvault: another run is in progress\n"));
    }
    EXPECT_EQ(m_device.requestCount(), 0);
    EXPECT_TRUE(logLines().isEmpty());

    // Let go while a command waits: it runs.
    QProcess waiting;
    // Started without waiting for its end, because the lock has to be let go while the command is
    // running. The wait of 60 seconds is far longer than the 1.5 seconds it is watched below, so
    // it cannot have given up by then.
    start(waiting, {"backup", "--wait", "60"});
    EXPECT_FALSE(waiting.waitForFinished(1500)); // still waiting for the lock
    EXPECT_EQ(m_device.requestCount(), 0);
    lock.release();
    const Result result = finish(waiting);
    EXPECT_EQ(result.exitCode, 0);
    // Two requests, for fw1 and fw3, show that the command did the whole run once it had the lock.
    EXPECT_EQ(m_device.requestCount(), 2);
}

TEST_F(CommandLineTest, HostAddReadsThePasswordFromStandardInputAndTheBackupUsesIt) {
    // The password holds what could go wrong on its way: letters outside ASCII, a blank and a
    // colon. In Basic authentication the first colon ends the user name, so a later one belongs to
    // the password. The line end sent after it must not become part of it.
    const QString password = QString::fromUtf8("pä ss:wörd");
    const Result add = run({"host", "add", "fw5", "--host", m_device.hostPort(), "--user", "root",
                            "--reboot", "--password-stdin"},
                           password.toUtf8() + "\n");
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(add.out + add.err, QString());
    {
        SettingsStore hosts(HostsKeyPath);
        const auto read = [&](const char* ident) { return hosts.readString("fw5", ident, "-"); };
        // With 0 the transform turns the stored form back into the clear password; with 1, as in
        // the export test, it makes the stored form. An entry that is missing would read as "-",
        // which matches none of the expected values.
        EXPECT_EQ(credentialTransform(read("Pass"), 0), password);
        EXPECT_EQ(QStringList({read("Status"), read("Https"), read("Reboot")}),
                  QStringList({"ON", "0", "1"}));
    }

    const Result backup = run({"backup", "fw5"});
    EXPECT_EQ(backup.exitCode, 0);
    ASSERT_EQ(m_device.requestCount(), 1);
    // The device must receive the base64 form of the UTF-8 bytes of "root:" and the password,
    // which proves the whole way from standard input through the store to the request.
    EXPECT_EQ(m_device.requests()[0].header("Authorization"),
              "Basic " + ("root:" + password).toUtf8().toBase64());

    // An edit keeps the password unless a new one comes.
    EXPECT_EQ(run({"host", "edit", "fw5", "--status", "OFF", "--https"}).exitCode, 0);
    // Opened after the edit has ended, to read what that process stored. The edit named --status
    // and --https alone, so the password must still be the one given to "host add".
    SettingsStore hosts(HostsKeyPath);
    EXPECT_EQ(credentialTransform(hosts.readString("fw5", "Pass", ""), 0), password);
    EXPECT_EQ(hosts.readString("fw5", "Status", ""), QString("OFF"));
    EXPECT_EQ(hosts.readString("fw5", "Https", ""), QString("1"));
}

// A host added without switches begins as the host editor's Add begins it.
TEST_F(CommandLineTest, HostAddBeginsAHostAsTheEditorDoes) {
    const Result add =
        run({"host", "add", "fw6", "--host", "h", "--user", "u", "--password-stdin"}, "pw\n");
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    SettingsStore hosts(HostsKeyPath);
    const auto read = [&](const char* ident) { return hosts.readString("fw6", ident, "-"); };
    // No switch was given, so these are the stored defaults. The fallback "-" tells a value that
    // was not stored from one that was stored as "0".
    EXPECT_EQ(QStringList({read("Status"), read("Https"), read("Reboot")}),
              QStringList({"ON", "0", "1"}));
}

TEST_F(CommandLineTest, HostsListsTheSwitchesButNeverACredential) {
    const Result json = run({"hosts", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonArray hosts = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(hosts.size(), 3);
    // The whole object is compared, not single members, so a field added to the output fails here
    // too, a credential among them. Hosts come in name order, which puts fw2 at index 1.
    EXPECT_EQ(hosts[1].toObject(), (QJsonObject{{"alias", "fw2"},
                                                {"host", m_device.hostPort()},
                                                {"status", "OFF"},
                                                {"https", false},
                                                {"reboot", true},
                                                {"pinned", false},
                                                {"kind", "m0n0wall"}}));

    const Result table = run({"hosts"});
    EXPECT_EQ(table.exitCode, 0);
    ASSERT_EQ(table.lines().size(), 4);
    EXPECT_EQ(table.lines()[0].split(' ', Qt::SkipEmptyParts),
              QStringList({"Alias", "Host", "Status", "Https", "Reboot", "Pinned", "Kind"}));
    EXPECT_EQ(table.lines()[2].split(' ', Qt::SkipEmptyParts),
              QStringList({"fw2", m_device.hostPort(), "OFF", "0", "1", "-", "m0n0wall"}));
    for (const QString& text : {json.out, table.out}) {
        EXPECT_FALSE(text.contains("admin"));
        EXPECT_FALSE(text.contains("s3cret-pw"));
    }

    // The name is given in another case on purpose: removing a host finds it as the store does,
    // without regard to case.
    EXPECT_EQ(run({"host", "remove", "FW2"}).exitCode, 0);
    EXPECT_EQ(SettingsStore(HostsKeyPath).sectionNames(), QStringList({"fw1", "fw3"}));
}

TEST_F(CommandLineTest, TheKindIsSetInAnyCaseListedAndCarriedByExportAndImport) {
    // Opens the store on each call, so it sees what the command before it wrote. "<absent>" tells
    // a host without a stored kind from one with any real kind.
    const auto kindOf = [](const char* alias) {
        return SettingsStore(HostsKeyPath).readString(alias, "Kind", "<absent>");
    };
    EXPECT_EQ(run({"host", "add", "pf1", "--host", "h", "--user", "u", "--kind", "PFSENSE",
                   "--password-stdin"},
                  "p\n")
                  .exitCode,
              0);
    // Whatever case the option is given in, one spelling is stored: "PFSENSE" becomes "pfSense",
    // and "opnsense" below becomes "OPNsense".
    EXPECT_EQ(kindOf("pf1"), "pfSense");
    EXPECT_EQ(run({"host", "edit", "fw1", "--kind", "opnsense"}).exitCode, 0);
    EXPECT_EQ(kindOf("fw1"), "OPNsense");
    EXPECT_EQ(kindOf("fw3"), "<absent>"); // m0n0wall, as before kinds were kept

    const Result table = run({"hosts"});
    QStringList kinds;
    // Leaves out the heading and takes the last column, which is the kind. The order is fw1, fw2,
    // fw3, pf1; fw2 and fw3 have no stored kind and are listed as m0n0wall.
    for (const QString& line : table.lines().mid(1))
        kinds << line.split(' ', Qt::SkipEmptyParts).last();
    EXPECT_EQ(kinds, QStringList({"OPNsense", "m0n0wall", "m0n0wall", "pfSense"}));

    const QString file = m_home.path() + "/kinds.cvx";
    ASSERT_EQ(run({"export", file}).exitCode, 0);
    ASSERT_EQ(run({"host", "remove", "pf1"}).exitCode, 0);
    // Between export and import one host is removed and the other gets a different kind, so the
    // import has to create one entry and overwrite the other to pass.
    ASSERT_EQ(run({"host", "edit", "fw1", "--kind", "m0n0wall"}).exitCode, 0);
    ASSERT_EQ(run({"import", file}).exitCode, 0);
    EXPECT_EQ(kindOf("pf1"), "pfSense");
    EXPECT_EQ(kindOf("fw1"), "OPNsense");
}

// The file without credentials is the file with them less every host's User and
// Pass line: nothing else goes missing, and no form of a password stays.
TEST_F(CommandLineTest, ExportWithoutCredentialsLeavesOutOnlyUserAndPassword) {
    // Exports with the given options and returns the file's lines. The text is UTF-16 after two
    // leading bytes, which are skipped: a file of 10 bytes gives (10 - 2) / 2 = 4 code units. Both
    // calls write to the same path, so each reads its file before the next export replaces it.
    const auto exportedLines = [&](const QStringList& options) {
        const QString file = m_home.path() + "/set-up.cvx";
        EXPECT_EQ(run(QStringList{"export"} + options + QStringList{file}).exitCode, 0);
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        const QByteArray bytes = read.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2)
            .split("\r\n");
    };
    const QStringList with = exportedLines({});
    const QStringList without = exportedLines({"--without-credentials"});
    // The closing quote and the "=" belong to the prefix, so a value whose name just begins with
    // User or Pass would not be taken for a credential.
    const auto isCredential = [](const QString& line) {
        return line.startsWith("\"User\"=") || line.startsWith("\"Pass\"=");
    };
    QStringList expected = with;
    expected.removeIf(isCredential);
    EXPECT_LT(expected.size(), with.size()); // the store has credentials to leave out
    EXPECT_EQ(without, expected);
    // The password in its stored form, which is how it would appear in an export. Finding it in
    // the full file first proves that the search text is right; without that, its absence from the
    // other file would prove little.
    const QString password = credentialTransform(QStringLiteral("s3cret-pw"), 1);
    EXPECT_TRUE(with.join('\n').contains(password));
    EXPECT_FALSE(without.join('\n').contains(password));
}

TEST_F(CommandLineTest, ExportThenImportGivesTheSameStore) {
    setSys("DMonday", "1");
    setSys("DTries", "3");
    const QString file = m_home.path() + "/setup.cvx";
    EXPECT_EQ(run({"export", file}).exitCode, 0);
    // Taken after the export and before any change, so it is the state the file describes.
    const QList<StoreKey> exported = storedTree();

    ASSERT_EQ(run({"host", "remove", "fw1"}).exitCode, 0);
    ASSERT_EQ(run({"host", "add", "fw7", "--host", "h", "--user", "u", "--password-stdin"}, "p\n")
                  .exitCode,
              0);
    // With this the store differs from the file in three ways: fw1 is missing, fw7 is extra and
    // DTries has another value. Equality after the import means that it replaces the set-up: a
    // mere merge would leave fw7 behind.
    setSys("DTries", "9");
    EXPECT_EQ(run({"import", file}).exitCode, 0);
    EXPECT_EQ(storedTree(), exported);

    // A file that cannot be applied changes nothing.
    QFile broken(m_home.path() + "/broken.cvx");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The header and the form are valid; what makes the file inapplicable is that its key lies
    // outside this program's branch.
    broken.write(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n");
    broken.close();
    const Result refused = run({"import", broken.fileName()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("broken.cvx")) << refused.err.toStdString();
    EXPECT_EQ(storedTree(), exported);

    // So does a file that the store cannot take in the middle of the import.
    QFile unstorable(m_home.path() + "/unstorable.cvx");
    ASSERT_TRUE(unstorable.open(QIODevice::WriteOnly));
    unstorable.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\ok]\r\n"
                     "\"Host\"=\"a\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\boom]"
                     "\r\n\"Host\"=\"b\"\r\n");
    unstorable.close();
    // From here on storing the key "boom" fails. The file has "ok" before it, so the import is
    // already under way when the error comes; an unchanged tree afterwards shows that the first
    // host was taken back with the second.
    failStoringKey(StoreDatabase().fileName(), "boom");
    const Result failed = run({"import", unstorable.fileName()});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.err.contains("full")) << failed.err.toStdString();
    EXPECT_EQ(storedTree(), exported);
}

TEST_F(CommandLineTest, LogShowsTheNewestEntriesFirst) {
    // A log file that does not exist yet gives empty output.
    EXPECT_EQ(run({"log"}).out, QString()); // no log yet
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    const Result result = run({"log", "-n", "2"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.lines().size(), 2);
    // The file holds fw1, fw3 and the separator in that order, so the newest two are the separator
    // and then fw3. The fields come out parted by tabs where the file has "|", and the separator
    // keeps its three runs of dashes.
    EXPECT_EQ(result.lines()[0],
              QString(18, '-') + "\t" + QString(15, '-') + "\t" + QString(134, '-'));
    const QStringList entry = result.lines()[1].split('\t');
    ASSERT_EQ(entry.size(), 3);
    EXPECT_EQ(entry[2],
              "[Inf] Download config from: " + m_device.hostPort() + " (fw3)  -  success.");
    EXPECT_EQ(entry[0], getField(logLines()[1], '|', 1));
    EXPECT_EQ(run({"log"}).lines().size(), 3);
}

// Text from a device or a file can hold escape sequences; on a terminal they show
// as text, to a pipe they go as they are.
TEST_F(CommandLineTest, OutputOnATerminalShowsControlCharacters) {
    // As a store of an earlier version may hold it.
    storeHost({.alias = "fw4", .host = "10.0.0.4\x1b]0;owned\x07", .pass = "s3cret-pw"});
    {
        // Written straight to the file, in place of a run, so the entry holds escape sequences
        // exactly as given.
        QFile log(logFilePath(m_store));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("16.12.2026|02:00:00|[Inf] forged\x1b[8m hidden\x1b[m\r\n");
    }

    const QByteArray hosts = runOnTerminal(CFGVAULT_EXE, {"hosts"}, m_home.path(), 0);
    // Control characters show in caret notation, the byte plus 64 after a "^": 0x1b (27) becomes
    // "^[" (91) and 0x07 becomes "^G" (71). No raw escape byte may be left, or the terminal would
    // act on it.
    EXPECT_TRUE(hosts.contains("10.0.0.4^[]0;owned^G")) << hosts.toStdString();
    EXPECT_FALSE(hosts.contains('\x1b'));
    const QByteArray log = runOnTerminal(CFGVAULT_EXE, {"log"}, m_home.path(), 0);
    EXPECT_TRUE(log.contains("[Inf] forged^[[8m hidden^[[m")) << log.toStdString();
    EXPECT_FALSE(log.contains('\x1b'));

    // The same two commands through a pipe: the bytes must come out unchanged, because a program
    // that reads them needs the stored text and not its display form.
    EXPECT_TRUE(run({"hosts"}).out.contains("10.0.0.4\x1b]0;owned\x07"));
    EXPECT_TRUE(run({"log"}).out.contains("forged\x1b[8m hidden\x1b[m"));

    // An error message that quotes the file it refuses.
    QFile evil(m_home.path() + "/evil.cvx");
    ASSERT_TRUE(evil.open(QIODevice::WriteOnly));
    evil.write("REGEDIT4\r\n\x1b[2Jjunk\r\n");
    evil.close();
    const QByteArray refused =
        runOnTerminal(CFGVAULT_EXE, {"import", "evil.cvx"}, m_home.path(), 2);
    EXPECT_TRUE(refused.contains("line 2: unexpected text \"^[[2Jjunk\"")) << refused.toStdString();
    EXPECT_FALSE(refused.contains('\x1b'));
}

// Ctrl+C at the password prompt ends the command, and the terminal has its echo
// back: the shell after it shows what is typed.
TEST_F(CommandLineTest, InterruptingThePasswordPromptGivesTheTerminalItsEchoBack) {
    // Needs a terminal of its own: off a terminal and without --password-stdin, "host add" refuses
    // at once and no prompt appears.
    TerminalProcess process(CFGVAULT_EXE, {"host", "add", "fw9", "--host", "h", "--user", "u"},
                            m_home.path());
    ASSERT_TRUE(process.waitFor("Password for fw9: ")) << process.shown().toStdString();
    // The prompt shows before the echo goes off; a minute only guards against a hang.
    for (int wait = 0; wait < 6000 && (process.settings().c_lflag & ECHO) != 0; ++wait)
        QThread::msleep(10);
    ASSERT_EQ(process.settings().c_lflag & ECHO, tcflag_t(0));
    // "\x03" is what Ctrl+C sends; the terminal turns it into SIGINT for the process. It comes in
    // the middle of the password, with the echo off.
    process.type("sec\x03");

    const int status = process.finish();
    // The command must die of the signal and not exit with a code, so the shell that started it
    // can tell that it was interrupted. By then the echo must be on again, since the settings
    // belong to the terminal and outlive the process.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(process.settings().c_lflag & ECHO, tcflag_t(0));
    EXPECT_FALSE(process.shown().contains("sec"));
    EXPECT_FALSE(hostAliases().contains("fw9"));
}

TEST_F(CommandLineTest, EveryCommandHasItsHelp) {
    const Result program = run({"--help"});
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_TRUE(program.out.startsWith("Usage: cfgvault [options] [COMMAND ...]\n"));
    // A command of two words is listed as one entry but passed as two arguments, which is what the
    // split below is for. The blanks on both sides of the name in the search make sure that the
    // entry is the whole name and not the start of a longer one.
    for (const QString command : {"backup", "reboot", "hosts", "host add", "host edit",
                                  "host remove", "host trust", "export", "import", "log"}) {
        SCOPED_TRACE(command.toStdString());
        EXPECT_TRUE(program.out.contains("\n  " + command + "  "));
        const Result help = run(command.split(' ') + QStringList{"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("Usage: cfgvault " + command + " [options]"));
    }
    const Result version = run({"--version"});
    EXPECT_EQ(version.out, QString("cfgvault " CFGVAULT_VERSION "\n"));
}

} // namespace

TEST_F(CommandLineTest, SeveralHostsAtOnceKeepTheHostOrderAndASignalCancels) {
    DeviceServer slow;
    DeviceReply late = DeviceReply::ok();
    // Keeps fw1 busy for 400 ms while fw3's device answers without delay. With two jobs fw3 is
    // done first, so output in order of completion would print the lines the wrong way round.
    late.delay = std::chrono::milliseconds(400);
    slow.setDefaultReply(late);
    // Stores fw1 again under the same alias, which points the existing host at the slow server;
    // the number of hosts stays the same.
    storeHost({.alias = "fw1", .host = slow.hostPort(), .pass = "s3cret-pw"});
    const Result atOnce = run({"backup", "--jobs", "2"});
    EXPECT_EQ(atOnce.exitCode, 0) << atOnce.err.toStdString();
    ASSERT_EQ(atOnce.lines().size(), 2);
    EXPECT_TRUE(atOnce.lines()[0].startsWith("fw1\t")); // finished last, printed first
    EXPECT_TRUE(atOnce.lines()[1].startsWith("fw3\t"));
    EXPECT_EQ(run({"backup", "--jobs", "33"}).err,
              QString("cfgvault: --jobs takes a number from 1 to 32, not '33'\n"));

    // SIGTERM (a systemd stop) in the middle of a stalled attempt.
    QFile::remove(logFilePath(m_store));
    // The log and fw1's folder from the run above are removed, so what is found below can come
    // from the cancelled run alone.
    QDir(m_store + "/fw1").removeRecursively();
    DeviceServer stalling;
    stalling.setDefaultReply(DeviceReply::stall());
    storeHost({.alias = "fw1", .host = stalling.hostPort(), .pass = "s3cret-pw"});
    QProcess command;
    start(command, {"backup"});
    // Waits up to 500 * 20 ms = 10 s for the request to arrive. A signal sent earlier could hit
    // the command before its attempt had begun, and the test would then check something else.
    for (int i = 0; i < 500 && stalling.requestCount() == 0; ++i)
        QThread::msleep(20);
    ASSERT_EQ(stalling.requestCount(), 1);
    ::kill(pid_t(command.processId()), SIGTERM);
    const Result stopped = finish(command);
    // 128 + 15, the status a shell reports for a process ended by SIGTERM.
    EXPECT_EQ(stopped.exitCode, 143);
    EXPECT_FALSE(QDir(m_store + "/fw1").exists());
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 2);
    // fw1 was under way but not finished, so it does not count as done. The total is 2 because fw2
    // is OFF and does not belong to the run.
    EXPECT_EQ(getField(log[0], '|', 3), "[Inf] Run cancelled: 0 of 2 hosts done");
    EXPECT_EQ(log[1], logSeparatorLine());
    // The lock went with it: the next run goes.
    storeHost({.alias = "fw1", .host = m_device.hostPort(), .pass = "s3cret-pw"});
    EXPECT_EQ(run({"backup"}).exitCode, 0);
}

// Three runs against the same two hosts: with no earlier version, with an unchanged one and with a
// changed one.
TEST_F(CommandLineTest, BackupWithDiffPrintsWhatChanged) {
    m_device.setDefaultReply(
        DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>\n<a>1</a>\n</m0n0wall>\n"));
    const Result first = run({"backup", "--diff"});
    EXPECT_EQ(first.exitCode, 0);
    // First versions: every line is new.
    EXPECT_TRUE(first.out.contains("+<a>1</a>\n")) << first.out.toStdString();
    const Result unchanged = run({"backup", "--diff"});
    EXPECT_EQ(unchanged.lines().size(), 2) << "the result lines only";

    m_device.setDefaultReply(
        DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>\n<a>2</a>\n</m0n0wall>\n"));
    const Result changed = run({"backup", "--diff"});
    EXPECT_EQ(changed.exitCode, 0);
    const QStringList lines = changed.lines();
    EXPECT_TRUE(lines[0].startsWith("fw1\t") && lines[1].startsWith("fw3\t"));
    // One such pair for each of fw1 and fw3. The result lines come before the first diff, which is
    // why the lines at 0 and 1 can be checked above.
    EXPECT_EQ(changed.out.count("-<a>1</a>\n+<a>2</a>\n"), 2) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("fw1/config.xml"));
    EXPECT_TRUE(changed.out.contains("fw3/config.xml"));
}

// The hooks set by "set" run from the command's run, and a hook's own cfgvault
// finds the same store: the change hook gets each new version's diff.
TEST_F(CommandLineTest, HooksSetByTheCommandRunAfterItsBackup) {
    const QString out = m_home.path() + "/hook";
    QDir().mkpath(out);
    // An absolute path, so the hook's command does not depend on the folder the hook is run in.
    const QString program = QFileInfo(CFGVAULT_EXE).absoluteFilePath();
    // Both paths stand in single quotes for the hook's shell, while the variable stays in double
    // quotes so that this shell puts the alias in. The quoted pieces join into one file name, and
    // the "." ends the variable's name, so fw1 writes to "fw1.diff".
    ASSERT_EQ(
        run({"set", "hooks.change",
             "'" + program + "' diff \"$CFGVAULT_ALIAS\" > '" + out + "/'\"$CFGVAULT_ALIAS.diff\""})
            .exitCode,
        0);
    // Writes its counts first and then ends with status 4, so one hook shows both that it was
    // given the right numbers and what becomes of a failing hook.
    ASSERT_EQ(run({"set", "hooks.run",
                   "echo \"$CFGVAULT_HOSTS $CFGVAULT_FAILED\" > '" + out + "/run'; exit 4"})
                  .exitCode,
              0);
    m_device.setDefaultReply(
        DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>\n<a>1</a>\n</m0n0wall>\n"));

    const Result backup = run({"backup"});

    EXPECT_EQ(backup.exitCode, 0) << "a hook's status is the log's, not the run's";
    for (const QString alias : {"fw1", "fw3"}) {
        QFile diff(out + "/" + alias + ".diff");
        ASSERT_TRUE(diff.open(QIODevice::ReadOnly)) << alias.toStdString();
        EXPECT_TRUE(diff.readAll().contains("+<a>1</a>\n")) << alias.toStdString();
    }
    QFile counts(out + "/run");
    ASSERT_TRUE(counts.open(QIODevice::ReadOnly));
    // Two hosts in the run and none failed.
    EXPECT_EQ(counts.readAll(), "2 0\n");
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 5);
    // The run hook's entry comes last before the separator, so it is found by counting from the
    // end, however many entries come before it.
    EXPECT_EQ(getField(log[log.size() - 2], '|', 3), "[Err] Hook run: exit status 4");
    EXPECT_EQ(log.last(), logSeparatorLine());
}

// A lock that a killed run left in the history is removed under the run lock and
// said on standard error; a history that keeps nothing shows there and in exit
// status 3, whatever the logging.
TEST_F(CommandLineTest, TheHistorysTroublesShowOnStandardErrorAndInTheExitStatus) {
    // This first run creates the history, and with it the folder in which the lock file is put
    // below; opening a file would not create that folder.
    ASSERT_EQ(run({"backup", "fw1"}).exitCode, 0);
    const QString history = HistoryRepository::folderIn(m_store);
    const QString lock = history + "/refs/heads/main.lock";
    QFile left(lock);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    // Another answer than before, so the second run has a new version to keep and has to get past
    // the lock.
    m_device.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>2</m0n0wall>\n"));
    const Result unlocked = run({"backup", "fw1"});
    EXPECT_EQ(unlocked.exitCode, 0);
    EXPECT_EQ(unlocked.err, "cfgvault: history: removed the lock '" + lock +
                                "' that a run cut short left behind\n");
    EXPECT_FALSE(QFile::exists(lock));

    // With logging off the message must still reach standard error, and the exit code must still
    // tell.
    setSys("Logging", "0");
    const QString elsewhere = m_home.path() + "/elsewhere";
    // The history is moved and a link to it put in its place. Its content is still whole and
    // reachable, so the refusal below is about the link itself.
    ASSERT_TRUE(QDir().rename(history, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, history));
    m_device.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>3</m0n0wall>\n"));
    const Result failed = run({"backup", "fw1"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_TRUE(failed.err.startsWith("cfgvault: history: Cannot open the history '" + history +
                                      "': it is a symbolic link"))
        << failed.err.toStdString();
    ASSERT_EQ(failed.lines().size(), 1);
    // The backup file was written, so the host's own line says "ok"; the exit code 3 speaks of the
    // history alone.
    EXPECT_TRUE(failed.lines()[0].startsWith("fw1\t" + m_device.hostPort() + "\tok\t"));

    const Result help = run({"backup", "--help"});
    // The help may break this sentence over several lines. Turning each run of white space into
    // one blank makes the search independent of the width.
    EXPECT_TRUE(help.out.simplified().contains("3 when the history could not keep the run's "
                                               "versions"))
        << help.out.toStdString();
}

namespace {

// Every line of `text`, in order, with what it begins with taken off when it
// begins with `prefix`; nothing when one line lacks it.
std::optional<QStringList> linesAfter(const QString& prefix, const QString& text) {
    // With the prefix "<6>", the text "<6>a\n<6>b\n" gives "a" and "b", while "<6>a\nb\n" gives
    // nothing. Empty lines are dropped before the check, and an empty text gives an empty list,
    // which is not the same as nothing.
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (!line.startsWith(prefix))
            return std::nullopt;
        line.remove(0, prefix.size());
    }
    return lines;
}

// The number in angle brackets is the syslog level that the journal takes from the start of a
// line: 3 for an error, 4 for a warning, 6 for information. The prefix goes to the stream that
// JOURNAL_STREAM names, so each part checks that the other stream has none.
TEST_F(CommandLineTest, UnderTheJournalEachLineBeginsWithItsPriority) {
    RefusingPort dead;
    storeHost({.alias = "fw0", .host = dead.hostPort(), .reboot = "0", .pass = "s3cret-pw"});

    // The journal reads standard output: the failed host is an error, the rest
    // information; standard error is left as it is.
    const Result output = runUnder(Journal::Output, {"backup"});
    EXPECT_EQ(output.exitCode, 1);
    ASSERT_EQ(output.lines().size(), 3) << output.out.toStdString();
    EXPECT_TRUE(output.lines()[0].startsWith("<3>fw0\t" + dead.hostPort() + "\tfailed\t"));
    EXPECT_TRUE(output.lines()[1].startsWith("<6>fw1\t" + m_device.hostPort() + "\tok\t"));
    EXPECT_TRUE(output.lines()[2].startsWith("<6>fw3\t" + m_device.hostPort() + "\tok\t"));
    EXPECT_EQ(output.err, QString());
    // A table: every line of it.
    const Result table = runUnder(Journal::Output, {"hosts"});
    // Compared with the same table through a pipe: less the prefix, the two must be equal line by
    // line. A single line without the prefix gives nothing and fails the comparison.
    EXPECT_EQ(linesAfter("<6>", table.out), run({"hosts"}).lines());

    // The journal reads standard error: a set-up error and a warning there.
    const Result refused = runUnder(Journal::Error, {"backup", "nohost"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, QString("<3>cfgvault: no host is named 'nohost'\n"));
    // The backup at the start of this test has already created the history, so the folder for the
    // lock file exists.
    const QString lock = HistoryRepository::folderIn(m_store) + "/refs/heads/main.lock";
    QFile left(lock);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    m_device.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>2</m0n0wall>\n"));
    const Result unlocked = runUnder(Journal::Error, {"backup", "fw1"});
    EXPECT_EQ(unlocked.exitCode, 0);
    EXPECT_EQ(unlocked.err, "<4>cfgvault: history: removed the lock '" + lock +
                                "' that a run cut short left behind\n");
    EXPECT_TRUE(unlocked.out.startsWith("fw1\t")) << unlocked.out.toStdString();
}

TEST_F(CommandLineTest, OutputTheJournalDoesNotReadHasNoPriorities) {
    RefusingPort dead;
    storeHost({.alias = "fw0", .host = dead.hostPort(), .reboot = "0", .pass = "s3cret-pw"});
    // Three ways in which the variable does not name the command's output: it is missing, it names
    // another file, or it has one part too many. Each must give plain lines on both streams, so
    // standard output is checked with a failing run and standard error with a refused one.
    for (const Journal journal : {Journal::Unset, Journal::OtherFile, Journal::Malformed}) {
        // Shows the number of the enumerator in a failure: 0 is Unset, 3 OtherFile and 4
        // Malformed.
        SCOPED_TRACE(int(journal));
        const Result failed = runUnder(journal, {"backup"});
        EXPECT_EQ(failed.exitCode, 1);
        ASSERT_EQ(failed.lines().size(), 3);
        EXPECT_TRUE(failed.lines()[0].startsWith("fw0\t")) << failed.out.toStdString();
        EXPECT_TRUE(failed.lines()[1].startsWith("fw1\t"));
        EXPECT_EQ(runUnder(journal, {"backup", "nohost"}).err,
                  QString("cfgvault: no host is named 'nohost'\n"));
    }
}

} // namespace
