/*
 * Tests the two halves of keeping a backup: deciding whether an answer is a configuration at all,
 * and putting it on disk under a name built from host and date. The verdict is tested twice,
 * through BackupFile::holdsConfiguration on a whole body and through ConfigurationCheck, which
 * takes pieces with add, then gives its verdict in finish and its reason in failure. The file
 * tests each work in a temporary folder of their own and look at content, mode bits and the full
 * folder listing, so that a stray file left by a write shows up too. Failures are expected as
 * std::runtime_error with a message naming the path.
 */
#include "device/BackupFile.h"
#include "device/ConfigurationCheck.h"
#include "log/ActivityLog.h"
#include "support/QtPrinters.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// The marker for a file that cannot be opened keeps it apart from an empty one in a failed
// comparison.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and System widen the listing to dot files and dangling links, which a plain listing
// leaves out; sorting by name makes it comparable with a fixed list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A configuration as an appliance hands it out.
QByteArray deviceConfiguration() {
    // The literal is split after \xBC because a hex escape takes all hex digits that follow: the
    // "c" of "cke" would become part of it.
    return "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n"
           "\t<descr>Br\xC3\xBC"
           "cke &amp; Co</descr>\n</m0n0wall>\n";
}

} // namespace

// What may stand before the root depends on order: blanks or a byte order mark may lead, but a
// mark after a blank is refused, and a comment before the root passes after an XML declaration but
// not as the very first thing.
TEST(BackupFileTest, TellsConfigurationsFromPages) {
    const struct {
        QByteArray body;
        bool configuration;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<m0n0wall></m0n0wall>", true},
        {" \r\n\t<?xml version=\"1.0\"?><pfsense/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<m0n0wall/>", true},
        {"<m0n0wall><version>1.2</version></m0n0wall>", true},
        {"<?xml version=\"1.0\"?>\n<!-- saved --><!DOCTYPE m0n0wall>\n<m0n0wall/>", true},
        {"", false},
        {"   \r\n", false},
        {"<html><head><title>Login</title></head></html>", false},
        {"\n<HTML><BODY>401</BODY></HTML>", false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>", false},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">"
         "\n<html xmlns=\"http://www.w3.org/1999/xhtml\">",
         false},
        {"<?xml version=\"1.0\"?>", false},
        {"Bad request token. Please make sure cookies are enabled and try again.", false},
        {"<!-- comment first --><m0n0wall/>", false},
        {"< m0n0wall/>", false},
        // Answers cut short before the root's start tag ends.
        {"\n<?xml version=\"1.0\"?><?x", false},
        {"\r\n<?xml version=\"1.0\"?>\r\n<!-- cut", false},
        {"<?xml version=\"1.0\"?><!DOCTYPE m0n0wall", false},
        {"<?xml version=\"1.0\"?><!-- saved --><?php echo", false},
        {"<?xml version=\"1.0\"?>\n<m0n0wall", false},
        {"<?xml vers", false},
        {" <", false},
        {" \xEF\xBB\xBF<m0n0wall/>", false},
        // The declared encoding does not matter, whether the reader knows it or not.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m0n0wall><descr>M\xFCnchen</descr>"
         "</m0n0wall>",
         true},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<pfsense><descr>\x93\x80\x94</descr>"
         "</pfsense>\n",
         true},
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n<m0n0wall/>", true},
        // Answers cut short after the root's start tag: the root never closes.
        {"<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n", false},
        {"<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</vers", false},
        {"<m0n0wall><descr>M\xC3", false},
        {"<pfsense><![CDATA[key", false},
        {"<opnsense a=\"1", false},
        // After the root: only comments, instructions and blanks, each complete.
        {"<m0n0wall/>\r\n<!-- saved -->\n<?cfg done?>\n", true},
        {"<m0n0wall/>\n<!-- cut", false},
        {"<m0n0wall/>\n<?cfg", false},
        {"<m0n0wall/>trailing text", false},
        {"<m0n0wall/><m0n0wall/>", false},
        {"<m0n0wall/>\xC3", false},
        // Not well-formed inside.
        {"<m0n0wall><a></m0n0wall>", false},
        {"<m0n0wall><a b=\"1\" b=\"2\"/></m0n0wall>", false},
        // A character XML cannot carry reads as U+FFFD, as a byte that is no UTF-8.
        {"<m0n0wall><descr>\x01\x1f\xEF\xBF\xBF</descr></m0n0wall>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupFile::holdsConfiguration(c.body), c.configuration) << c.body.toStdString();
}

