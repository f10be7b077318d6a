/*
 * Lists a host's versions beside the differences of the selected ones. reload() reads the list on
 * another thread and showListing() fills it and selects the newest row; the selection then starts
 * a comparison, also on another thread, whose answer showComparison() displays. Widgets are
 * touched only on the window's thread, since answers come back through future watchers. m_loading
 * keeps listings to one at a time, while comparisons may overlap and m_comparisonRequest tells
 * which one is still wanted.
 */
#include "gui/HistoryWindow.h"

#include "gui/DiffHighlighter.h"
#include "gui/HistoryVersionModel.h"
#include "gui/WidgetBuilders.h"

#include <QFontDatabase>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace cfgvault {

namespace {

// The diff from its first hunk on: the window names the versions itself, so
// git's file headers would only repeat the host's path.
QString hunksOf(const QByteArray& diff) {
    // Searching for "\n@@" finds a hunk header only at the start of a line. In "--- a\n@@ -1" it
    // is found at 5, and the text is taken from 6, past the line break. A diff without hunks gives
    // an empty text, which lets the view's placeholder show.
    const qsizetype first = diff.startsWith("@@") ? 0 : diff.indexOf("\n@@");
    return first < 0 ? QString() : QString::fromUtf8(diff.mid(first == 0 ? 0 : first + 1));
}

QString versionsKept(qsizetype count) {
    return count == 1 ? QStringLiteral("1 version kept")
                      : QStringLiteral("%1 versions kept").arg(QLocale().toString(count));
}

} // namespace

// Keeps one window for each folder and alias under the same parent: a second request reads the
// open one anew and brings it to the front. Without a parent there is nothing to search, so a new
// window is made each time.
HistoryWindow* HistoryWindow::open(QWidget* parent, const QString& storeFolder,
                                   const QString& alias) {
    HistoryWindow* window = nullptr;
    if (parent) {
        for (HistoryWindow* open : parent->findChildren<HistoryWindow*>()) {
            if (open->storeFolder() == storeFolder && open->alias() == alias)
                window = open;
        }
    }
    if (window) {
        window->reload();
    } else {
        // No reload() here, since the constructor already starts the first reading. Closing
        // deletes the window, so callers must not keep the pointer beyond that.
        window = new HistoryWindow(parent, storeFolder, alias);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HistoryWindow::HistoryWindow(QWidget* parent, const QString& storeFolder, const QString& alias)
    : QWidget(parent, Qt::Window), m_storeFolder(storeFolder), m_alias(alias) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("History of %1").arg(alias));
    buildLayout();
    // Connected before the first reload(), so that the end of the reading cannot be missed.
    connect(&m_listing, &QFutureWatcher<HistoryReader::Listing>::finished, this,
            [this] { showListing(m_listing.result()); });
    reload();
}

// A reading still under way finishes on its own thread; its answer goes nowhere.
HistoryWindow::~HistoryWindow() = default;

QString HistoryWindow::changeCount(int added, int removed) {
    return QStringLiteral("+%1 \u2212%2").arg(added).arg(removed);
}

void HistoryWindow::buildLayout() {
    statusText = widgets::named(new QLabel(this), QStringLiteral("statusText"));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildVersionPane());
    splitter->addWidget(buildDifferencePane());
    // The differences take the extra width when the window grows; the list keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({440, 560});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusText);
    layout->addWidget(splitter, 1);
    resize(1000, 640);
    // Connected only now, after buildVersionPane() has set the model: setModel() gives the view a
    // new selection model, and a connection to an earlier one would be lost.
    connect(versionList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::onSelectionChanged);
}

