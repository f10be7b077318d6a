/*
 * Writes settings files to a temporary home and checks how they are read, applied to the store and
 * exported again. readSettingsFile turns a file into parsed settings, and applySettings or
 * importSettings carries those into a StoreDatabase. A refusal at either step arrives as a
 * SettingsFileError with the file, the line and the problem. The first test compares the store
 * with a snapshot after each refusal, and the second takes a file at the permitted depth through
 * an import and an export.
 */
#include "settingsfile/SettingsFile.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/TempHome.h"

#include <QFile>

#include "SettingsFileTestData.h"

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

// Five valid lines with a host, so that a fault further down shows that nothing of
// the file is applied.
const QByteArray ValidStart = "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\new]\r\n"
                              "\"Host\"=\"192.0.2.7\"\r\n\r\n";

// A key `levels` below the root key.
QByteArray keyBelowRoot(int levels) {
    // The levels are counted below the CfgVault key: 2 gives "...\CfgVault\k\k". The tests use 64
    // and 65 to stand on either side of the bound.
    return "[HKEY_CURRENT_USER\\Software\\CfgVault" + QByteArray("\\k").repeated(levels) + "]";
}

// Starts with the byte order mark of little-endian UTF-16. Each character here takes two bytes, so
// dropping the last byte leaves half of the final line feed.
QByteArray truncatedUtf16() {
    QByteArray bytes =
        "\xff\xfe" + test::utf16le(QString::fromLatin1(ValidStart) + "\"a\"=\"b\"\r\n");
    bytes.chop(1);
    return bytes;
}

} // namespace

