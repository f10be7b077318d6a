// "settings" and "set": every setting by its name outside the window, run as the
// built program in real processes, each test with its own home.
#include "platform/Autostart.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Result = CommandResult;

using Stored = QList<std::pair<QString, QString>>;

// Every setting, in the order "settings" lists them.
const QStringList AllSettings = {"store-folder",     "logging",         "start-with-session",
                                 "start-minimized",  "backup.schedule", "reboot.schedule",
                                 "backup.days",      "reboot.days",     "backup.time",
                                 "reboot.time",      "backup.retries",  "reboot.retries",
                                 "hosts-at-once",    "history",         "history.remote",
                                 "history.ssh-key",  "history.user",    "keep-days",
                                 "attempt-deadline", "proxy",           "hooks.failure",
                                 "hooks.change",     "hooks.run",       "notify.changes",
                                 "date-format",      "time-format",     "secrets"};

QList<StoreKey> storedTree() {
    return StoreDatabase().readTree(RootKeyPath);
}

// Makes every later write of the value `valueName` fail inside its transaction,
// as a full disk would.
void failStoringValue(const QString& valueName) {
    failStoring(StoreDatabase().fileName(), StoredItem::Value, valueName);
}

class SettingsCommandTest : public ::testing::Test {
protected:
    SettingsCommandTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        // A store past its first start: the folder and the patterns stored.
        setSys("Path", m_store);
        setSys("DateFormat", "MM/dd/yy");
        setSys("TimeFormat", "HH:mm:ss");
    }

    Result run(const QStringList& arguments) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    QJsonObject listed() const {
        const Result result = run({"settings", "--json"});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return QJsonDocument::fromJson(result.out.toUtf8()).object();
    }

    TempHome m_home;
    QString m_store;
};