QWidget* HistoryWindow::buildVersionPane() {
    auto* listPane = new QWidget(this);
    versions = new HistoryVersionModel(this);
    versionList = widgets::named(new QTreeView(listPane), QStringLiteral("versionList"));
    versionList->setModel(versions);
    versionList->setRootIsDecorated(false);
    versionList->setUniformRowHeights(true); // a long history lays out without measuring rows
    versionList->setAllColumnsShowFocus(true);
    versionList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, which is how two versions are chosen for comparison.
    versionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QFontMetrics metrics = versionList->fontMetrics();
    // Widths come from sample texts in the list's font, so that no row needs measuring.
    versionList->setColumnWidth(
        HistoryVersionModel::DateColumn,
        metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00 PM  ")));
    versionList->setColumnWidth(HistoryVersionModel::SizeColumn,
                                metrics.horizontalAdvance(QStringLiteral("0,000,000 bytes ")));
    auto* versionsLabel = widgets::label(listPane, QStringLiteral("versionsLabel"),
                                         QStringLiteral("Versions:"), {}, versionList);
    restoreButton =
        widgets::named(new QPushButton(QStringLiteral("Restore to device\u2026"), listPane),
                       QStringLiteral("restoreButton"));
    restoreButton->setAccessibleName(restoreButton->text());
    restoreButton->setEnabled(false);
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        const QList<int> rows = selectedRows();
        // Checked again at the click, because version() needs exactly one valid row.
        if (rows.size() == 1 && m_runsAvailable)
            emit restoreRequested(m_alias, versions->version(rows.first()));
    });
    auto* buttonLine = new QHBoxLayout;
    buttonLine->addStretch(1);
    buttonLine->addWidget(restoreButton);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(versionsLabel);
    listLayout->addWidget(versionList);
    listLayout->addLayout(buttonLine);
    return listPane;
}

QWidget* HistoryWindow::buildDifferencePane() {
    auto* diffPane = new QWidget(this);
    diffView = widgets::named(new QPlainTextEdit(diffPane), QStringLiteral("diffView"));
    diffView->setReadOnly(true);
    diffView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set before the tab stop below, which is measured in this font.
    diffView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Configurations indent with tabs: four columns keep a deep rule in sight.
    diffView->setTabStopDistance(4 * diffView->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // The document owns the highlighter, so no pointer is kept.
    new DiffHighlighter(diffView->document());
    auto* diffLabel = widgets::label(diffPane, QStringLiteral("differencesLabel"),
                                     QStringLiteral("Differences:"), {}, diffView);
    rangeText = widgets::named(new QLabel(diffPane), QStringLiteral("rangeText"));
    changeCountText = widgets::named(new QLabel(diffPane), QStringLiteral("changeCountText"));
    auto* headerLine = new QHBoxLayout;
    headerLine->addWidget(diffLabel);
    headerLine->addWidget(rangeText, 1);
    headerLine->addWidget(changeCountText);
    auto* diffLayout = new QVBoxLayout(diffPane);
    diffLayout->setContentsMargins(0, 0, 0, 0);
    diffLayout->addLayout(headerLine);
    diffLayout->addWidget(diffView);
    return diffPane;
}

// Empties the window and starts a new listing. A call during a reading does nothing, as the answer
// on its way will fill the list.
void HistoryWindow::reload() {
    if (m_loading)
        return;
    m_loading = true;
    ++m_comparisonRequest; // the old list's differences are no longer wanted
    statusText->setText(loadingText());
    // The model's reset clears the selection without a selectionChanged signal, so the range, the
    // differences and the button are brought up to date by hand below.
    versions->setVersions({});
    rangeText->clear();
    clearDifferences(QString());
    refreshRestoreButton();
    // run() copies the folder and alias, so the reading does not depend on the window staying
    // alive.
    m_listing.setFuture(QtConcurrent::run(&HistoryReader::versions, m_storeFolder, m_alias));
}

// Ends the reading that reload() began. The model was emptied there, so with no history or a
// failure the list stays empty and the status line gives the reason.
void HistoryWindow::showListing(const HistoryReader::Listing& listing) {
    m_loading = false;
    switch (listing.outcome) {
    case HistoryReader::Outcome::NoHistory:
        statusText->setText(noVersionsText());
        break;
    case HistoryReader::Outcome::Failed:
        statusText->setText(listing.error);
        break;
    case HistoryReader::Outcome::Read:
        statusText->setText(listing.versions.isEmpty() ? noVersionsText()
                                                       : versionsKept(listing.versions.size()));
        versions->setVersions(listing.versions);
        break;
    }
    // Making the row current also selects it, which runs onSelectionChanged() and so starts the
    // first comparison before versionsShown is emitted.
    if (versions->rowCount() > 0)
        versionList->setCurrentIndex(versions->index(0, 0)); // the last change shows first
    refreshRestoreButton();
    emit versionsShown();
}

// The state is kept as well as applied, because each later change of selection works the button
// out again from it.
void HistoryWindow::setRunsAvailable(bool available) {
    m_runsAvailable = available;
    refreshRestoreButton();
}

// The row numbers come in no promised order; callers that need the newest or oldest must look for
// it.
QList<int> HistoryWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : versionList->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// One version is what a device can be given back; two selected are a comparison.
void HistoryWindow::refreshRestoreButton() {
    restoreButton->setEnabled(m_runsAvailable && selectedRows().size() == 1);
}

// Turns the selection into one comparison, always from the older version to the newer.
void HistoryWindow::onSelectionChanged() {
    refreshRestoreButton();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        ++m_comparisonRequest; // an answer still on its way is no longer wanted
        rangeText->clear();
        clearDifferences(QString());
        return;
    }
    // Rows run newest first: the highest row is the oldest version.
    const auto [newestRow, oldestRow] = std::minmax_element(rows.cbegin(), rows.cend());
    const HistoryVersion& newer = versions->version(*newestRow);
    const QString newerDate = HistoryVersionModel::dateText(newer);
    // Only the ends of the selection count: with rows 4, 1 and 2 selected, row 4 is compared with
    // row 1 and row 2 has no say.
    if (rows.size() > 1) {
        const HistoryVersion& older = versions->version(*oldestRow);
        compare(
            older.commitId, newer.commitId,
            QStringLiteral("from %1 to %2").arg(HistoryVersionModel::dateText(older), newerDate));
    } else if (*newestRow + 1 < versions->rowCount()) {
        compare(versions->version(*newestRow + 1).commitId, newer.commitId,
                QStringLiteral("%1 against the version before").arg(newerDate));
    } else {
        compare(QString(), newer.commitId, QStringLiteral("%1, the first version").arg(newerDate));
    }
}

