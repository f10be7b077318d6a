/*
 * Tests the store that keeps settings in an SQLite file, both through SettingsStore (section, name
 * and text with a default) and through StoreDatabase, the tree of keys and typed values beneath
 * it. Many tests write in an inner scope and read through a second SettingsStore, so the data must
 * have reached the file. Where the store's own methods cannot produce a state, runSql changes the
 * file directly. Both classes open the same file in the temporary home when no path is given.
 */
#include "store/SettingsStore.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace cfgvault;

namespace {

class StoreTest : public ::testing::Test {
protected:
    // Belongs to the fixture, so that it exists before a test body opens a store and outlives the
    // stores opened there.
    test::TempHome m_home;
};

// Runs SQL on a store file through a connection of its own, as another program would.
void runSql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    // A fatal googletest check returns from this helper alone, not from the test that called it,
    // and needs a function returning void.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so its own function must free it; a null pointer is accepted.
    sqlite3_free(error);
    sqlite3_close(db);
}

mode_t modeOf(const QString& path) {
    // A failed stat leaves the mode at 0, which matches neither 0600 nor 0700.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST_F(StoreTest, FreshStoreCreatesPrivateFileAndReadsDefaults) {
    SettingsStore sys(SysKeyPath);
    // The section "" stands for the store's own key. Nothing has been written, so the default
    // comes back.
    EXPECT_EQ(sys.readString("", "DHours", "00"), "00");
    EXPECT_EQ(sys.readString("", "DTries", "2"), "2");
    EXPECT_FALSE(sys.hasSections());
    sys.release();

    SettingsStore hosts(HostsKeyPath);
    EXPECT_FALSE(hosts.hasSections());
    EXPECT_EQ(hosts.readString("fw1", "Host", ""), "");
    hosts.release();

    const QString file = m_home.path() + "/home/store.db";
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(m_home.path() + "/home"), 0700u);
    StoreDatabase db;
    // The test wrote nothing, so opening a SettingsStore is what created its key.
    EXPECT_NE(db.findKey(SysKeyPath), StoreDatabase::NoKey);
    EXPECT_NE(db.findKey(HostsKeyPath), StoreDatabase::NoKey);
}

TEST_F(StoreTest, ValuesRoundTripAndEmptyIsNotMissing) {
    QString allBytes;
    // Starts at 1, so NUL is not among the characters tested.
    for (int c = 1; c <= 255; ++c)
        allBytes += QChar(c);
    const struct {
        const char* ident;
        QString text;
    } cases[] = {
        {"Empty", ""},          {"Plain", "Only selected days"},
        {"AllBytes", allBytes}, {"MultiByte", QString::fromUtf8("pé ssÿ ✓ 🔥 日本")},
        {"Quotes", "a\"b\\c"},
    };
    {
        // The scope ends before the reading starts, so the texts come back through a newly opened
        // store.
        SettingsStore sys(SysKeyPath);
        for (const auto& c : cases)
            sys.writeString("", c.ident, c.text);
    }
    SettingsStore sys(SysKeyPath);
    // The default differs from each text in the table, so an empty value mistaken for a missing
    // one would show as "default".
    for (const auto& c : cases)
        EXPECT_EQ(sys.readString("", c.ident, "default"), c.text) << c.ident;
    EXPECT_EQ(sys.readString("", "Missing", "default"), "default");
}

TEST_F(StoreTest, CredentialTransformCutsAndRoundTrips) {
    // 300 characters exceed the limit of 255 that the checks below expect.
    const QString longName(300, QChar('u'));
    // Every character the editor accepts, 0x80..0x9F among them (they turn into
    // other control characters).
    QString printable;
    // 0x20 to 0xFF are 224 characters, few enough not to be cut.
    for (int c = 0x20; c <= 0xFF; ++c)
        printable += QChar(c);
    const QString cases[] = {longName, printable, QString::fromUtf8("pé ssÿ✓🔥"), "", "secret"};
    for (const QString& plain : cases) {
        {
            SettingsStore hosts(HostsKeyPath);
            hosts.writeString("fw1", "Pass", credentialTransform(plain, 1));
        }
        SettingsStore hosts(HostsKeyPath);
        // The second argument selects the direction: 1 before storing, 0 after reading.
        const QString back = credentialTransform(hosts.readString("fw1", "Pass", ""), 0);
        // The limit counts code points, not UTF-16 units, and a character outside the basic plane
        // takes two units.
        QList<uint> cp = plain.toUcs4();
        // Without the minimum, resize would pad a shorter text with zeros up to 255.
        cp.resize(std::min<qsizetype>(cp.size(), 255));
        EXPECT_EQ(back.toUcs4(), cp);
    }
    EXPECT_NE(credentialTransform("secret", 1), "secret");
    EXPECT_EQ(credentialTransform(longName, 1).size(), 255);
    // No character the editor accepts (no control character) becomes a zero.
    for (int c = 0x20; c < 0x3000; ++c)
        EXPECT_NE(credentialTransform(QString(QChar(c)), 1).at(0).unicode(), 0);
}