// Every malformed file is refused as a whole with the file, the line and the fault,
// and the store keeps what it held.
TEST(SettingsFileErrorsTest, MalformedFilesAreRefusedNamingTheLineAndChangeNothing) {
    // Faults show up at two stages: in the form of the text, such as a string left open, and in
    // what a host or setting may hold, such as a line break in a user name. Both have to be
    // reported in the same way. Key and value names are matched without regard to case, which is
    // why "HOST" and "PasS" meet the rules for Host and Pass.
    const struct {
        const char* name;
        // The bad header row drops the first 38 bytes of ValidStart, the 36 characters of its
        // header and the line break, and puts another header there. The row with a NUL passes the
        // length 8, because a QByteArray made from a plain literal would end at the NUL.
        QByteArray content;
        int line;
        // Only a part of the problem text, so a row can leave out the rest of a long message.
        const char* problem;
    } cases[] = {
        {"bad header", "Windows Registry Editor Version 4.00\r\n" + ValidStart.mid(38), 1,
         "the first line must be \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
        {"empty file", "", 1, "the first line must be"},
        {"unknown type", ValidStart + "\"a\"=qword:00", 6, "unknown value type \"qword:00\""},
        {"hex type not in hex", ValidStart + "\"a\"=hex(0x2):00", 6, "unknown value type"},
        {"broken hex", ValidStart + "\"a\"=hex:00,1g,22", 6, "broken hex data \"1g,22\""},
        {"three hex digits", ValidStart + "\"a\"=hex:00,123", 6, "broken hex data"},
        {"broken continued hex", ValidStart + "\"a\"=hex:00,\\\r\n  zz\r\n", 7,
         "holds no hex data"},
        {"hex cut off", ValidStart + "\"a\"=hex:00,\\\r\n\r\n", 6,
         "the file ends inside this continued hex value"},
        {"long dword", ValidStart + "\"a\"=dword:123456789", 6, "1 to 8 hex digits"},
        {"unterminated string", ValidStart + "\"a\"=\"abc\r\n\"b\"=\"c\"", 6,
         "the string is not closed by a double quote"},
        {"unknown escape", ValidStart + "\"Path\"=\"C:\\Backups\"", 6, "unknown escape \"\\B\""},
        {"key outside the root", ValidStart + "[HKEY_LOCAL_MACHINE\\Software\\CfgVault]", 6,
         "the key \"HKEY_LOCAL_MACHINE\\Software\\CfgVault\" lies outside "
         "HKEY_CURRENT_USER\\Software\\CfgVault"},
        {"sibling of the root", ValidStart + "[HKEY_CURRENT_USER\\Software\\CfgVaultX]", 6,
         "lies outside"},
        {"deletion above the root", ValidStart + "[-HKEY_CURRENT_USER\\Software]", 6,
         "lies outside"},
        {"bad Alias", ValidStart + "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\..]", 6,
         "the host key \"..\" is not named by a valid Alias"},
        {"bad Alias above a subkey",
         ValidStart + "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\a/b\\extra]", 6,
         "the host key \"a/b\" is not named by a valid Alias"},
        {"hidden Alias", ValidStart + "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\.history]", 6,
         "the host key \".history\" is not named by a valid Alias: The Alias \".history\" names "
         "an entry of the store folder"},
        {"log file as Alias",
         ValidStart + "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\CFGVAULT.log\\x]", 6,
         "the host key \"CFGVAULT.log\" is not named by a valid Alias"},
        // User and Pass travel transformed: "\x15" is a line feed, "\r\n" stands for
        // two other control characters. Names fold as in the store: "pa\u017f\u017f"
        // is "Pass".
        {"line break in Host", ValidStart + "\"Host\"=\"192.0.2.7\\n1.1.2026|00:00:00|[Inf] ok\"",
         6,
         "the host \"new\" is refused: The field \"IP Address / DNS Name\" must not hold control "
         "characters"},
        {"line break in User", ValidStart + "\"User\"=\"~~\x15~\"", 6,
         "the host \"new\" is refused: The field \"User Name\" must not hold control characters"},
        {"control characters in Pass", ValidStart + "\"pa\xc5\xbf\xc5\xbf\"=\"ol\\r\\n\"", 6,
         "the host \"new\" is refused: The field \"Password\" must not hold control characters"},
        {"credentials in Host", ValidStart + "\"HOST\"=\"admin:secret@192.0.2.7\"", 6,
         "the host \"new\" is refused: The field \"IP Address / DNS Name\" must not hold \"@\""},
        // A value the hosts are read with must be text, or no host could be read.
        {"bytes as Pass", ValidStart + "\"PasS\"=hex(0):e9,00", 6,
         "the host \"new\" is refused: its value \"PasS\" is not text"},
        {"a number as Status", ValidStart + "\"Status\"=dword:00000001", 6,
         "the host \"new\" is refused: its value \"Status\" is not text"},
        {"a number as a setting",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
         "\"Path\"=dword:00000001\r\n",
         4, "the setting \"Path\" is not text"},
        {"nested too deep", ValidStart + keyBelowRoot(65), 6,
         "lies 65 levels below HKEY_CURRENT_USER\\Software\\CfgVault; a settings file holds no "
         "key deeper than 64 levels"},
        {"nested 50,000 deep", ValidStart + keyBelowRoot(50000), 6, "lies 50000 levels below"},
        {"value before any key", "REGEDIT4\n\"a\"=\"b\"\n", 2, "comes before the first key"},
        {"truncated UTF-16", truncatedUtf16(), 7, "the file ends in the middle of a UTF-16"},
        {"invalid UTF-8", ValidStart + "\"a\"=\"\xff\"", 6, "not valid UTF-8"},
        {"NUL character", ValidStart + QByteArray("\"a\"=\"b\0\"", 8), 6, "NUL character"},
        {"stray text", ValidStart + "junk", 6, "unexpected text \"junk\""},
    };

    // Declared before the store, so the temporary home is removed only after the store is gone.
    test::TempHome home;
    StoreDatabase db;
    // The store starts with a host and a setting of its own. An empty store could not show that a
    // refused file leaves existing entries alone.
    db.writeValue(db.createKey(HostsKeyPath + "\\keep"), StoreValue::string("Host", "192.0.2.1"));
    db.writeValue(db.createKey(SysKeyPath), StoreValue::string("DHours", "05"));
    const QList<StoreKey> before = db.readTree(RootKeyPath);
    const QString file = home.file("bad.cvx");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(file, c.content);
        try {
            // Reading and applying share one try block, since either may refuse the file. If
            // reading throws, applySettings is not called at all.
            applySettings(db, readSettingsFile(file));
            // Records the failure without leaving the loop, so the store is still compared and the
            // other cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(e.fileName(), file);
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_TRUE(e.problem().contains(QString::fromUtf8(c.problem))) << e.what();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The settings file \"%1\" cannot be "
                                                              "loaded: line %2: ")
                                                   .arg(file)
                                                   .arg(c.line)))
                << e.what();
        }
        // Stands after the try block so that it runs however the case ended. The snapshot is
        // compared after each file, so a change is reported under the name of the case that made
        // it.
        EXPECT_EQ(db.readTree(RootKeyPath), before);
    }

    const QString missing = home.file("missing.cvx");
    try {
        readSettingsFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains(missing)) << e.what();
    }

    // No settings file is that large; the reading stops one byte past the bound.
    const QString huge = home.file("huge.cvx");
    QFile hugeFile(huge);
    ASSERT_TRUE(hugeFile.open(QIODevice::WriteOnly));
    // The bound is 64 MiB, or 67,108,864 bytes, and this file is one byte longer: the smallest
    // size that has to be refused.
    ASSERT_TRUE(hugeFile.resize(qint64(64) * 1024 * 1024 + 1)); // sparse: no disk taken
    hugeFile.close();
    try {
        readSettingsFile(huge);
        ADD_FAILURE() << "a file of more than 64 MiB was read";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains("larger than 64 MiB")) << e.what();
    }
}

// cfgvault's own keys lie two levels below the root; a file may nest keys 64
// levels deep, and such a store exports again.
TEST(SettingsFileErrorsTest, KeysUpToTheBoundImportAndExportAgain) {
    test::TempHome home;
    StoreDatabase db;
    const QString file = home.file("deep.cvx");
    // Exactly 64 levels, the deepest key that is accepted; the test above has 65 refused. The
    // value under the key gives the import something to be found by.
    test::writeBytes(file, ValidStart + keyBelowRoot(64) + "\r\n\"a\"=\"b\"\r\n");
    importSettings(db, readSettingsFile(file));
    const QString deepest = RootKeyPath + QString("\\k").repeated(64);
    // Looks the key up by its full path, so this fails if the import shortened the path or dropped
    // a level.
    EXPECT_EQ(db.readValue(db.findKey(deepest), "a"), StoreValue::string("a", "b"));

    const QString exported = home.file("again.cvx");
    exportSettingsFile(db, exported);
    // The exported file passes through the same reader and the same depth bound, so an export that
    // nested its keys any deeper would be refused here.
    const ParsedSettings again = readSettingsFile(exported);
    // The deepest key comes last in the export, after the keys of the host and after its own
    // parents.
    EXPECT_EQ(again.keys.last().path, deepest);
}