// The check is fed an answer as it arrives: its verdict must not depend on
// where the pieces end, inside a tag, a UTF-8 sequence or the byte order mark,
// nor on a piece that comes after the root closed.
TEST(BackupFileTest, TheVerdictDoesNotDependOnHowTheAnswerArrives) {
    const QByteArray bodies[] = {
        deviceConfiguration(),
        "\xEF\xBB\xBF <?xml version=\"1.0\"?><!-- a --><m0n0wall><d>M\xC3\xBCnchen \xF0\x9F\x94\xA5"
        "\xFF</d></m0n0wall>\n<!-- b -->\n",
        "<m0n0wall/>\n<!-- cut",
        "<m0n0wall/><m0n0wall/>",
        "<m0n0wall/> x",
        "<m0n0wall><a>1</a>",
        "<html><body>Login</body></html>",
        "\xEF\xBB<m0n0wall/>",
        "<m0n0wall/>\r\r\n\xEF\xBB\xBF\r\n", // a byte order mark after the root
    };
    for (const QByteArray& body : bodies) {
        // The verdict on the whole body is the yardstick here, so this test shows agreement
        // between the two ways, not that the verdict is right; the table of the test above does
        // that.
        const bool whole = BackupFile::holdsConfiguration(body);
        // The bound includes the size itself, so the first and the last round hand over an empty
        // piece. The 13 bytes of "<m0n0wall/> x" give 14 splits, from 0+13 to 13+0.
        for (qsizetype at = 0; at <= body.size(); ++at) {
            // A check gathers state over its add calls, so each split needs a fresh one.
            ConfigurationCheck check;
            check.add(body.first(at));
            check.add(body.sliced(at));
            EXPECT_EQ(check.finish(), whole) << body.toStdString() << " split at " << at;
        }
        // One byte per call cuts all multi-byte sequences at once: F0 9F 94 A5 arrives in four
        // calls, which no single split above does.
        ConfigurationCheck bytes;
        for (const char c : body)
            bytes.add(QByteArrayView(&c, 1));
        EXPECT_EQ(bytes.finish(), whole) << body.toStdString() << " byte by byte";
    }
}

TEST(BackupFileTest, ACheckThatRefusesSaysWhy) {
    const struct {
        QByteArray body;
        // Empty for a body that passes, otherwise the beginning of the expected message.
        QString reason;
    } cases[] = {
        {deviceConfiguration(), ""},
        {deviceConfiguration().left(40), "The answer ends before its configuration does: it was "
                                         "cut off on the way."},
        {"<html><body>Login</body></html>",
         "The answer is not a configuration (a login or error page, or empty)."},
        {"", "The answer is not a configuration (a login or error page, or empty)."},
        {"<m0n0wall><a></m0n0wall>", "The answer is no well-formed configuration: "},
    };
    for (const auto& c : cases) {
        ConfigurationCheck check;
        // The second body is cut at 40 bytes: 22 for the declaration line, 11 for the root's line,
        // a tab and "<versi". The root is open by then, so the answer counts as cut off and not as
        // a foreign page.
        check.add(c.body);
        EXPECT_EQ(check.finish(), c.reason.isEmpty()) << c.body.toStdString();
        // Every string starts with an empty one, so a passing body needs the isEmpty test instead.
        // A prefix is enough for the rest because the message for malformed content goes on after
        // its colon with details not compared here.
        EXPECT_TRUE(c.reason.isEmpty() ? check.failure().isEmpty()
                                       : check.failure().startsWith(c.reason))
            << check.failure().toStdString();
    }
}

TEST(BackupFileTest, FileNameNeverHoldsASeparator) {
    // Day, month and year all differ and day and month have one digit, so swapped fields or a lost
    // leading zero change the name.
    const QDateTime moment(QDate(2024, 3, 7), QTime(9, 5));
    const struct {
        QString host, date, name;
    } cases[] = {
        // The C locale's short date, as strftime wrote it: names stay as they were.
        {"10.0.0.1", "MM/dd/yy", "config-10.0.0.1-03-07-24.xml"},
        {"fw.example.org", "yyyy-MM-dd", "config-fw.example.org-2024-03-07.xml"},
        {"a/b\\c", "dd/MM/yyyy", "config-a-b-c-07-03-2024.xml"},
        {"[::1]", "yyyy\\MM\\dd", "config-[::1]-2024-03-07.xml"},
        // Characters other systems refuse in a name, for a store on a shared drive.
        {"h", "'<'yyyy'>' MM:dd '*?\"'", "config-h--2024- 03-07 ---.xml"},
        // Time fields stay letters: one file per day.
        {"h", "yyyyMMdd'T'HHmm", "config-h-20240307THHmm.xml"},
    };
    for (const auto& c : cases) {
        // Refused characters turn into one dash each: the quoted date pattern formats to <2024>
        // 03:07 *?" and ends up as -2024- 03-07 ---. The colons of the host [::1] stay, while one
        // in the date is replaced. The time format passed along leaves no trace in the name.
        const QString name =
            BackupFile::fileName(c.host, moment, {.date = c.date, .time = "HH:mm:ss"});
        EXPECT_EQ(name, c.name) << c.date.toStdString();
        // Holds apart from the exact names, so a changed expectation in the table cannot let a
        // separator in.
        EXPECT_FALSE(name.contains('/') || name.contains('\\')) << name.toStdString();
    }
}

