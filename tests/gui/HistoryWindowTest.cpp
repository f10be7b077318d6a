// The history window over real repositories made by HistoryRepository in
// temporary stores, its reading off the window's thread included.
#include "gui/HistoryWindow.h"
#include "gui/HistoryVersionModel.h"
#include "history/HistoryRepository.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace cfgvault;

namespace {

// A configuration of 20 lines; `edit` changes some before it is joined.
QByteArray configuration(const std::function<void(QList<QByteArray>&)>& edit = {}) {
    // The XML line takes index 0, so rule n sits at index n and the closing tag at 19: 1 + 18 + 1
    // = 20 lines. The edits below rely on this.
    QList<QByteArray> lines{"<?xml version=\"1.0\"?>"};
    for (int rule = 1; rule <= 18; ++rule)
        lines << "  <rule>" + QByteArray::number(rule) + "</rule>";
    lines << "</m0n0wall>";
    if (edit)
        edit(lines);
    // The closing newline makes the last line a complete one, as in the other versions.
    return lines.join('\n') + '\n';
}

// The three versions the tests keep: the second changes one line, the third
// changes another and adds one.
const QByteArray FirstVersion = configuration();
const QByteArray SecondVersion =
    configuration([](QList<QByteArray>& lines) { lines[5] = "  <rule>5 changed</rule>"; });
const QByteArray ThirdVersion = configuration([](QList<QByteArray>& lines) {
    // Repeats the second version's edit, so that the step from second to third holds only the
    // changes below.
    lines[5] = "  <rule>5 changed</rule>";
    lines[12] = "  <rule>12 changed</rule>";
    // Goes between rules 15 and 16 and moves the later ones down by one. It comes last, so the
    // indexes used above still match their rules.
    lines.insert(16, "  <rule>added</rule>");
});

// Only the day varies, so a higher number is always a later run.
QDateTime at(int day) {
    return QDateTime(QDate(2026, 12, day), QTime(2, 0));
}

QString cell(const HistoryWindow& window, int row, int column) {
    return window.versions->index(row, column).data().toString();
}

// The foreground the highlighter gave the first line of the diff view that
// starts with `prefix`.
QColor colourOfLine(const QPlainTextEdit* view, const QString& prefix) {
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // A syntax highlighter keeps its colours in the block's layout and not in the document's
        // own character formats, so they have to be read from there.
        if (block.text().startsWith(prefix) && !block.layout()->formats().isEmpty())
            return block.layout()->formats().first().format.foreground().color();
    }
    // An invalid colour, whose channels are all 0, so the "greener than red" kind of check fails
    // too when no line was coloured.
    return {};
}