// Takes a new number and starts a reading with a watcher of its own, so a quick change of
// selection need not wait for the reading before. The old diff text stays in view until the answer
// comes.
void HistoryWindow::compare(const QString& olderId, const QString& newerId, const QString& range) {
    const quint64 request = ++m_comparisonRequest;
    rangeText->setText(range);
    changeCountText->setText(loadingText());
    auto* watcher = new QFutureWatcher<HistoryReader::Comparison>(this);
    // Connected before setFuture(), so that a reading that ends at once is still noticed.
    connect(watcher, &QFutureWatcher<HistoryReader::Comparison>::finished, this, [this, watcher] {
        showComparison(watcher->result());
        // Deleted later, not here, because the watcher is still emitting this signal.
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&HistoryReader::compare, request, m_storeFolder, m_alias,
                                         olderId, newerId));
}

// Shows an answer only if it carries the latest number: when request 5 has been made, a late
// answer to 4 is dropped and differencesShown is not emitted for it.
void HistoryWindow::showComparison(const HistoryReader::Comparison& comparison) {
    if (comparison.request != m_comparisonRequest)
        return;
    if (comparison.outcome != HistoryReader::Outcome::Read) {
        // The history went away or broke since it was listed.
        clearDifferences(comparison.outcome == HistoryReader::Outcome::Failed ? comparison.error
                                                                              : noVersionsText());
    } else if (!comparison.diff.tooLarge.isEmpty()) {
        clearDifferences(comparison.diff.tooLarge);
    } else {
        changeCountText->setText(
            changeCount(comparison.diff.addedLines, comparison.diff.removedLines));
        // Seen only when the text set next is empty, that is, when the diff has no hunks.
        diffView->setPlaceholderText(QStringLiteral("No differences."));
        diffView->setPlainText(hunksOf(comparison.diff.text));
    }
    emit differencesShown();
}

// Leaves the pane without text or count; the placeholder then gives the reason, or nothing when it
// is empty. The range text is left to the caller.
void HistoryWindow::clearDifferences(const QString& placeholder) {
    changeCountText->clear();
    diffView->setPlaceholderText(placeholder);
    diffView->clear();
}

} // namespace cfgvault
