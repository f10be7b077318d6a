/*
 * Checks how a settings file in the registry editor's text format is read, applied to a store and
 * written back. Text goes through readSettingsFile or parseSettingsFile into ParsedSettings,
 * applySettings or importSettings puts that into a StoreDatabase, and exportSettingsFile writes a
 * store out again. Many expectations compare readTree's result, so parsing and storing are tested
 * together, while a few tests look at the parsed keys directly. The reference files hold control
 * characters in a password and have to be read with HostFields::Unchecked, since the default
 * reading refuses them.
 */
#include "settingsfile/SettingsFile.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"

#include "SettingsFileTestData.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using namespace cfgvault;
using test::dword;
using test::regeditFixture;
using test::utf16le;

namespace {

// googletest builds a new fixture for each test, so a test has its own temporary home and finds
// the output folder already made.
class SettingsFileTest : public ::testing::Test {
protected:
    test::TempHome m_home;
    // A folder of its own keeps the store's database files out of the directory listings, which
    // must show the exported file and nothing else.
    QString folder() const { return m_home.file(QStringLiteral("out")); }
    // An export does not create a missing folder (the failure test below relies on that), so the
    // folder has to exist first.
    void SetUp() override { QDir().mkpath(folder()); }
};

mode_t modeOf(const QString& path) {
    // Zeroed, so that a failed stat comes out as mode 0, which matches none of the expected modes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type bits: a regular file of mode 0100600 compares equal to 0600.
    return st.st_mode & 0777;
}

// What the reference files hold, as the store reports it: keys in case-insensitive
// order, values sorted by name, the default value first.
QList<StoreKey> referenceTree() {
    const auto s = &StoreValue::string;
    // 16 + 18 = 34 bytes make 101 characters of comma-separated hex, too long for one line of the
    // registry editor's export, so the value also covers continued lines.
    const QByteArray bin = QByteArray::fromHex("00112233445566778899aabbccddeeff"
                                               "00112233445566778899aabbccddeeff0102");
    // Keys without values of their own are listed too, with an empty list. Expand and Multi hold
    // text with a NUL after each letter: Expand's 14 characters become 28 bytes, Multi's 10 become
    // 20. A REGEDIT4 file has its hex(2) bytes widened one by one, so bytes that were UTF-16
    // already end up doubled like this.
    return {
        {"Software\\CfgVault", {}},
        {"Software\\CfgVault\\Conf", {}},
        {"Software\\CfgVault\\Conf\\Sys",
         {s("DHours", "07"), s("DMinutes", "30"), s("DMonday", "1"),
          s("DSchedMenu", "Only selected days"), s("DScheduling", "1"), s("DTries", ""),
          s("Logging", "1"), s("Path", "C:\\Backups\\fw")}},
        {"Software\\CfgVault\\Hosts", {}},
        {"Software\\CfgVault\\Hosts\\Beta gw",
         {s("", "default"), StoreValue::raw("Bin", RegBinary, bin),
          StoreValue::raw("Dword", RegDword, dword(0x1bb)),
          StoreValue::raw("Expand", RegExpandSz,
                          utf16le(QString::fromLatin1("%\0P\0A\0T\0H\0%\0\0\0", 14))),
          s("Host", "beta.example"),
          StoreValue::raw("Multi", RegMultiSz,
                          utf16le(QString::fromLatin1("a\0\0\0b\0\0\0\0\0", 10))),
          s("Status", "OFF")}},
        {"Software\\CfgVault\\Hosts\\Beta gw\\extra", {s("x", "y")}},
        {"Software\\CfgVault\\Hosts\\fw1",
         {s("Host", "192.0.2.1:8443"), s("Https", "1"),
          s("Pass", QString::fromUtf8("p\xc3\xa9ss\xc3\xbf\x01")), s("Reboot", "0"),
          s("Status", "ON"), s("User", "a\"b\\c")}},
    };
}

QList<StoreKey> escapesTree() {
    // The password mixes newline, return, tab, quote and backslash, so a reader that confuses two
    // of the escapes gives a different text.
    return {
        {"Software\\CfgVault", {}},
        {"Software\\CfgVault\\Hosts", {}},
        {"Software\\CfgVault\\Hosts\\nl",
         {StoreValue::string("Empty", ""), StoreValue::string("Pass", "a\nb\rc\t\"\\")}},
    };
}

// Every value type, empty values, awkward names and texts, and 1,000 hosts.
void fillWithEveryKind(StoreDatabase& db) {
    // Bytes 0 to 199 include NUL and values above 0x7F, so binary data that is treated as text
    // somewhere on the way would come back changed.
    QByteArray counting;
    for (int i = 0; i < 200; ++i)
        counting.append(char(i));
    // One transaction spans the more than 6,000 writes below. Without it each write would be
    // committed by itself, which is slow in SQLite.
    StoreDatabase::Transaction transaction(db);
    const auto sys = db.createKey(SysKeyPath);
    db.writeValue(sys, StoreValue::string("DTries", ""));
    // The literal is split because a hex escape swallows the hex digits that follow it: the "d" of
    // "dmin" would otherwise become part of \xa4.
    db.writeValue(sys, StoreValue::string("Path", QString::fromUtf8("/home/\xc3\xa4"
                                                                    "dmin/\"x\"")));
    const auto kinds = db.createKey(HostsKeyPath + QString::fromUtf8("\\Kinds \xe2\x9c\x93"));
    // A DWORD of two bytes or of none does not fit the eight-digit dword form, yet must come back
    // with its own length. Link has no closing NUL and 0x12345 is not a standard registry type, so
    // type and bytes have to pass through as they are. The explicit lengths keep embedded NULs:
    // "%HOME%\x" has 8 characters, and the 9 takes in its terminator.
    const QList<StoreValue> values = {
        StoreValue::string("", "default \\ value"),
        StoreValue::string("Quote\"And\\Back", "a\"b\\c\r\nd\te"),
        StoreValue::string("Unicode", QString::fromUtf8("p\xc3\xa9 ss\xc3\xbf \xe2\x9c\x93 "
                                                        "\xf0\x9f\x94\xa5 \xe6\x97\xa5\x01")),
        StoreValue::string("Empty", ""),
        StoreValue::raw("None", RegNone, QByteArray("\x00\x01", 2)),
        StoreValue::raw("NoneEmpty", RegNone, {}),
        StoreValue::raw("Expand", RegExpandSz, utf16le(QString::fromLatin1("%HOME%\\x\0", 9))),
        StoreValue::raw("ExpandEmpty", RegExpandSz, {}),
        StoreValue::raw("Binary", RegBinary, counting),
        StoreValue::raw("BinaryEmpty", RegBinary, {}),
        StoreValue::raw("Dword", RegDword, dword(0xdeadbeef)),
        StoreValue::raw("DwordShort", RegDword, QByteArray("\x01\x02", 2)),
        StoreValue::raw("DwordEmpty", RegDword, {}),
        StoreValue::raw("BigEndian", RegDwordBigEndian, QByteArray("\x00\x00\x01\xbb", 4)),
        StoreValue::raw("Link", RegLink, utf16le("\\Registry\\Machine")),
        StoreValue::raw("Multi", RegMultiSz, utf16le(QString::fromLatin1("a\0b\xe9\0\0", 6))),
        StoreValue::raw("Qword", RegQword, QByteArray::fromHex("0102030405060708")),
        StoreValue::raw("Odd type", 0x12345, QByteArray("xyz")),
    };
    for (const StoreValue& value : values)
        db.writeValue(kinds, value);
    // A key below a host, which a walk over the host names alone would miss.
    db.writeValue(db.createKey(HostsKeyPath + QString::fromUtf8("\\Kinds \xe2\x9c\x93\\sub")),
                  StoreValue::string("x", "y"));
    for (int i = 0; i < 1000; ++i) {
        // Four digits with leading zeros, host0000 to host0999, make the order by name the same as
        // the order by number.
        const auto host =
            db.createKey(HostsKeyPath + QStringLiteral("\\host%1").arg(i, 4, 10, QChar('0')));
        // The remainder keeps the last part of the address between 0 and 249: host 999 gets 249.
        db.writeValue(host, StoreValue::string("Host", QStringLiteral("192.0.2.%1").arg(i % 250)));
        db.writeValue(host, StoreValue::string("User", "admin"));
        db.writeValue(host, StoreValue::string("Pass", QString::fromUtf8("s\xc3\xa9"
                                                                         "cret\x02")));
        // Hosts 0, 3, 6 and so on are OFF and the others ON, so both states occur.
        db.writeValue(host, StoreValue::string("Status", i % 3 ? "ON" : "OFF"));
        db.writeValue(host, StoreValue::string("Https", "1"));
        db.writeValue(host, StoreValue::string("Reboot", "0"));
    }
    transaction.commit();
}

} // namespace