TEST(BackupFileTest, ReplacesTheFileOwnerOnlyAndLeavesNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config-h-d.xml");
    BackupFile::write(path, "first");
    // The explicit length of 10 keeps the zero byte and the \xff after it, where a plain literal
    // would end at the zero. It also shows that the line ending is written untranslated.
    BackupFile::write(path, QByteArray("second\r\n\0\xff", 10));
    EXPECT_EQ(contentOf(path), QByteArray("second\r\n\0\xff", 10));
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The listing includes hidden entries, so a temporary file left beside the target would fail
    // this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"config-h-d.xml"});
}

// A link in the place of a host's folder or day file is never followed, nor
// replaced: the write fails naming it.
TEST(BackupFileTest, ALinkInThePlaceOfTheFolderOrTheFileIsRefusedNotWrittenThrough) {
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir(dir.path()).mkdir("outside"));
    BackupFile::write(outside + "/config-h-d.xml", "<m0n0wall>elsewhere</m0n0wall>");
    // Two layouts: "fw" is a real folder whose day file is a link, "lab" is itself a link to a
    // folder. Both lead to the same outside file, so following either would change its content.
    ASSERT_TRUE(QDir(dir.path()).mkdir("fw"));
    ASSERT_TRUE(QFile::link(outside + "/config-h-d.xml", dir.filePath("fw/config-h-d.xml")));
    ASSERT_TRUE(QFile::link(outside, dir.filePath("lab")));
    const struct {
        QString folder, link;
    } cases[] = {
        {dir.filePath("fw"), dir.filePath("fw/config-h-d.xml")},
        {dir.filePath("lab"), dir.filePath("lab")},
    };
    for (const auto& c : cases) {
        try {
            BackupFile::writeInFolder(c.folder, "config-h-d.xml", "<m0n0wall>new</m0n0wall>");
            ADD_FAILURE() << "no error for " << c.folder.toStdString();
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains("symbolic link") && message.contains(c.link))
                << message.toStdString();
        }
        // isSymLink looks at the link itself, not its target, so this fails if the write put a
        // regular file or folder in its place.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
    }
    EXPECT_EQ(contentOf(outside + "/config-h-d.xml"), "<m0n0wall>elsewhere</m0n0wall>");
    EXPECT_EQ(entriesOf(outside), QStringList{"config-h-d.xml"});
}

TEST(BackupFileTest, AFolderThatCannotBeMadeFailsTheWriteNamingWhy) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("cfgvault.log"));
    // Opening for writing creates an empty file, which then occupies the name the folder would
    // need.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        QString folder, reason;
    } cases[] = {
        {dir.filePath("cfgvault.log"),
         "'" + dir.filePath("cfgvault.log") + "' is there and is no folder"},
        {dir.filePath(QString(300, 'a')), "its folder cannot be made: File name too long"},
    };
    // The second folder name has 300 characters, more than the 255 bytes common file systems allow
    // for one name, so the reason comes from the system.
    for (const auto& c : cases) {
        try {
            BackupFile::writeInFolder(c.folder, "config-h-d.xml", "<m0n0wall/>");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot write the backup file '" + c.folder +
                                                       "/config-h-d.xml': " + c.reason);
        }
    }
    // Must come before the successful write below, which adds "fw" to the same folder.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"cfgvault.log"});
    // Unlike write, writeInFolder makes a missing folder, open to its owner alone, and returns the
    // path of the file it wrote.
    EXPECT_EQ(BackupFile::writeInFolder(dir.filePath("fw"), "config-h-d.xml", "<m0n0wall/>"),
              dir.filePath("fw/config-h-d.xml"));
    struct stat st {};
    ::stat(QFile::encodeName(dir.filePath("fw")).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(BackupFileTest, AFailedWriteKeepsTheCopyThatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config-h-d.xml");
    BackupFile::write(path, "<m0n0wall>old</m0n0wall>");
    // Large writes go to the file at once; small ones a file buffer would hold
    // back until the very end.
    for (const qsizetype size : {64 * 1024, 8 * 1024}) {
        {
            // Both sizes, 65536 and 8192 bytes, exceed the limit of 4096, while the old copy of 24
            // bytes fits. The inner block ends the limit's scope before the checks below.
            FileSizeLimit full(4096);
            EXPECT_THROW(BackupFile::write(path, QByteArray(size, 'x')), std::runtime_error);
        }
        EXPECT_EQ(contentOf(path), "<m0n0wall>old</m0n0wall>") << size;
        // The failed write must also take away whatever it had begun, or a partial file would be
        // listed here.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"config-h-d.xml"});
    }
}

TEST(BackupFileTest, MissingFolderIsAnErrorNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("absent/config-h-d.xml");
    try {
        // Plain write expects its folder to be there and passes on the system's reason when it is
        // not.
        BackupFile::write(path, "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Cannot write the backup file '" + path + "': No such file or directory");
    }
}
