// "history" and "diff": the kept versions of a host's configuration, run as the
// built program in real processes over real repositories, each test with its
// own home.
#include "history/HistoryRepository.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/TerminalProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Result = CommandResult;

// A configuration of 20 lines; `edit` changes some before it is joined.
QByteArray configuration(const std::function<void(QList<QByteArray>&)>& edit = {}) {
    // The index in this list is the number in the rule: lines[0] is the XML declaration, lines[1]
    // to lines[18] hold rules 1 to 18 and lines[19] is the closing tag. An edit that inserts or
    // removes a line shifts the indexes after it.
    QList<QByteArray> lines{"<?xml version=\"1.0\"?>"};
    for (int rule = 1; rule <= 18; ++rule)
        lines << "  <rule>" + QByteArray::number(rule) + "</rule>";
    lines << "</m0n0wall>";
    if (edit)
        edit(lines);
    // join puts a newline only between lines, so the last one is added here and the closing tag is
    // a complete line in every diff.
    return lines.join('\n') + '\n';
}

const QByteArray FirstVersion = configuration();
const QByteArray SecondVersion =
    configuration([](QList<QByteArray>& lines) { lines[5] = "  <rule>5 changed</rule>"; });
// Built from the base again, so the change to rule 5 is repeated; without it the diff against
// SecondVersion would also take that change back. What is left is rule 12 changed and one line
// inserted between rules 15 and 16: two lines added, one removed.
const QByteArray ThirdVersion = configuration([](QList<QByteArray>& lines) {
    lines[5] = "  <rule>5 changed</rule>";
    lines[12] = "  <rule>12 changed</rule>";
    lines.insert(16, "  <rule>added</rule>");
});

// A local time, so the table can be checked against 02:00:30 whatever the time zone of the
// machine.
QDateTime at(int day) {
    return QDateTime(QDate(2026, 12, day), QTime(2, 0, 30));
}

// The lines of a diff that add or remove, without the file headers.
QStringList changedLines(const QString& diff) {
    // The headers are told apart by their first three characters alone, so a changed line whose
    // own text starts with ++ or -- would be dropped as well. The configurations here have no such
    // line.
    QStringList lines;
    for (const QString& line : diff.split('\n'))
        if ((line.startsWith('+') && !line.startsWith("+++")) ||
            (line.startsWith('-') && !line.startsWith("---")))
            lines << line;
    return lines;
}

// Each test starts with a store folder and two known hosts but no history. Tests that need
// versions call keepVersions first; until then m_commits is empty. Versions are committed straight
// to the repository, so no device has to answer at the hosts' address.
class HistoryCommandTest : public ::testing::Test {
protected:
    HistoryCommandTest() {
        m_store = m_home.path() + "/backups";
        QDir().mkpath(m_store);
        setSys("Path", m_store);
        storeHost({.alias = "fw1", .host = "127.0.0.1"});
        storeHost({.alias = "lab", .host = "127.0.0.1"});
    }

    // Three versions of fw1, and a run between that changed lab only.
    void keepVersions() {
        HistoryRepository history(m_store);
        m_commits
            << history.commitRun(at(1), {{"fw1", FirstVersion}, {"lab", "<lab/>\n"}}).commitId;
        m_commits << history.commitRun(at(2), {{"fw1", SecondVersion}}).commitId;
        // fw1 is handed over unchanged here, so this run must not show up as a version of it. Its
        // id is left out of m_commits, whose entries 0, 1 and 2 are therefore the runs of days 1,
        // 2 and 4.
        history.commitRun(at(3), {{"fw1", SecondVersion}, {"lab", "<lab>2</lab>\n"}});
        m_commits << history.commitRun(at(4), {{"fw1", ThirdVersion}}).commitId;
    }