TEST_F(StoreTest, NamesCompareWithoutCaseKeepFirstSpellingAndListInOrder) {
    {
        SettingsStore hosts(HostsKeyPath);
        for (const char* alias : {"b", "A", "c", "_x", "Beta gw"})
            hosts.writeString(alias, "Host", alias);
        // Both names differ from the stored ones in case alone, so this overwrites the value
        // "Host" of "b" and adds nothing.
        hosts.writeString("B", "HOST", "second");
    }
    SettingsStore hosts(HostsKeyPath);
    EXPECT_TRUE(hosts.hasSections());
    // Names are ordered by their upper-case form: the underscore (0x5F) follows "Z" (0x5A), so
    // "_x" comes last. In lower case it would come before the letters.
    EXPECT_EQ(hosts.sectionNames(), QStringList({"A", "b", "Beta gw", "c", "_x"}));
    EXPECT_EQ(hosts.readString("b", "host", ""), "second");
    // Looked up as "B", the key is still reported with the spelling that created it.
    const auto tree = hosts.database().readTree(HostsKeyPath + "\\B");
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].path, HostsKeyPath + "\\b");
    EXPECT_EQ(tree[0].values[0].name, "Host");
}

TEST_F(StoreTest, NonStringValueFailsNamingIt) {
    {
        StoreDatabase db;
        const auto key = db.createKey(SysKeyPath);
        db.writeValue(key, StoreValue::raw("DTries", RegDword, QByteArray("\x05\0\0\0", 4)));
        // Six bytes of UTF-16: "C", ":" and a closing NUL, which reading as a string removes.
        db.writeValue(key, StoreValue::raw("Path", RegExpandSz, QByteArray("C\0:\0\0\0", 6)));
    }
    SettingsStore sys(SysKeyPath);
    try {
        // The value exists with a type that is not text, so the default must not hide it.
        sys.readString("", "DTries", "2");
        FAIL() << "no error";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("'DTries'"), std::string::npos);
    }
    // An expandable string does count as text, and the store still works after the error.
    EXPECT_EQ(sys.readString("", "Path", ""), "C:");
}

TEST_F(StoreTest, EraseSectionRemovesEverythingBelowAndNeverTheStoreKey) {
    {
        SettingsStore hosts(HostsKeyPath);
        hosts.writeString("fw1", "Host", "1.2.3.4");
        hosts.writeString("fw2", "Host", "5.6.7.8");
        StoreDatabase& db = hosts.database();
        // A subkey that another program put there.
        const auto extra = db.createKey(HostsKeyPath + "\\fw1\\extra\\deeper");
        db.writeValue(extra, StoreValue::string("x", "y"));
        hosts.eraseSection("FW1");
        hosts.eraseSection("missing");
        // In reading and writing, "" names the store's own key; erasing it must do nothing, or all
        // the hosts would go.
        hosts.eraseSection("");
    }
    SettingsStore hosts(HostsKeyPath);
    EXPECT_EQ(hosts.sectionNames(), QStringList({"fw2"}));
    EXPECT_EQ(hosts.readString("fw1", "Host", "gone"), "gone");
    // Looks for the subkey directly, since a key left behind would not show among the section
    // names.
    EXPECT_EQ(hosts.database().findKey(HostsKeyPath + "\\fw1\\extra"), StoreDatabase::NoKey);
    EXPECT_EQ(hosts.readString("fw2", "Host", ""), "5.6.7.8");
}

TEST_F(StoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int PerProcess = 150;
    QProcess a, b;
    // Both writers are started before either is waited for, so that their writes can overlap.
    a.start(STORE_WRITER, {"alpha", QString::number(PerProcess)});
    b.start(STORE_WRITER, {"beta", QString::number(PerProcess)});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    // Stops here if a writer failed, instead of reporting up to 300 lost values that follow from
    // it.
    ASSERT_EQ(a.exitCode() + b.exitCode(), 0);
    SettingsStore hosts(HostsKeyPath);
    for (int i = 0; i < PerProcess; ++i) {
        // The number is stored as the value's text, so a write that landed under the wrong name is
        // noticed as well as a missing one.
        EXPECT_EQ(hosts.readString("alpha", QString("v%1").arg(i), "lost"), QString::number(i));
        EXPECT_EQ(hosts.readString("beta", QString("v%1").arg(i), "lost"), QString::number(i));
    }
}