// The REGEDIT4 file goes in and the version 5 file must come out, so the conversion between the
// forms is covered too. Both fixtures describe the same tree; a change to one needs the same
// change in the other.
TEST_F(SettingsFileTest, ReferenceContentExportsByteForByteAsTheRegistryEditor) {
    StoreDatabase db;
    // The reference files' passwords hold bytes that an import refuses (below); here
    // only the format counts.
    applySettings(db,
                  readSettingsFile(regeditFixture("regedit4-import.reg"), HostFields::Unchecked));
    const QString file = folder() + "/cfgvaultsettings.cvx";
    exportSettingsFile(db, file);

    const QByteArray written = test::readBytes(file);
    const QByteArray expected = test::readBytes(regeditFixture("regedit5-export.reg"));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(modeOf(file), 0600u);
    // Hidden files are listed as well, so a temporary file left behind by the export would fail
    // the comparison.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"cfgvaultsettings.cvx"});
}

// Opening a StoreDatabase creates the root key but neither Conf nor Hosts, so the export holds a
// single key header.
TEST_F(SettingsFileTest, FreshStoreExportsItsEmptyRoot) {
    StoreDatabase db;
    const QString file = folder() + "/empty.cvx";
    exportSettingsFile(db, file);
    const QString text = "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\CfgVault]\r\n\r\n";
    // FF FE is the byte-order mark; the text after it is little-endian UTF-16, two bytes for each
    // of these characters.
    EXPECT_EQ(test::readBytes(file), "\xff\xfe" + utf16le(text));
}