    Result run(const QStringList& arguments) const {
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    // Runs the program with its standard streams on a terminal, as a user does.
    QByteArray runOnTerminal(const QStringList& arguments, int exitCode) const {
        // The qualification is needed: the member function of the same name hides the helper, and
        // an unqualified call would find only the member with its two parameters.
        return test::runOnTerminal(CFGVAULT_EXE, arguments, m_home.path(), exitCode);
    }

    // Runs the program with its output to a pipe; the bytes it wrote.
    QByteArray runToPipe(const QStringList& arguments) const {
        QProcess process;
        process.setWorkingDirectory(m_home.path());
        process.start(CFGVAULT_EXE, arguments);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // so cannot be used in a function that returns one.
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Handed back undecoded, since the tests compare bytes that are not valid UTF-8 and would
        // not survive a conversion to text.
        return process.readAllStandardOutput();
    }

    TempHome m_home;
    QString m_store;
    QStringList m_commits; // fw1's versions, oldest first
};

TEST_F(HistoryCommandTest, HistoryListsTheVersionsNewestFirst) {
    keepVersions();
    const Result table = run({"history", "fw1"});
    EXPECT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_EQ(table.err, QString());
    // A header and three versions. ASSERT, because the lines are indexed below.
    ASSERT_EQ(table.lines().size(), 4) << table.out.toStdString();
    EXPECT_EQ(table.lines()[0].split(' ', Qt::SkipEmptyParts),
              QStringList({"Version", "Date", "Size", "Change"}));
    // Splitting at runs of spaces leaves the column widths free. The count in the last column is
    // lines added plus lines removed: 2 + 1 = 3 for the newest version, 1 + 1 = 2 for the one
    // before.
    const QList<QStringList> rows = {
        {m_commits[2].left(12), "2026-12-04", "02:00:30", QString::number(ThirdVersion.size()),
         "changed", "3", "lines"},
        {m_commits[1].left(12), "2026-12-02", "02:00:30", QString::number(SecondVersion.size()),
         "changed", "2", "lines"},
        {m_commits[0].left(12), "2026-12-01", "02:00:30", QString::number(FirstVersion.size()),
         "first"},
    };
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(table.lines()[row + 1].split(' ', Qt::SkipEmptyParts), rows[row]);

    // JSON for scripts, the alias without regard to case as the store takes it.
    const Result json = run({"history", "FW1", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonArray versions = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(versions.size(), 3);
    const QJsonObject newest = versions[0].toObject();
    // Compared as a point in time, so the exact ISO spelling is left open; the comparison of the
    // whole object below then takes the date as it was printed.
    EXPECT_EQ(QDateTime::fromString(newest["date"].toString(), Qt::ISODate), at(4));
    // Comparing the whole object also catches a key too many or one missing. The id is the full
    // one here, where the table shows 12 characters.
    EXPECT_EQ(newest, (QJsonObject{{"id", m_commits[2]},
                                   {"date", newest["date"]},
                                   {"size", ThirdVersion.size()},
                                   {"added", 2},
                                   {"removed", 1},
                                   {"first", false}}));
    EXPECT_EQ(versions[2].toObject()["first"], QJsonValue(true));
    // The oldest version has nothing before it, so all 20 lines of the configuration count as
    // added.
    EXPECT_EQ(versions[2].toObject()["added"], QJsonValue(20));
}

TEST_F(HistoryCommandTest, DiffShowsTheLastChangeOrTheVersionsNamed) {
    keepVersions();
    const Result last = run({"diff", "fw1"});
    EXPECT_EQ(last.exitCode, 0) << last.err.toStdString();
    EXPECT_TRUE(last.out.startsWith("diff --git a/fw1/config.xml b/fw1/config.xml\n"));
    EXPECT_TRUE(last.out.contains("\n@@ "));
    EXPECT_TRUE(last.out.contains("\n   <rule>11</rule>\n")); // context
    EXPECT_EQ(
        changedLines(last.out),
        QStringList({"-  <rule>12</rule>", "+  <rule>12 changed</rule>", "+  <rule>added</rule>"}));
    EXPECT_FALSE(last.out.contains('\x1b')); // no colour on a pipe

    // OLD alone is compared with the newest; abbreviations as history prints them.
    const Result sinceFirst = run({"diff", "fw1", m_commits[0].left(12)});
    EXPECT_EQ(sinceFirst.exitCode, 0);
    // Rules 5 and 12 each give one line removed and one added, and the inserted rule gives one
    // more added.
    EXPECT_EQ(changedLines(sinceFirst.out).size(), 5); // +3 -2

    // The two ids are cut to different lengths, as each may be abbreviated on its own. The newest
    // version is not involved, so only the change of rule 5 may appear.
    const Result named = run({"diff", "fw1", m_commits[0].left(7), m_commits[1].left(12)});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_EQ(changedLines(named.out),
              QStringList({"-  <rule>5</rule>", "+  <rule>5 changed</rule>"}));
}

TEST_F(HistoryCommandTest, DiffIsColouredOnATerminal) {
    keepVersions();
    const QByteArray shown = runOnTerminal({"diff", "fw1"}, 0);
    // 32 is green, 31 red and 36 cyan; the sequence without a number resets the colour before the
    // line ends.
    EXPECT_TRUE(shown.contains("\x1b[32m+  <rule>added</rule>\x1b[m")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\x1b[31m-  <rule>12</rule>\x1b[m"));
    EXPECT_TRUE(shown.contains("\x1b[36m@@ -"));
    // The terminal turns each newline into a carriage return and a newline. Finding the line
    // directly between two of these proves that no escape sequence surrounds it.
    EXPECT_TRUE(shown.contains("\r\n   <rule>11</rule>\r\n")); // context stays plain
}

// NO_COLOR set to anything (no-color.org) or a dumb terminal: the same diff
// without a colour; an empty NO_COLOR asks for nothing.
TEST_F(HistoryCommandTest, DiffOnATerminalLeavesColoursOutWhenTheUserSaysSo) {
    keepVersions();
    const struct {
        const char* noColour; // nullptr: not set
        const char* term;
        bool coloured;
    } cases[] = {
        {"1", "xterm", false},
        {"", "xterm", true},
        {nullptr, "dumb", false},
        {nullptr, "xterm-256color", true},
    };
    for (const auto& c : cases) {
        // The null pointer has to be replaced before it is joined on, as a std::string cannot be
        // built from one.
        SCOPED_TRACE(std::string("NO_COLOR=") + (c.noColour ? c.noColour : "(unset)") +
                     " TERM=" + c.term);
        ScopedEnvironment environment;
        // An optional holding an empty array sets the variable to nothing, while nullopt stands
        // for a variable that is not set; the second and fourth cases depend on the difference.
        environment.set("NO_COLOR",
                        c.noColour ? std::optional<QByteArray>(c.noColour) : std::nullopt);
        environment.set("TERM", QByteArray(c.term));
        const QByteArray shown = runOnTerminal({"diff", "fw1"}, 0);
        EXPECT_TRUE(shown.contains("+  <rule>added</rule>")) << shown.toStdString();
        // The configurations of keepVersions contain no escape character, so one in the output can
        // only come from the colouring.
        EXPECT_EQ(shown.contains('\x1b'), c.coloured) << shown.toStdString();
    }
}

// A configuration's escape sequences could hide a line of the diff (here an added
// rule that erases itself) or take over the terminal: on a terminal they show as
// text, while a pipe gets every byte as the device sent it.
TEST_F(HistoryCommandTest, DiffShowsControlCharactersOnATerminalAndPipesEveryByte) {
    // The first sequence erases the line and the second moves the cursor up, so the text that
    // follows would be written over the line before.
    const QByteArray hidden = "  <rule>pass any</rule>\x1b[2K\x1b[1A";
    // A delete, a bell, a carriage return, the control character U+009B in its two UTF-8 bytes, a
    // tab, and a byte that is never valid in UTF-8.
    const QByteArray odd = "  <rule>x\x7f\x07\r\xc2\x9b\tend\xff</rule>";
    {
        HistoryRepository history(m_store);
        history.commitRun(at(1), {{"fw1", FirstVersion}});
        history.commitRun(at(2), {{"fw1", configuration([&](QList<QByteArray>& lines) {
                                       // The insertion at 8 leaves index 3 where it was, so the
                                       // next line still replaces rule 3.
                                       lines.insert(8, hidden);
                                       lines[3] = odd;
                                   })}});
    }

    const QByteArray shown = runOnTerminal({"diff", "fw1"}, 0);
    EXPECT_TRUE(shown.contains("\x1b[32m+  <rule>pass any</rule>^[[2K^[[1A\x1b[m"))
        << shown.toStdString();
    // The caret form is the character with bit 0x40 flipped: 0x07 becomes G (0x47), 0x0d becomes M
    // and 0x7f becomes a question mark. U+009B is written out as hex, the tab stays, and the
    // invalid byte becomes the replacement character U+FFFD.
    EXPECT_TRUE(shown.contains("+  <rule>x^?^G^M\\x9b\tend\xef\xbf\xbd</rule>\x1b[m"))
        << shown.toStdString();
    // The escape character alone cannot be looked for, as the colours use it, nor the carriage
    // return, which the terminal puts at each line end.
    for (const QByteArray& raw : {QByteArray("\x1b[2K"), QByteArray("\x1b[1A"), QByteArray("\x7f"),
                                  QByteArray("\x07"), QByteArray("\xc2\x9b")})
        EXPECT_FALSE(shown.contains(raw)) << raw.toStdString();

    const QByteArray piped = runToPipe({"diff", "fw1"});
    EXPECT_TRUE(piped.contains("\n+" + hidden + "\n")) << piped.toStdString();
    EXPECT_TRUE(piped.contains("\n+" + odd + "\n")) << piped.toStdString();
    // Neither the configuration nor the diff around it contains a caret, so one here would mean
    // that the terminal's spelling had reached the pipe.
    EXPECT_FALSE(piped.contains('^'));
}

TEST_F(HistoryCommandTest, ARemovedHostKeepsItsHistory) {
    keepVersions();
    ASSERT_EQ(run({"host", "remove", "fw1"}).exitCode, 0);
    // A name is accepted as long as versions of it are kept, even when no host has it any more;
    // the header and all three versions are still there.
    EXPECT_EQ(run({"history", "fw1"}).lines().size(), 4);
    const Result diff = run({"diff", "fw1"});
    EXPECT_EQ(diff.exitCode, 0);
    EXPECT_EQ(changedLines(diff.out).size(), 3);
}

TEST_F(HistoryCommandTest, AHostWithoutVersionsListsNoneAndHasNoDiff) {
    // No history at all: nothing is listed, and none is made for asking.
    for (const QString& alias : {"fw1", "lab"}) {
        const Result table = run({"history", alias});
        EXPECT_EQ(table.exitCode, 0);
        // Not even the table's header is printed, and there is no message: an empty history is not
        // an error.
        EXPECT_EQ(table.out + table.err, QString());
    }
    // simplified() folds the line break between the brackets into one space.
    EXPECT_EQ(run({"history", "fw1", "--json"}).out.simplified(), QString("[ ]"));
    const Result diff = run({"diff", "fw1"});
    // 1 means that there is nothing to compare, apart from the 2 of a usage error.
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(diff.out, QString());
    EXPECT_EQ(diff.err, QString("cfgvault: no versions of 'fw1' are kept yet\n"));
    // Has to be checked before the commit below, which creates the history.
    EXPECT_FALSE(HistoryRepository::existsIn(m_store));

    // A history without this host.
    HistoryRepository(m_store).commitRun(at(1), {{"lab", "<lab/>\n"}});
    storeHost({.alias = "fw2", .host = "127.0.0.1"});
    EXPECT_EQ(run({"history", "fw2"}).out, QString());
    EXPECT_EQ(run({"diff", "fw2"}).exitCode, 1);
}

TEST_F(HistoryCommandTest, UsageErrorsEndWithExitCode2AndOneLine) {
    keepVersions();
    struct Case {
        QStringList arguments;
        QString message;
    };
    // An empty message means that only the form is checked: one line that starts with the
    // program's name.
    const QList<Case> cases = {
        {{"history"}, "cfgvault: history takes one ALIAS\n"},
        {{"history", "fw1", "lab"}, "cfgvault: history takes one ALIAS\n"},
        {{"history", "nohost"},
         "cfgvault: no host is named 'nohost' and no versions of it are kept\n"},
        {{"diff"}, "cfgvault: diff takes ALIAS [OLD [NEW]]\n"},
        {{"diff", "fw1", "a", "b", "c"}, "cfgvault: diff takes ALIAS [OLD [NEW]]\n"},
        {{"diff", "nohost"},
         "cfgvault: no host is named 'nohost' and no versions of it are kept\n"},
        {{"diff", "fw1", "0123456789ab"}, ""},
        {{"diff", "fw1", m_commits[0], "nonsense"}, ""},
        {{"history", "fw1", "--bogus"}, "cfgvault: Unknown option 'bogus'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err.count('\n'), 1);
        EXPECT_TRUE(result.err.startsWith("cfgvault: "));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.err, c.message);
        }
    }

    // Comes after the cases, since every later run reads the changed path and would stop at the
    // missing folder.
    setSys("Path", m_home.path() + "/gone");
    const Result gone = run({"history", "fw1"});
    EXPECT_EQ(gone.exitCode, 2);
    EXPECT_EQ(gone.err, "cfgvault: the store folder '" + m_home.path() + "/gone' does not exist\n");
}

TEST_F(HistoryCommandTest, BothCommandsHaveTheirHelp) {
    const Result program = run({"--help"});
    EXPECT_TRUE(program.out.contains("\n  history  ")) << program.out.toStdString();
    EXPECT_TRUE(program.out.contains("\n  diff  "));
    EXPECT_TRUE(program.out.contains("<store folder>/.history"));
    EXPECT_TRUE(
        run({"history", "--help"}).out.startsWith("Usage: cfgvault history [options] ALIAS\n"));
    const Result diff = run({"diff", "--help"});
    EXPECT_EQ(diff.exitCode, 0);
    EXPECT_TRUE(diff.out.startsWith("Usage: cfgvault diff [options] ALIAS [OLD [NEW]]\n"));
    // The help text may be wrapped anywhere, so the line breaks are folded into spaces before the
    // phrase is looked for.
    EXPECT_TRUE(diff.out.simplified().contains("exit status is 1 when no version"));
}

} // namespace