TEST_F(SettingsCommandTest, ListsEverySettingInOrderWithItsValue) {
    const Result table = run({"settings"});
    EXPECT_EQ(table.exitCode, 0);
    QStringList names;
    for (const QString& line : table.out.split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', 0, 0);
    EXPECT_EQ(names, AllSettings);
    EXPECT_TRUE(table.out.contains(QRegularExpression("\nbackup.retries +2\n")));
    // Missing values read as the window reads them.
    EXPECT_EQ(listed(), (QJsonObject{{"store-folder", m_store},
                                     {"logging", "off"},
                                     {"start-with-session", "off"},
                                     {"start-minimized", "off"},
                                     {"backup.schedule", "off"},
                                     {"reboot.schedule", "off"},
                                     {"backup.days", "every-day"},
                                     {"reboot.days", "every-day"},
                                     {"backup.time", "00:00"},
                                     {"reboot.time", "00:00"},
                                     {"backup.retries", "2"},
                                     {"reboot.retries", "2"},
                                     {"hosts-at-once", "1"},
                                     {"history", "on"},
                                     {"history.remote", ""},
                                     {"history.ssh-key", ""},
                                     {"history.user", ""},
                                     {"keep-days", "0"},
                                     {"attempt-deadline", "300"},
                                     {"proxy", "system"},
                                     {"hooks.failure", ""},
                                     {"hooks.change", ""},
                                     {"hooks.run", ""},
                                     {"notify.changes", "off"},
                                     {"date-format", "MM/dd/yy"},
                                     {"time-format", "HH:mm:ss"},
                                     {"secrets", "store (obfuscated only)"}}));
}

TEST_F(SettingsCommandTest, TheHelpNamesEverySettingAndWhatItTakes) {
    const Result program = run({"--help"});
    EXPECT_TRUE(program.out.contains("\n  settings  ")) << program.out.toStdString();
    EXPECT_TRUE(program.out.contains("\n  set  "));
    const Result settings = run({"settings", "--help"});
    EXPECT_TRUE(settings.out.startsWith("Usage: cfgvault settings [options]\n"));
    const Result set = run({"set", "--help"});
    EXPECT_TRUE(set.out.startsWith("Usage: cfgvault set [options] NAME VALUE\n"));
    const QString setHelp = set.out.simplified();
    for (const QString& name : AllSettings) {
        EXPECT_TRUE(setHelp.contains(
            QRegularExpression("\\b" + QRegularExpression::escape(name) + "[,:] ")))
            << name.toStdString();
    }
    EXPECT_TRUE(setHelp.contains("backup.time, reboot.time: HH:MM, hours 00 to 23 and minutes "
                                 "00 to 59."));
    EXPECT_TRUE(setHelp.contains("date-format: a Qt date pattern with a day, month or year and "
                                 "without \"|\", yyyy-MM-dd for instance."));
}

TEST_F(SettingsCommandTest, EverySettingRoundTripsAndStoresWhatTheWindowWrites) {
    const QString other = m_home.path() + "/other";
    QDir().mkpath(other);
    struct Case {
        QString name;
        QString value;
        QString shown;
        Stored stored;
    };
    const QList<Case> cases = {
        {"store-folder", "other/../other/", other, {{"Path", other}}}, // from the current folder
        {"logging", "on", "on", {{"Logging", "1"}}},
        {"logging", "off", "off", {{"Logging", "0"}}},
        {"start-minimized", "on", "on", {{"Minimized", "1"}}},
        {"backup.schedule", "on", "on", {{"DScheduling", "1"}}},
        {"reboot.schedule", "on", "on", {{"RScheduling", "1"}}},
        {"backup.days",
         "sun,mon,wed",
         "mon,wed,sun",
         {{"DSchedMenu", "Only selected days"},
          {"DMonday", "1"},
          {"DTuesday", "0"},
          {"DWednesday", "1"},
          {"DThursday", "0"},
          {"DFriday", "0"},
          {"DSaturday", "0"},
          {"DSunday", "1"}}},
        // Every day leaves the weekday boxes as they are.
        {"backup.days", "every-day", "every-day", {{"DSchedMenu", "Every day"}, {"DMonday", "1"}}},
        {"reboot.days", "fri", "fri", {{"RSchedMenu", "Only selected days"}, {"RFriday", "1"}}},
        {"backup.time", "07:05", "07:05", {{"DHours", "07"}, {"DMinutes", "05"}}},
        {"reboot.time", "23:59", "23:59", {{"RHours", "23"}, {"RMinutes", "59"}}},
        {"backup.retries", "15", "15", {{"DTries", "15"}}},
        {"reboot.retries", "02", "2", {{"RTries", "2"}}},
        {"hosts-at-once", "32", "32", {{"Parallel", "32"}}},
        {"history", "off", "off", {{"History", "0"}}},
        {"history.remote",
         "ssh://git@127.0.0.1:2222/srv/fw.git",
         "ssh://git@127.0.0.1:2222/srv/fw.git",
         {{"HistoryRemote", "ssh://git@127.0.0.1:2222/srv/fw.git"}}},
        // A password in the URL becomes the remote's token, kept where
        // secrets are (here the store, transformed), and its user the
        // remote's user: neither stays in the URL.
        {"history.remote",
         "https://ops:t0k%40en@git.example/fw.git",
         "https://git.example/fw.git",
         {{"HistoryRemote", "https://git.example/fw.git"},
          {"HistoryRemoteUser", "ops"},
          {"HistoryToken", credentialTransform("t0k@en", 1)}}},
        {"history.remote", "", "", {{"HistoryRemote", ""}}},
        {"history.ssh-key",
         "/srv/keys/fw_ed25519",
         "/srv/keys/fw_ed25519",
         {{"HistorySshKey", "/srv/keys/fw_ed25519"}}},
        {"history.user", "ops", "ops", {{"HistoryRemoteUser", "ops"}}},
        {"keep-days", "30", "30", {{"KeepDays", "30"}}},
        {"attempt-deadline", "600", "600", {{"AttemptDeadline", "600"}}},
        {"proxy", "none", "none", {{"Proxy", "none"}}},
        {"proxy",
         "socks5h://127.0.0.1:1080",
         "socks5h://127.0.0.1:1080",
         {{"Proxy", "socks5h://127.0.0.1:1080"}}},
        // The password is kept for the runs apart from the URL, where secrets
        // are kept (here the store, transformed), and never shown.
        {"proxy",
         "http://ops:pa%40ss@proxy.example:3128",
         "http://ops@proxy.example:3128",
         {{"Proxy", "http://ops@proxy.example:3128"},
          {"ProxyPass", credentialTransform("pa%40ss", 1)}}},
        {"proxy",
         "https://[::1]:8443/",
         "https://[::1]:8443/",
         {{"Proxy", "https://[::1]:8443/"}, {"ProxyPass", "<missing>"}}},
        {"proxy", "system", "system", {{"Proxy", "system"}}},
        {"hooks.change",
         "cfgvault diff \"$CFGVAULT_ALIAS\" | mail -s 'fw changed' admin@example.org",
         "cfgvault diff \"$CFGVAULT_ALIAS\" | mail -s 'fw changed' admin@example.org",
         {{"HookChange",
           "cfgvault diff \"$CFGVAULT_ALIAS\" | mail -s 'fw changed' admin@example.org"}}},
        {"hooks.change", "", "", {{"HookChange", ""}}},
        {"date-format", "yyyy-MM-dd", "yyyy-MM-dd", {{"DateFormat", "yyyy-MM-dd"}}},
        {"date-format", "d MMM yyyy", "d MMM yyyy", {{"DateFormat", "d MMM yyyy"}}},
        {"date-format", "dd/MM/yyyy", "dd/MM/yyyy", {{"DateFormat", "dd/MM/yyyy"}}},
        {"time-format", "h:mm:ss AP t", "h:mm:ss AP t", {{"TimeFormat", "h:mm:ss AP t"}}},
        {"time-format", "HH:mm", "HH:mm", {{"TimeFormat", "HH:mm"}}},
        // No keyring answers here: the store keeps the secrets, as it did.
        {"secrets", "store", "store (obfuscated only)", {{"Secrets", "store"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " " + c.value).toStdString());
        const Result set = run({"set", c.name, c.value});
        EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
        EXPECT_EQ(set.out + set.err, QString());
        EXPECT_EQ(listed().value(c.name).toString(), c.shown);
        for (const auto& [name, text] : c.stored)
            EXPECT_EQ(sysValue(name), text) << name.toStdString();
    }
}

TEST_F(SettingsCommandTest, StartWithSessionWritesAndRemovesTheAutostartEntry) {
    const QString exe = QFileInfo(CFGVAULT_EXE).canonicalFilePath();
    EXPECT_EQ(run({"set", "start-with-session", "on"}).exitCode, 0);
    EXPECT_EQ(sysValue("Start"), QString("1"));
    QFile entry(Autostart::entryFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(("\nExec=" + Autostart::execLine(exe) + "\n").toUtf8()));
    entry.close();
    EXPECT_EQ(listed().value("start-with-session").toString(), QString("on"));

    EXPECT_EQ(run({"set", "start-with-session", "off"}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(Autostart::entryFile()));
    EXPECT_EQ(sysValue("Start"), QString("0"));
    EXPECT_EQ(run({"set", "start-with-session", "off"}).exitCode, 0); // no entry: no error

    // An entry that cannot be written: the window's error, and "Start" as it was.
    const QString folder = QFileInfo(Autostart::entryFile()).path();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Result failed = run({"set", "start-with-session", "on"});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.err, QString("cfgvault: Failed to set data for 'cfgvault.exe'\n"));
    EXPECT_EQ(sysValue("Start"), QString("0"));
}

TEST_F(SettingsCommandTest, ABadNameOrValueIsRefusedAndChangesNothing) {
    struct Case {
        QStringList arguments;
        QString message = {};
    };
    const QList<Case> cases = {
        {{"set"}, "set takes a NAME and a VALUE (see cfgvault set --help)"},
        {{"set", "logging"}},
        {{"set", "logging", "on", "off"}},
        {{"set", "Logging", "on"},
         "unknown setting 'Logging': the settings are store-folder, logging, start-with-session, "
         "start-minimized, backup.schedule, reboot.schedule, backup.days, reboot.days, "
         "backup.time, reboot.time, backup.retries, reboot.retries, hosts-at-once, history, "
         "history.remote, history.ssh-key, history.user, keep-days, attempt-deadline, proxy, "
         "hooks.failure, hooks.change, hooks.run, "
         "notify.changes, date-format, time-format, secrets"},
        {{"set", "hooks.run", "echo one\necho two"}},
        {{"set", "store-folder", "gone"}, "store-folder takes an existing folder, not 'gone'"},
        {{"set", "store-folder", ""}},
        {{"set", "store-folder", "backups/file"}}, // not a folder
        {{"set", "logging", "yes"}, "logging takes on or off, not 'yes'"},
        {{"set", "start-with-session", "ON"}},
        {{"set", "history", "1"}},
        {{"set", "backup.days", "monday"},
         "backup.days takes every-day or days from mon to sun apart by commas (mon,wed,fri), "
         "not 'monday'"},
        {{"set", "reboot.days", "mon,,tue"}},
        {{"set", "reboot.days", "mon tue"}},
        {{"set", "reboot.days", ""}},
        {{"set", "backup.days", "Every day"}},
        {{"set", "backup.time", "7:30"},
         "backup.time takes HH:MM, hours 00 to 23 and minutes 00 to 59, not '7:30'"},
        {{"set", "reboot.time", "24:00"}},
        {{"set", "reboot.time", "12:60"}},
        {{"set", "reboot.time", "1230"}},
        {{"set", "backup.retries", "1"},
         "backup.retries takes a whole number from 2 to 15, not '1'"},
        {{"set", "reboot.retries", "16"}},
        {{"set", "reboot.retries", " 3"}},
        {{"set", "reboot.retries", "+3"}},
        {{"set", "hosts-at-once", "0"}, "hosts-at-once takes a whole number from 1 to 32, not '0'"},
        {{"set", "hosts-at-once", "33"}},
        {{"set", "keep-days", "--", "-1"}, "keep-days takes a whole number, 0 or more, not '-1'"},
        {{"set", "keep-days", "1.5"}},
        {{"set", "keep-days", "99999999999999999999"}},
        {{"set", "attempt-deadline", "9"},
         "attempt-deadline takes a whole number from 10 to 86400, not '9'"},
        {{"set", "attempt-deadline", "86401"}},
        // A password in a value that is refused does not show either.
        {{"set", "proxy", "ftp://ops:s3cret@proxy.example:21"},
         "proxy takes system (the proxy variables of the environment), none (no proxy) or a "
         "proxy's URL, http|https|socks4|socks4a|socks5|socks5h://[user[:password]@]host[:port], "
         "not 'ftp://ops@proxy.example:21'"},
        {{"set", "proxy", "proxy.example:3128"}},
        {{"set", "proxy", "System"}},
        {{"set", "proxy", "http://"}},
        {{"set", "proxy", "http://proxy.example:3128/path"}},
        {{"set", "proxy", "http://proxy.example:99999"}},
        {{"set", "proxy", "http://proxy.example:3128?x=1"}},
        {{"set", "proxy", ""}},
        {{"set", "date-format", "yyyy|MM|dd"},
         "date-format takes a Qt date pattern with a day, month or year and without \"|\", "
         "yyyy-MM-dd for instance, not 'yyyy|MM|dd': \"|\" separates the fields of the log's "
         "lines"},
        {{"set", "date-format", "HH:mm"},
         "date-format takes a Qt date pattern with a day, month or year and without \"|\", "
         "yyyy-MM-dd for instance, not 'HH:mm': it has no day, month or year (d, M or y)"},
        {{"set", "date-format", "'yyyy-MM-dd'"}}, // quoted: text, no field
        {{"set", "date-format", ""},
         "date-format takes a Qt date pattern with a day, month or year and without \"|\", "
         "yyyy-MM-dd for instance, not '': it writes nothing"},
        {{"set", "date-format", "yyyy\nMM"}},
        {{"set", "time-format", "yyyy-MM-dd"},
         "time-format takes a Qt time pattern with an hour, minute or second and without \"|\", "
         "HH:mm:ss for instance, not 'yyyy-MM-dd': it has no hour, minute or second (h, H, m or "
         "s)"},
        {{"set", "time-format", "HH:mm\tss"},
         "time-format takes a Qt time pattern with an hour, minute or second and without \"|\", "
         "HH:mm:ss for instance, not 'HH:mm\tss': a line break or other control character would "
         "split the log's lines"},
        {{"set", "time-format", "''"}},
    };
    QFile file(m_store + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setSys("Logging", "1");
    const QList<StoreKey> before = storedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err.count('\n'), 1);
        EXPECT_TRUE(result.err.startsWith("cfgvault: "));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.err, "cfgvault: " + c.message + "\n");
        }
    }
    EXPECT_EQ(storedTree(), before);
    EXPECT_FALSE(QFile::exists(Autostart::entryFile()));
}