void selectRows(HistoryWindow& window, const QList<int>& rows) {
    QItemSelection selection;
    // One index per row is enough, as the Rows flag widens it to the full row.
    for (int row : rows)
        selection.select(window.versions->index(row, 0), window.versions->index(row, 0));
    // All rows go in with one call that replaces the old selection, so the window does not pass
    // through a half-made selection on the way.
    window.versionList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // The folder is made anew for each test and starts without a history.
    QString m_store;
    QStringList m_commits; // the three runs' commits, oldest first

    // Keeps the three versions of fw1, and one of lab between them.
    void keepVersions() {
        // Four runs, but only three versions of fw1: the run of day 3 brings the same fw1 content
        // again and changes lab alone. Its commit is therefore not put in m_commits, and the list
        // must not show it for fw1.
        HistoryRepository history(m_store);
        m_commits
            << history.commitRun(at(1), {{"fw1", FirstVersion}, {"lab", "<lab/>\n"}}).commitId;
        m_commits << history.commitRun(at(2), {{"fw1", SecondVersion}}).commitId;
        history.commitRun(at(3), {{"fw1", SecondVersion}, {"lab", "<lab>2</lab>\n"}});
        m_commits << history.commitRun(at(4), {{"fw1", ThirdVersion}}).commitId;
    }

    std::unique_ptr<HistoryWindow> openOnFw1() const {
        auto window = std::make_unique<HistoryWindow>(nullptr, m_store, "fw1");
        window->show();
        return window;
    }

    // Waits for the differences of the selection, read off the window's thread.
    bool waitForDifferences(HistoryWindow& window) {
        // The spy is created after the reading has been started, yet misses nothing: the result
        // arrives through the event loop, which does not turn until wait(). Code that runs the
        // loop between the selection and this call would break that.
        QSignalSpy shown(&window, &HistoryWindow::differencesShown);
        return shown.wait(10000);
    }

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        m_store = m_home->file("store");
        QVERIFY(QDir().mkpath(m_store));
        // One test object serves all the tests, so commits of the test before would otherwise
        // remain.
        m_commits.clear();
    }
    void cleanup() {
        // Readings of closed windows finish before their store goes.
        QThreadPool::globalInstance()->waitForDone(10000);
        m_home.reset();
    }

    void listsTheVersionsNewestFirstOnceTheEventLoopTurns() {
        keepVersions();
        QWidget mainWindow;
        HistoryWindow* window = HistoryWindow::open(&mainWindow, m_store, "fw1");
        QCOMPARE(window->windowTitle(), QString("History of fw1"));
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        // Nothing is read on the window's thread: the list fills later.
        QVERIFY(window->isLoading());
        QCOMPARE(window->statusText->text(), HistoryWindow::loadingText());
        QCOMPARE(window->versions->rowCount(), 0);
        QVERIFY(QTest::qWaitFor([&] { return window->versions->rowCount() == 3; }, 10000));

        QCOMPARE(window->statusText->text(), QString("3 versions kept"));
        // m_commits is oldest first and the list newest first, hence the reversed order.
        const QStringList newestFirst{m_commits[2], m_commits[1], m_commits[0]};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(window->versions->version(row).commitId, newestFirst[row]);
            QCOMPARE(cell(*window, row, HistoryVersionModel::DateColumn),
                     HistoryVersionModel::dateText(window->versions->version(row)));
        }
        QCOMPARE(window->versions->version(0).runTime, at(4));
        // Added and removed lines are counted together: against the second version, rule 12 is
        // replaced (one removed, one added) and one line is new, which makes 3. The row below has
        // a single replaced line, so 2.
        QCOMPARE(cell(*window, 0, HistoryVersionModel::ChangeColumn), QString("changed 3 lines"));
        QCOMPARE(cell(*window, 1, HistoryVersionModel::ChangeColumn), QString("changed 2 lines"));
        // The oldest version has nothing before it to be compared with.
        QCOMPARE(cell(*window, 2, HistoryVersionModel::ChangeColumn), QString("first"));
        QCOMPARE(cell(*window, 0, HistoryVersionModel::SizeColumn),
                 QLocale().toString(ThirdVersion.size()) + " bytes");

        // The History button again: the same window, read anew.
        QCOMPARE(HistoryWindow::open(&mainWindow, m_store, "fw1"), window);
        QVERIFY(QTest::qWaitFor([&] { return window->versions->rowCount() == 3; }, 10000));
        // Windows are kept apart by host, so lab gets its own.
        QVERIFY(HistoryWindow::open(&mainWindow, m_store, "lab") != window);
    }

    void oneSelectedVersionShowsItsChangeInColour() {
        keepVersions();
        const auto window = openOnFw1();
        QVERIFY(waitForDifferences(*window));
        // The newest is selected at first: the last change.
        QCOMPARE(window->changeCountText->text(), QString("+2 \u22121"));
        const QString diff = window->diffView->toPlainText();
        QVERIFY(diff.startsWith("@@"));
        // The leading newline ties the match to the start of a line. After the one-character
        // marker come the two spaces of the configuration's own indent.
        QVERIFY(diff.contains("\n-  <rule>12</rule>\n+  <rule>12 changed</rule>\n"));
        QVERIFY(diff.contains("\n+  <rule>added</rule>\n"));
        // An unchanged line has a space as its marker, hence three spaces here.
        QVERIFY(diff.contains("\n   <rule>11</rule>\n")); // context
        const QColor added = colourOfLine(window->diffView, "+");
        const QColor removed = colourOfLine(window->diffView, "-");
        // Compares channels instead of exact colours, so the shades may change as long as added
        // stays greenish and removed reddish.
        QVERIFY(added.green() > added.red());
        QVERIFY(removed.red() > removed.green());
        const QColor hunk = colourOfLine(window->diffView, "@@");
        QVERIFY(hunk.isValid() && hunk != added && hunk != removed);

        // The second version against the first: rule 5 replaced, one line each way.
        selectRows(*window, {1});
        QVERIFY(waitForDifferences(*window));
        QCOMPARE(window->changeCountText->text(), QString("+1 \u22121"));
        selectRows(*window, {2}); // the first version: every line added
        QVERIFY(waitForDifferences(*window));
        QCOMPARE(window->changeCountText->text(), QString("+20 \u22120"));
    }

    void twoSelectedVersionsShowTheDifferencesFromTheOlderToTheNewer() {
        keepVersions();
        const auto window = openOnFw1();
        // Uses up the signal of the first reading; otherwise the wait after the new selection
        // could end on that one and check the old differences.
        QVERIFY(waitForDifferences(*window)); // the last change, shown first
        // Leaves out the middle version, so both steps add up: rules 5 and 12 replaced and one
        // line inserted, which gives 3 added and 2 removed.
        selectRows(*window, {0, 2});
        QVERIFY(waitForDifferences(*window));
        QCOMPARE(window->changeCountText->text(), QString("+3 \u22122"));
        const QString diff = window->diffView->toPlainText();
        QVERIFY(diff.contains("\n-  <rule>5</rule>\n+  <rule>5 changed</rule>\n"));
        QVERIFY(diff.contains("\n+  <rule>added</rule>\n"));
        // Row 2 is the oldest, so the range starts there although row 0 was selected first.
        QVERIFY(window->rangeText->text().startsWith(
            "from " + HistoryVersionModel::dateText(window->versions->version(2)) + " to "));
    }

    void aStoreWithoutHistoryShowsSoAndCreatesNone() {
        HistoryWindow window(nullptr, m_store, "fw1");
        // Connected before the event loop turns, so the signal cannot come too early.
        QSignalSpy shown(&window, &HistoryWindow::versionsShown);
        QVERIFY(shown.wait(10000));
        QCOMPARE(window.statusText->text(), HistoryWindow::noVersionsText());
        QCOMPARE(window.versions->rowCount(), 0);
        // Just looking at the history must not create a repository in the store.
        QVERIFY(!HistoryRepository::existsIn(m_store));
    }

    void aHistoryThatCannotBeReadShowsWhy() {
        // A plain file stands where the repository folder would be, so there is something to find
        // but nothing that can be opened as a history.
        QFile notARepository(HistoryRepository::folderIn(m_store));
        QVERIFY(notARepository.open(QIODevice::WriteOnly));
        notARepository.write("not a repository");
        // Closing flushes the text to disk before the window reads, and allows the file to be
        // opened again below.
        notARepository.close();
        HistoryWindow window(nullptr, m_store, "fw1");
        QSignalSpy shown(&window, &HistoryWindow::versionsShown);
        QVERIFY(shown.wait(10000));
        // Only the start is fixed; the rest depends on the reason.
        QVERIFY(window.statusText->text().startsWith("Cannot"));
        QCOMPARE(window.versions->rowCount(), 0);
        // The failed reading must leave the file as it was, neither replaced nor repaired.
        QVERIFY(notARepository.open(QIODevice::ReadOnly));
        QCOMPARE(notARepository.readAll(), QByteArray("not a repository"));
    }

    void everyControlIsNamedByItsLabel() {
        HistoryWindow window(nullptr, m_store, "fw1");
        for (QLabel* label : window.findChildren<QLabel*>()) {
            // Labels without a buddy, which name no control, are passed over.
            if (label->buddy())
                QCOMPARE(label->buddy()->accessibleName(), label->text());
        }
        // Checked by name as well, because the loop above would also pass if no label had a buddy.
        QCOMPARE(window.versionList->accessibleName(), QString("Versions:"));
        QCOMPARE(window.diffView->accessibleName(), QString("Differences:"));
        QVERIFY(window.diffView->isReadOnly());
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
