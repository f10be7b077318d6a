#include "device/BackupFile.h"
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

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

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
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m0n0wall><descr>M\xFCnchen</descr>",
         true},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<pfsense><descr>\x93\x80\x94</descr>",
         true},
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n<m0n0wall/>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupFile::holdsConfiguration(c.body), c.configuration) << c.body.toStdString();
}

TEST(BackupFileTest, FileNameNeverHoldsASeparator) {
    const QDateTime moment(QDate(2024, 3, 7), QTime(9, 5));
    QString date = ShortDateText(moment);
    date.replace('/', '-').replace('\\', '-');
    const struct {
        QString host, name;
    } cases[] = {
        {"10.0.0.1", "config-10.0.0.1-" + date + ".xml"},
        {"fw.example.org", "config-fw.example.org-" + date + ".xml"},
        {"a/b\\c", "config-a-b-c-" + date + ".xml"},
    };
    for (const auto& c : cases) {
        const QString name = BackupFile::fileName(c.host, moment);
        EXPECT_EQ(name, c.name);
        EXPECT_FALSE(name.contains('/') || name.contains('\\')) << name.toStdString();
    }
}

TEST(BackupFileTest, ReplacesTheFileOwnerOnlyAndLeavesNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config-h-d.xml");
    BackupFile::write(path, "first");
    BackupFile::write(path, QByteArray("second\r\n\0\xff", 10));
    EXPECT_EQ(contentOf(path), QByteArray("second\r\n\0\xff", 10));
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"config-h-d.xml"});
}

TEST(BackupFileTest, ALinkInThePlaceOfTheFileIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.xml");
    BackupFile::write(outside, "<m0n0wall>elsewhere</m0n0wall>");
    ASSERT_TRUE(QDir(dir.path()).mkdir("fw"));
    const QString path = dir.filePath("fw/config-h-d.xml");
    ASSERT_TRUE(QFile::link(outside, path));
    BackupFile::write(path, "<m0n0wall>new</m0n0wall>");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contentOf(path), "<m0n0wall>new</m0n0wall>");
    EXPECT_EQ(contentOf(outside), "<m0n0wall>elsewhere</m0n0wall>");
}

TEST(BackupFileTest, AFailedWriteKeepsTheCopyThatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config-h-d.xml");
    BackupFile::write(path, "<m0n0wall>old</m0n0wall>");
    // Large writes go to the file at once; small ones a file buffer would hold
    // back until the very end.
    for (const qsizetype size : {64 * 1024, 8 * 1024}) {
        {
            FileSizeLimit full(4096);
            EXPECT_THROW(BackupFile::write(path, QByteArray(size, 'x')), std::runtime_error);
        }
        EXPECT_EQ(contentOf(path), "<m0n0wall>old</m0n0wall>") << size;
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"config-h-d.xml"});
    }
}

TEST(BackupFileTest, MissingFolderIsAnErrorNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("absent/config-h-d.xml");
    try {
        BackupFile::write(path, "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Cannot write the backup file '" + path + "': No such file or directory");
    }
}
