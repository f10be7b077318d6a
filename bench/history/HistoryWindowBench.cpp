// How soon the history window lists a host's 10,000 versions and shows its last
// change, and how long the window's event loop goes without turning meanwhile:
// the repository is read off the window's thread, so the gaps stay short even
// when the version index has to be worked out again from the commits.
#include "LongHistory.h"
#include "gui/HistoryVersionModel.h"
#include "gui/HistoryWindow.h"
#include "history/HistoryRepository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cfgvault;
using namespace cfgvault::bench;

namespace {

constexpr int Rounds = 7;

struct Opening {
    double openMs = 0;   // HistoryWindow::open returned: the window shows "Loading…"
    double listedMs = 0; // every version in the list
    double diffMs = 0;   // the newest version's change shown
    double longestGapMs = 0;
    int rows = 0;
};

double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens the window as the main window's History button does and waits for its
// first differences, timing the event loop's turns all along.
Opening openOnce(const QString& store) {
    Opening opening;
    QWidget mainWindow;
    QElapsedTimer timer;
    timer.start();
    HistoryWindow* window = HistoryWindow::open(&mainWindow, store, aliasOf(0));
    opening.openMs = elapsedMs(timer);

    QElapsedTimer sinceLastTurn;
    sinceLastTurn.start();
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        opening.longestGapMs = std::max(opening.longestGapMs, elapsedMs(sinceLastTurn));
        sinceLastTurn.restart();
    });
    turn.start();
    QEventLoop loop;
    QObject::connect(window, &HistoryWindow::versionsShown, [&] {
        opening.listedMs = elapsedMs(timer);
        opening.rows = window->versions->rowCount();
    });
    QObject::connect(window, &HistoryWindow::differencesShown, [&] {
        opening.diffMs = elapsedMs(timer);
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return opening;
}

bool rightListing(const Opening& opening) {
    if (opening.rows == Versions && opening.diffMs > 0)
        return true;
    std::fprintf(stderr, "history_window_bench: %d versions listed, not %d\n", opening.rows,
                 Versions);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir store;
    QList<HostConfiguration> hosts = longHistoryHosts();
    if (!store.isValid() || !writeLongHistory(store.path(), hosts))
        return 1;

    // The first listing works the version index out from the commits.
    const Opening rebuilding = openOnce(store.path());
    if (!rightListing(rebuilding))
        return 1;
    std::vector<double> openMs, listedMs, diffMs, gapMs;
    for (int round = 0; round < Rounds; ++round) {
        const Opening opening = openOnce(store.path());
        if (!rightListing(opening))
            return 1;
        openMs.push_back(opening.openMs);
        listedMs.push_back(opening.listedMs);
        diffMs.push_back(opening.diffMs);
        gapMs.push_back(opening.longestGapMs);
    }
    std::printf("history_window_open_ms: %.1f ms\n", median(openMs));
    std::printf("history_window_listed_10000_ms: %.1f ms\n", median(listedMs));
    std::printf("history_window_diff_ms: %.1f ms\n", median(diffMs));
    std::printf("history_window_longest_gap_ms: %.1f ms\n",
                *std::max_element(gapMs.begin(), gapMs.end()));
    std::printf("history_window_rebuild_listed_ms: %.0f ms\n", rebuilding.listedMs);
    std::printf("history_window_rebuild_longest_gap_ms: %.1f ms\n", rebuilding.longestGapMs);
    return 0;
}