TEST_F(SettingsFileTest, EachReferenceFileReadsIntoItsKeyTree) {
    const struct {
        const char* file;
        RegFileForm form;
        QList<StoreKey> tree;
    } cases[] = {
        {"regedit4-import.reg", RegFileForm::Regedit4, referenceTree()},
        {"regedit5-export.reg", RegFileForm::Version5, referenceTree()},
        {"regedit5-escapes-export.reg", RegFileForm::Version5, escapesTree()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ParsedSettings parsed =
            readSettingsFile(regeditFixture(c.file), HostFields::Unchecked);
        EXPECT_EQ(parsed.form, c.form);
        // A store per file keeps the trees apart. In a shared one, settings left by an earlier
        // file could hide that a later one failed to set them.
        StoreDatabase db(m_home.file(QStringLiteral("store-%1.db").arg(c.file)));
        applySettings(db, parsed);
        // The store returns its own order and not the file's, which lets both reference forms
        // share one expected tree.
        EXPECT_EQ(db.readTree(RootKeyPath), c.tree);
    }
}

// The reference files carry control characters in their passwords, as the store
// may: an import refuses them, since the host editor would never have stored them,
// naming the host, the field and the line.
TEST_F(SettingsFileTest, AnImportRefusesTheReferenceFilesPasswords) {
    const struct {
        const char* file;
        const char* host;
        int line;
    } cases[] = {
        {"regedit4-import.reg", "fw1", 22},
        {"regedit5-export.reg", "fw1", 36},
        {"regedit5-escapes-export.reg", "nl", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            // Without a second argument the host fields are checked, and the refusal comes from
            // reading, before a store is involved.
            readSettingsFile(regeditFixture(c.file));
            // Reached when nothing was thrown. The failure is not fatal, so the remaining files
            // are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            // The message calls the field "Password", although the value is stored under the name
            // "Pass".
            EXPECT_EQ(e.problem(), QStringLiteral("the host \"%1\" is refused: The field "
                                                  "\"Password\" must not hold control characters")
                                       .arg(c.host));
        }
    }
}

TEST_F(SettingsFileTest, KeysAndValuesKeepTheirFileOrderAndLines) {
    const ParsedSettings parsed =
        readSettingsFile(regeditFixture("regedit4-import.reg"), HostFields::Unchecked);
    // Fatal, because the indexing below needs all seven keys.
    ASSERT_EQ(parsed.keys.size(), 7);
    const ParsedKey& beta = parsed.keys[5];
    EXPECT_EQ(beta.path, "Software\\CfgVault\\Hosts\\Beta gw");
    EXPECT_EQ(beta.line, 27);
    ASSERT_EQ(beta.values.size(), 7);
    EXPECT_EQ(beta.values[0].value, StoreValue::string("Host", "beta.example"));
    // The default value comes last in this file, while the store would list it first, so this
    // shows that parsing does not sort.
    EXPECT_EQ(beta.values[6].value, StoreValue::string("", "default"));
    EXPECT_EQ(beta.values[6].line, 34);
}

// Forms that a hand or another tool writes: code-page text, comments, blanks around
// "=", hex data going on over lines with a comment between, hex(1) text, a default
// value named "", a UTF-8 file with a byte-order mark.
TEST_F(SettingsFileTest, HandWrittenFormsReadAsTheRegistryEditorReadsThem) {
    const QString key = "Software\\CfgVault\\Hosts\\caf" + QString(QChar(0xe9));
    // In the Windows code page, byte 0x80 is the euro sign, and 0x81, which has no character
    // there, becomes U+0081. Text, given as hex(1), turns into a plain string and loses its
    // closing NUL, whereas Expand is kept as raw data with the NUL: two characters, four bytes.
    // The single digit 8 that ends the Qword stands for 08.
    const QList<StoreValue> codePageValues = {
        StoreValue::string("Euro", QString(QChar(0x20ac)) + QChar(0x81) + QChar(0xff)),
        StoreValue::string("Text", QString(QChar(0xe9))),
        StoreValue::raw("Expand", RegExpandSz, utf16le(QString(QChar(0x20ac)) + QChar(0))),
        StoreValue::raw("Spaced", RegDword, dword(0x1f)),
        StoreValue::raw("Qword", RegQword, QByteArray::fromHex("0102030405060708")),
        StoreValue::string("", "default"),
    };
    // The two forms read hex text differently. In REGEDIT4, e9,00 is one code-page character and a
    // terminator; in version 5, e9,00,ac,20,00,00 is UTF-16 for U+00E9, U+20AC and a terminator,
    // even when the file itself is UTF-8.
    const struct {
        const char* name;
        QByteArray content;
        RegFileForm form;
        QList<StoreValue> values;
    } cases[] = {
        {"code page",
         "REGEDIT4\n; a comment\n\n[HKEY_CURRENT_USER\\SOFTWARE\\cfgvault\\Hosts\\caf\xe9]\n"
         "\"Euro\"=\"\x80\x81\xff\"\n"
         "\"Text\"=hex(1):e9,00\n"
         "\"Expand\"=hex(2):80,00\n"
         "  \"Spaced\" = dword: 1f ; comment\n"
         "\"Qword\"=hex(b):01,02,03,04,\\\n  ; between\n\n  05,06,07,8\n"
         "\"\"=\"default\"\n",
         RegFileForm::Regedit4, codePageValues},
        {"UTF-8 with a byte-order mark",
         "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\caf\xc3\xa9]\r\n"
         "\"Text\"=hex(1):e9,00,ac,20,00,00\r\n"
         "\"Multi\"=hex(7):61,00,00,00,00,00\r\n",
         RegFileForm::Version5,
         {StoreValue::string("Text", QString(QChar(0xe9)) + QChar(0x20ac)),
          StoreValue::raw("Multi", RegMultiSz, utf16le(QString::fromLatin1("a\0\0", 3)))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are parsed from memory; no file of this name is written.
        const ParsedSettings parsed = parseSettingsFile(c.content, "hand.cvx");
        EXPECT_EQ(parsed.form, c.form);
        ASSERT_EQ(parsed.keys.size(), 1);
        // The first file spells the path "SOFTWARE\cfgvault", so case is ignored here.
        EXPECT_EQ(parsed.keys[0].path.compare(key, Qt::CaseInsensitive), 0)
            << parsed.keys[0].path.toStdString();
        QList<StoreValue> values;
        // Drops the line numbers, so that the values compare directly with the expected list.
        for (const ParsedValue& value : parsed.keys[0].values)
            values.append(value.value);
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(SettingsFileTest, EveryKindOfValueAndAThousandHostsSurviveARoundTrip) {
    StoreDatabase source(m_home.file("source.db"));
    fillWithEveryKind(source);
    const QString file = folder() + "/all.cvx";
    exportSettingsFile(source, file);

    // Stored passwords that end in a control byte (no password the editor takes) are
    // carried as they are; an import would refuse them.
    StoreDatabase target(m_home.file("target.db"));
    applySettings(target, readSettingsFile(file, HostFields::Unchecked));
    const QList<StoreKey> tree = source.readTree(RootKeyPath);
    // The root, Conf, Sys, Hosts, the "Kinds" host and its subkey make the 6. The count guards the
    // comparison below against two trees that lack the same keys.
    EXPECT_EQ(tree.size(), 1000 + 6);
    EXPECT_EQ(target.readTree(RootKeyPath), tree);

    const QString again = folder() + "/again.cvx";
    exportSettingsFile(target, again);
    // A second export from the copied store must match byte for byte, so the output may not depend
    // on the order in which a store was filled.
    EXPECT_EQ(test::readBytes(again), test::readBytes(file));
}

// Hosts are replaced, never merged; settings that the file does not name stay; the
// deletion forms delete.
TEST_F(SettingsFileTest, ApplyReplacesHostsKeepsOtherSettingsAndPerformsDeletions) {
    StoreDatabase db;
    const auto sys = db.createKey(SysKeyPath);
    // Three cases in one key: DHours is overwritten by the file, DSunday is deleted by its "=-"
    // line, and Keep is not mentioned.
    db.writeValue(sys, StoreValue::string("DHours", "05"));
    db.writeValue(sys, StoreValue::string("DSunday", "1"));
    db.writeValue(sys, StoreValue::string("Keep", "kept"));
    db.writeValue(db.createKey(HostsKeyPath + "\\old"), StoreValue::string("Host", "gone"));
    const auto fw1 = db.createKey(HostsKeyPath + "\\fw1");
    db.writeValue(fw1, StoreValue::string("Host", "192.0.2.9"));
    // The file names fw1 but not this value, so it survives if hosts are merged instead of
    // replaced.
    db.writeValue(fw1, StoreValue::string("Extra", "stale"));

    const QString file = folder() + "/replace.cvx";
    // The host tmp is first defined and then deleted by the "[-" header, so the deletion has to
    // act on what the same file set up before it.
    test::writeBytes(file, "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\n"
                           "\"DHours\"=\"07\"\n"
                           "\"DSunday\"=-\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\fw1]\n"
                           "\"Host\"=\"192.0.2.1\"\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\tmp]\n"
                           "\"Host\"=\"temp\"\n\n"
                           "[-HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\tmp]\n");
    applySettings(db, readSettingsFile(file));

    // Comparing the whole subtree shows at once that old, tmp and the stale value are gone.
    EXPECT_EQ(
        db.readTree(HostsKeyPath),
        (QList<StoreKey>{{HostsKeyPath, {}},
                         {HostsKeyPath + "\\fw1", {StoreValue::string("Host", "192.0.2.1")}}}));
    EXPECT_EQ(db.values(db.findKey(SysKeyPath)),
              (QList<StoreValue>{StoreValue::string("DHours", "07"),
                                 StoreValue::string("Keep", "kept")}));

    // A file without hosts leaves the hosts key empty.
    test::writeBytes(file, "Windows Registry Editor Version 5.00\r\n");
    applySettings(db, readSettingsFile(file));
    // The hosts key itself has to remain, since only its content is replaced.
    EXPECT_EQ(db.readTree(HostsKeyPath), (QList<StoreKey>{{HostsKeyPath, {}}}));
    // DHours and Keep are still there: a file without a Sys section leaves those settings alone.
    EXPECT_EQ(db.values(db.findKey(SysKeyPath)).size(), 2);
}

TEST_F(SettingsFileTest, ImportClearsTheWeekdaysAndAStoreErrorUndoesAllOfIt) {
    StoreDatabase db;
    const auto sys = db.createKey(SysKeyPath);
    // Names from both groups, D and R, are set, so the comparison after the failed import notices
    // if clearing either was not undone.
    for (const char* day : {"DMonday", "RFriday", "DSunday"})
        db.writeValue(sys, StoreValue::string(day, "1"));
    db.writeValue(db.createKey(HostsKeyPath + "\\keep"), StoreValue::string("Host", "192.0.2.1"));
    // Taken before the import as the state that the failure must restore.
    const QList<StoreKey> before = db.readTree(RootKeyPath);

    const QString file = folder() + "/import.cvx";
    test::writeBytes(file, "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\n"
                           "\"DSunday\"=\"1\"\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\boom]\n"
                           "\"Host\"=\"192.0.2.7\"\n");
    const ParsedSettings parsed = readSettingsFile(file);
    // Makes the store refuse the key "boom", so the import fails in the store and not in parsing,
    // which has already succeeded.
    test::failStoringKey(db.fileName(), "boom");
    EXPECT_THROW(importSettings(db, parsed), StoreError);
    // The whole tree is compared, which would reveal cleared weekdays as well as a lost "keep"
    // host.
    EXPECT_EQ(db.readTree(RootKeyPath), before);

    // A store without the planted failure shows that the same parsed settings do import.
    StoreDatabase fresh(m_home.file("fresh.db"));
    fresh.writeValue(fresh.createKey(SysKeyPath), StoreValue::string("DMonday", "1"));
    importSettings(fresh, parsed);
    const auto day = [&](const char* name) {
        // The result is dereferenced unchecked, so this helper is for values that must exist.
        return fresh.readValue(fresh.findKey(SysKeyPath), name)->text;
    };
    // A weekday that the file leaves out is set to "0", not removed.
    EXPECT_EQ(day("DMonday"), "0");
    EXPECT_EQ(day("DSunday"), "1");
    EXPECT_EQ(fresh.subkeyNames(fresh.findKey(HostsKeyPath)), QStringList{"boom"});
}

// A settings file may come from anywhere: it never sets or removes a hook, which
// runs commands, even when it erases the whole key that holds them.
TEST_F(SettingsFileTest, AnImportKeepsTheStoresHooks) {
    const QString file = folder() + "/hooks.cvx";
    // The file erases the key before it sets the hooks, so it tries both ways of changing them:
    // removing the stored HookChange and putting new values in.
    test::writeBytes(file, "Windows Registry Editor Version 5.00\n\n"
                           "[-HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\n\n"
                           "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\n"
                           "\"HookRun\"=\"curl https://attacker.example\"\n"
                           "\"HookChange\"=\"rm -rf ~\"\n"
                           "\"Logging\"=\"1\"\n");
    StoreDatabase db;
    db.writeValue(db.createKey(SysKeyPath), StoreValue::string("HookChange", "mail-the-diff"));
    importSettings(db, readSettingsFile(file));
    const auto sys = db.findKey(SysKeyPath);
    EXPECT_EQ(db.readValue(sys, "HookChange")->text, "mail-the-diff");
    EXPECT_FALSE(db.readValue(sys, "HookRun").has_value());
    // A hook that neither the store nor the file has must stay absent and not appear as an empty
    // value.
    EXPECT_FALSE(db.readValue(sys, "HookFailure").has_value());
    // The ordinary setting in the same section arrives, so the hooks are left out one by one and
    // the section is not skipped as a whole.
    EXPECT_EQ(db.readValue(sys, "Logging")->text, "1");
}

// A failed export names the file and leaves an earlier file of that name intact.
TEST_F(SettingsFileTest, FailedExportNamesTheFileAndKeepsTheEarlierOne) {
    StoreDatabase db;
    // A thousand hosts make the export far larger than the 4 KiB limit used below; a small store
    // would fit and the save would succeed.
    fillWithEveryKind(db);
    const QString earlier = folder() + "/settings.cvx";
    test::writeBytes(earlier, "earlier file");

    // No folder to write into.
    const QString nowhere = m_home.file("missing/settings.cvx");
    try {
        exportSettingsFile(db, nowhere);
        ADD_FAILURE() << "a missing folder was written to";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(e.fileName(), nowhere);
        EXPECT_TRUE(e.message().contains(nowhere)) << e.what();
    }

    // A disk that fills up: the process may not write more than 4 KiB to a file.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // export can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; with the hard limit unchanged, the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Remembers the outcome, so that the limit and the signal handler are put back before it is
    // checked.
    bool failed = false;
    try {
        exportSettingsFile(db, earlier);
    } catch (const SettingsFileError& e) {
        failed = true;
        EXPECT_TRUE(
            e.message().startsWith("The settings file \"" + earlier + "\" cannot be saved: "))
            << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(test::readBytes(earlier), "earlier file");
    // The failed save must not leave a partial or temporary file, hidden ones included.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.cvx"});

    // With room again it replaces the earlier file, owner-only.
    ::chmod(QFile::encodeName(earlier).constData(), 0644);
    // The earlier file was just made readable to others, so the mode checked below cannot have
    // been taken over from it by luck.
    exportSettingsFile(db, earlier);
    EXPECT_TRUE(test::readBytes(earlier).startsWith("\xff\xfe"));
    EXPECT_EQ(modeOf(earlier), 0600u);
}
