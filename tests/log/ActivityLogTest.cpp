#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/FieldText.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cfgvault;

TEST(getField, SplitsLikeTheLogTableAndTheScheduler) {
    const struct {
        const char* text;
        char separator;
        int n;
        const char* field;
    } cases[] = {
        {"a||b", '|', 2, "b"},      {"a|b", '|', 3, "b"},       {"abc", '|', 2, "abc"},
        {"12:05:00", ':', 3, "00"}, {"10:05:00", ':', 2, "05"}, {"a|b|", '|', 3, ""},
        {"d|t|m|x", '|', 3, "m"},   {"", '|', 1, ""},           {"|x", '|', 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getField(c.text, QChar(c.separator), c.n), QString(c.field))
            << c.text << " field " << c.n;
}

TEST(ActivityLog, SeparatorLineHasItsShape) {
    const QString line = logSeparatorLine();
    EXPECT_EQ(line.size(), 169);
    EXPECT_EQ(getField(line, '|', 1), QString(18, '-'));
    EXPECT_EQ(getField(line, '|', 2), QString(15, '-'));
    EXPECT_EQ(getField(line, '|', 3), QString(134, '-'));
}

TEST(ActivityLog, AppendsCrLfLinesOwnerOnlyAndFailsLoudly) {
    test::TempHome home;
    const QString path = home.file("cfgvault.log");
    appendLogLine("12/15/26|22:00:00|[Inf] one", path);
    appendLogLine(logSeparatorLine(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              ("12/15/26|22:00:00|[Inf] one\r\n" + logSeparatorLine() + "\r\n").toUtf8());
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(appendLogLine("x", home.file("missing/folder/cfgvault.log")), std::runtime_error);
}

// A link in the place of the log is never followed: the write fails as any
// write of the log does, and what the link points at stays as it was.
TEST(ActivityLog, ALinkInThePlaceOfTheLogIsNeverFollowed) {
    test::TempHome home;
    const QString outside = home.file("elsewhere.txt");
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("kept\n");
    target.close();
    const QString path = home.file("cfgvault.log");
    ASSERT_TRUE(QFile::link(outside, path));
    try {
        appendLogLine("x", path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot write the log file '" + path +
                                                   "': it is a symbolic link, which is never "
                                                   "followed");
    }
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "kept\n");
    target.close();

    // Nor does the table read it, or create what a dangling one points at.
    LogTableModel model;
    EXPECT_THROW(model.reload(path), std::runtime_error);
    EXPECT_EQ(model.rowCount(), 1);
    const QString dangling = home.file("dangling.log");
    ASSERT_TRUE(QFile::link(home.file("nowhere.txt"), dangling));
    EXPECT_THROW(model.reload(dangling), std::runtime_error);
    EXPECT_FALSE(QFile::exists(home.file("nowhere.txt")));
}

TEST(LogTableModel, ShowsNewestFirstAndKeepsRowsOnEmptyReloads) {
    test::TempHome home;
    const QString path = home.file("cfgvault.log");
    LogTableModel model;
    EXPECT_EQ(model.rowCount(), 1); // one blank row before anything is loaded

    model.reload(path); // a missing file is created empty; the table stays
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(model.rowCount(), 1);

    for (const char* line : {"d1|t1|[Inf] first", "d2|t2|[Err] second", "d3|t3|[Inf] third"})
        appendLogLine(line, path);
    appendLogLine(logSeparatorLine(), path);
    model.reload(path);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.cell(0, 1), QString(18, '-'));
    EXPECT_EQ(model.cell(2, 2), "[Inf] third");
    EXPECT_EQ(model.cell(1, 4), "t1");

    // A shorter log drops the rows of the longer one; lone LF ends a line too.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("a|b|only\nc|d|newest");
    file.close();
    model.reload(path);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cell(2, 1), "newest");
    EXPECT_EQ(model.cell(2, 2), "only");

    // An existing empty file leaves the table as it was.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    model.reload(path);
    EXPECT_EQ(model.rowCount(), 2);

    model.clear();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.cell(2, 1), "");
}

TEST(ActivityLog, EntryLineCarriesDateAndTimeInTheUsersPatterns) {
    const QDateTime moment(QDate(2026, 12, 15), QTime(22, 5, 7));
    const struct {
        DateTimeFormats formats;
        QString line;
    } cases[] = {
        // What strftime's %x and %X wrote in the C locale.
        {DateTimeFormats::fallback(), "12/15/26|22:05:07|[Inf] x"},
        {{.date = "yyyy-MM-dd", .time = "HH:mm:ss"}, "2026-12-15|22:05:07|[Inf] x"},
        // Names and digits the same in every process, whatever its locale.
        {{.date = "ddd d MMM yyyy", .time = "h:mm:ss AP"}, "Tue 15 Dec 2026|10:05:07 PM|[Inf] x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logEntryLine("[Inf] x", c.formats, moment), c.line);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        EXPECT_EQ(logEntryLine("[Inf] x", c.formats, moment), c.line);
        QLocale::setDefault(before);
    }
}

TEST(LogTableModel, AFileChangedBehindItsBackIsReloadedNeverShownInPieces) {
    int argc = 1;
    char name[] = "log_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    test::TempHome home;
    const QString path = home.file("cfgvault.log");
    for (const char* line : {"d1|t1|[Inf] first", "d2|t2|[Inf] second"})
        appendLogLine(line, path);
    LogTableModel model;
    model.reload(path);
    EXPECT_EQ(model.cell(2, 1), "[Inf] second"); // read and kept

    // Another program rewrites the log: longer lines at other offsets.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("day one|time one|[Err] rewritten one\r\nday two|time two|[Err] rewritten two\r\n"
               "day three|time three|[Inf] rewritten three\r\n");
    file.close();
    EXPECT_EQ(model.cell(2, 1), "[Inf] second"); // what was loaded
    EXPECT_EQ(model.cell(2, 2), "");             // not read yet: no piece of a line
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.cell(2, 1), "[Inf] rewritten three");
    EXPECT_EQ(model.cell(0, 3), "day one");

    // Lines appended meanwhile are taken in too.
    appendLogLine("d4|t4|[Inf] appended", path);
    EXPECT_EQ(model.cell(2, 2), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(model.cell(2, 1), "[Inf] appended");
}