TEST_F(StoreTest, TreeListsParentsBeforeChildrenAtAnyDepth) {
    StoreDatabase db;
    // Created out of order, and "Hosts\b" just as a parent of other keys, so the expected order
    // cannot come from the order of insertion.
    for (const char* path : {"Hosts\\b\\x\\deep", "Hosts\\A", "Hosts\\b\\y", "Conf\\Sys"})
        db.writeValue(db.createKey(RootKeyPath + "\\" + path), StoreValue::string("v", path));
    QStringList paths;
    // Cutting off the root's path leaves "" for the root itself.
    for (const StoreKey& key : db.readTree(RootKeyPath))
        paths << key.path.mid(RootKeyPath.size());
    // A key's whole subtree comes before its next sibling: "\x\deep" precedes "\y".
    EXPECT_EQ(paths,
              QStringList({"", "\\Conf", "\\Conf\\Sys", "\\Hosts", "\\Hosts\\A", "\\Hosts\\b",
                           "\\Hosts\\b\\x", "\\Hosts\\b\\x\\deep", "\\Hosts\\b\\y"}));
}

// A store that an earlier version let a settings file nest 50,000 keys deep: reading
// the tree (for an export) refuses it instead of walking it, and erasing the host
// that holds it works, so that an import or "host remove" can clear it.
TEST_F(StoreTest, ATreeNestedBeyondTheRegistrysDepthIsRefusedAndCanBeErased) {
    StoreDatabase db;
    const StoreDatabase::KeyId host = db.createKey(HostsKeyPath + "\\deep");
    db.writeValue(host, StoreValue::string("Host", "192.0.2.1"));
    // Row i gets the id 1000000 + i. The first hangs below the host and each later one below the
    // row before it, down to 1050000, which holds the value. Direct SQL is needed because
    // createKey refuses such a depth.
    const QByteArray nest = QByteArray(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
INSERT INTO keys(id, parent, name, fold)
SELECT 1000000 + i, CASE i WHEN 1 THEN )sql") +
                            QByteArray::number(host) + R"sql(
ELSE 1000000 + i - 1 END, 'k', 'K' FROM n;
INSERT INTO vals VALUES(1050000, 'v', 'V', 1, 'at the bottom');)sql";
    runSql(db.fileName(), nest.constData());

    EXPECT_THROW(db.readTree(RootKeyPath), StoreError);
    db.eraseKey(host);
    // The host is gone while Hosts itself stays.
    EXPECT_EQ(db.readTree(HostsKeyPath),
              QList<StoreKey>({StoreKey{"Software\\CfgVault\\Hosts", {}}}));
    EXPECT_FALSE(db.hasSubkeys(1000001));
    // The top and the bottom of the chain are looked up by id, since rows cut off from the tree
    // would not appear in readTree.
    EXPECT_TRUE(db.values(1050000).isEmpty());

    // As deep as the registry allows and no deeper.
    const QString deepest = RootKeyPath + QString("\\k").repeated(StoreDatabase::DeepestKey - 2);
    EXPECT_NE(db.createKey(deepest), StoreDatabase::NoKey);
    // The root key, Hosts and the chain of keys below the root.
    EXPECT_EQ(db.readTree(RootKeyPath).size(), 1 + 1 + (StoreDatabase::DeepestKey - 2));
    EXPECT_THROW(db.createKey(deepest + "\\k"), StoreError);
}

TEST_F(StoreTest, NamesFoldOneCharacterToOne) {
    {
        SettingsStore hosts(HostsKeyPath);
        // Full upper-casing would turn "ß" into "SS" and make this and the next name the same
        // host, so "second" would overwrite "first".
        hosts.writeString(QString::fromUtf8("Straße"), "Host", "first");
        hosts.writeString("STRASSE", "Host", "second");
        hosts.writeString(QString::fromUtf8("ÉCOLE"), "Host", "third");
        hosts.writeString(QString::fromUtf8("école"), "Host", "fourth");
    }
    SettingsStore hosts(HostsKeyPath);
    // The two spellings of École are one host under its first spelling. "STRASSE" comes first
    // because "S" sorts before "ß", and "É" sorts after "S".
    EXPECT_EQ(hosts.sectionNames(),
              QStringList({"STRASSE", QString::fromUtf8("Straße"), QString::fromUtf8("ÉCOLE")}));
    EXPECT_EQ(hosts.readString(QString::fromUtf8("straße"), "Host", ""), "first");
    EXPECT_EQ(hosts.readString(QString::fromUtf8("École"), "Host", ""), "fourth");
}