TEST_F(SettingsCommandTest, StoredValuesOutsideTheAllowedFormsShowAsStored) {
    const Stored stored = {{"DTries", "abc"},  {"Logging", "2"},    {"Parallel", ""},
                           {"RHours", "7"},    {"RMinutes", "5"},   {"RSchedMenu", "every day"},
                           {"RMonday", "01"},  {"RTuesday", "abc"}, {"DSchedMenu", "x"},
                           {"KeepDays", "-3"}, {"Path", "/nowhere"}};
    for (const auto& [name, text] : stored)
        setSys(name, text);
    const QJsonObject shown = listed();
    EXPECT_EQ(shown.value("backup.retries").toString(), QString("abc"));
    EXPECT_EQ(shown.value("logging").toString(), QString("2"));
    EXPECT_EQ(shown.value("hosts-at-once").toString(), QString(""));
    EXPECT_EQ(shown.value("reboot.time").toString(), QString("7:5"));
    // Not "Every day": the weekdays the window ticks ("01" is 1), none for "x".
    EXPECT_EQ(shown.value("reboot.days").toString(), QString("mon"));
    EXPECT_EQ(shown.value("backup.days").toString(), QString(""));
    EXPECT_EQ(shown.value("keep-days").toString(), QString("-3"));
    EXPECT_EQ(shown.value("store-folder").toString(), QString("/nowhere"));
    EXPECT_EQ(run({"settings"}).exitCode, 0);
}

TEST_F(SettingsCommandTest, WritesAreAllOrNothingAndTheStoreFolderOnlyWhenItChanges) {
    // The store cannot take "Path": the same folder, however spelled, needs no write.
    failStoringValue("Path");
    EXPECT_EQ(run({"set", "store-folder", "./backups/"}).exitCode, 0);
    const Result changed = run({"set", "store-folder", "."});
    EXPECT_EQ(changed.exitCode, 2);
    EXPECT_EQ(changed.err, QString("cfgvault: Failed to set data for 'Path'\n"));
    EXPECT_EQ(sysValue("Path"), m_store);

    // A store that fails in the middle of the day values keeps all of them.
    failStoringValue("DWednesday");
    EXPECT_EQ(run({"set", "backup.days", "mon,wed"}).exitCode, 2);
    EXPECT_EQ(sysValue("DSchedMenu"), QString("<missing>"));
    EXPECT_EQ(sysValue("DMonday"), QString("<missing>"));
}

} // namespace
