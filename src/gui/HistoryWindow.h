#pragma once

#include "gui/HistoryReader.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace cfgvault {

class HistoryVersionModel;

// The kept versions of one host's configuration, newest first, and what they
// changed: one selected version against the one before it, or two selected
// versions from the older to the newer, as a coloured unified diff; and the
// one selected version offered back to the device ("Restore to device…",
// which the main window runs). The repository is read off the window's
// thread, so neither this window nor the main window ever waits on it.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // The history window of `alias` in `storeFolder`, shown and raised: one per
    // host, so an open one comes to the front and reads the history anew.
    static HistoryWindow* open(QWidget* parent, const QString& storeFolder, const QString& alias);

    HistoryWindow(QWidget* parent, const QString& storeFolder, const QString& alias);
    ~HistoryWindow() override;

    const QString& storeFolder() const { return m_storeFolder; }
    const QString& alias() const { return m_alias; }
    // Whether the versions are being read; the list is empty meanwhile.
    bool isLoading() const { return m_loading; }

    // Reads the versions anew and selects the newest, whose last change shows.
    void reload();
    // Whether a run could start now: the restore is offered only then, as the
    // main window's other run controls are.
    void setRunsAvailable(bool available);

    // Controls, named for what they hold.
    QLabel* statusText = nullptr; // "Loading…", how many versions, or why there are none
    QTreeView* versionList = nullptr;
    HistoryVersionModel* versions = nullptr;
    QLabel* rangeText = nullptr;       // which versions the differences are between
    QLabel* changeCountText = nullptr; // "+3 −1"
    QPlainTextEdit* diffView = nullptr;
    QPushButton* restoreButton = nullptr; // "Restore to device…" for the one selected version

    static QString loadingText() { return QStringLiteral("Loading…"); }
    static QString noVersionsText() { return QStringLiteral("No versions kept yet."); }
    // "+3 −1": lines added and removed.
    static QString changeCount(int added, int removed);

signals:
    // The list is filled, or the reason it stays empty is shown.
    void versionsShown();
    // The differences of the selection are shown, or why they cannot be.
    void differencesShown();
    // The user asks for `version` of the host's configuration back on its device.
    void restoreRequested(const QString& alias, const cfgvault::HistoryVersion& version);

private:
    void buildLayout();
    QWidget* buildVersionPane();
    QWidget* buildDifferencePane();
    void showListing(const HistoryReader::Listing& listing);
    void onSelectionChanged();
    void compare(const QString& olderId, const QString& newerId, const QString& range);
    void showComparison(const HistoryReader::Comparison& comparison);
    void clearDifferences(const QString& placeholder);
    void refreshRestoreButton();
    QList<int> selectedRows() const;

    QString m_storeFolder;
    QString m_alias;
    bool m_loading = false;
    bool m_runsAvailable = true;
    QFutureWatcher<HistoryReader::Listing> m_listing;
    // Only the newest request's differences are shown: the user may select
    // faster than a diff is read.
    quint64 m_comparisonRequest = 0;
};

} // namespace cfgvault