TEST_F(StoreTest, AStoreOfTheEarlierFoldIsBroughtInLine) {
    // A store written when names were folded with full upper-casing ("ß" to "SS").
    const QString file = m_home.path() + "/home/store.db";
    // SQLite creates a missing database file but not its folder, and no store has been opened yet
    // that would have made it.
    QDir().mkpath(m_home.path() + "/home");
    runSql(file, R"sql(
CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
                  name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));
CREATE TABLE vals(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, name TEXT NOT NULL,
                  fold TEXT NOT NULL, type INTEGER NOT NULL, data NOT NULL,
                  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT INTO keys VALUES(1, NULL, '', ''), (2, 1, 'Software', 'SOFTWARE'),
                       (3, 2, 'CfgVault', 'CFGVAULT'), (4, 3, 'Hosts', 'HOSTS'),
                       (5, 4, 'Straße', 'STRASSE');
INSERT INTO vals VALUES(5, 'Host', 'HOST', 1, '10.0.0.1'), (5, 'Größe', 'GRÖSSE', 1, 'x');
PRAGMA user_version = 1;
)sql");
    SettingsStore hosts(HostsKeyPath);
    // The lookup keeps "ß" as it is, so it finds the host only if the stored fold "STRASSE" was
    // rewritten when the store was opened.
    EXPECT_EQ(hosts.readString(QString::fromUtf8("STRAßE"), "Host", ""), "10.0.0.1");
    // Value names carry a fold of their own, which needs the same rewriting.
    EXPECT_EQ(hosts.readString(QString::fromUtf8("Straße"), QString::fromUtf8("GRÖßE"), ""), "x");
    // With the old fold this would have hit the row of "Straße" and replaced its address.
    hosts.writeString("STRASSE", "Host", "another host");
    EXPECT_EQ(hosts.sectionNames(), QStringList({"STRASSE", QString::fromUtf8("Straße")}));
    EXPECT_EQ(hosts.readString(QString::fromUtf8("Straße"), "Host", ""), "10.0.0.1");
}

TEST_F(StoreTest, AFailedCommitLeavesTheConnectionWorking) {
    StoreDatabase db;
    const auto sys = db.createKey(SysKeyPath);
    // A check SQLite makes only at COMMIT: a deferred reference that a value
    // named "Broken" leaves dangling.
    for (const char* sql :
         {"CREATE TABLE dangling(ref INTEGER REFERENCES keys(id) DEFERRABLE INITIALLY DEFERRED)",
          "CREATE TRIGGER breaks AFTER INSERT ON vals WHEN NEW.name = 'Broken' "
          "BEGIN INSERT INTO dangling VALUES(999999); END"})
        runSql(db.fileName(), sql);
    // The trigger's row refers to key 999999, which does not exist. The insert itself passes and
    // the commit fails.
    EXPECT_THROW(db.writeValue(sys, StoreValue::string("Broken", "1")), StoreError);
    EXPECT_FALSE(db.readValue(sys, "Broken"));
    // Works only if the failed transaction was ended: SQLite refuses to begin a transaction inside
    // another.
    EXPECT_NO_THROW(db.writeValue(sys, StoreValue::string("Logging", "1")));
    {
        StoreDatabase::Transaction transaction(db);
        db.writeValue(sys, StoreValue::string("DHours", "07"));
        db.writeValue(sys, StoreValue::string("DMinutes", "30"));
        EXPECT_NO_THROW(transaction.commit());
    }
    // A second connection sees committed data alone, so the values are known to have been saved.
    StoreDatabase other;
    EXPECT_EQ(other.readValue(sys, "Logging")->text, "1");
    EXPECT_EQ(other.readValue(sys, "DMinutes")->text, "30");
}

// The marked character is tried at the start, alone and in the middle, because a decoder drops a
// byte order mark at the start of a text. The store is reopened before reading, so the text is
// really decoded from the file.
TEST_F(StoreTest, EveryAcceptedCredentialComesBackExactly) {
    // U+FEE0 becomes U+FEFF, which decoders like to take for a byte order mark.
    for (const QString& plain : {QString::fromUtf8("\uFEE0pw"), QString::fromUtf8("\uFEE0"),
                                 QString::fromUtf8("\uFEFFpw"), QString::fromUtf8("a\uFEE0b")}) {
        {
            SettingsStore hosts(HostsKeyPath);
            hosts.writeString("fw1", "Pass", credentialTransform(plain, 1));
        }
        SettingsStore hosts(HostsKeyPath);
        EXPECT_EQ(credentialTransform(hosts.readString("fw1", "Pass", ""), 0), plain);
    }
}
