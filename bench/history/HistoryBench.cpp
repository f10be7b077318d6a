// What keeping every version costs a backup run, against writing the day files
// alone, and how fast a host's versions list in a long history.
#include "LongHistory.h"
#include "device/BackupFile.h"
#include "history/HistoryRepository.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cfgvault;
using namespace cfgvault::bench;

namespace {

constexpr int Hosts = 200;
constexpr int ChangedHosts = 10;
constexpr int ConfigurationBytes = 100 * 1024;
constexpr int Rounds = 7;

// Takes its own copy, so sorting leaves the caller's rounds in order. With 7 values it returns
// index 3, the middle one; an even count would give the upper of the two middle values. The list
// must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Times the day files and the history commit separately over the same hosts in each round, then
// compares the medians. Returns false as soon as a commit reports another number of changed hosts
// than was changed.
bool commitCost(const QString& store) {
    QList<HostConfiguration> hosts;
    for (int host = 0; host < Hosts; ++host) {
        hosts.append({aliasOf(host), configuration(host, ConfigurationBytes)});
        QDir(store).mkdir(aliasOf(host));
    }
    HistoryRepository history(store);
    QDateTime runTime(QDate(2026, 12, 1), QTime(2, 0));
    // This first commit is not timed: it gives the rounds a history to build on, so that they
    // measure runs where few hosts changed.
    history.commitRun(runTime, hosts);
    std::vector<double> filesMs;
    std::vector<double> historyMs;
    for (int round = 1; round <= Rounds; ++round) {
        runTime = runTime.addDays(1);
        // Picks hosts 20 apart: round 1 changes 7, 27, up to 187, and round 7 wraps from 189 to 9.
        // The ten are distinct within a round, which the count check below relies on.
        for (int k = 0; k < ChangedHosts; ++k)
            change(hosts[(round * 7 + k * Hosts / ChangedHosts) % Hosts].bytes, round);
        QElapsedTimer timer;
        timer.start();
        // All 200 files are written, changed or not, as the baseline the history is measured
        // against.
        for (const HostConfiguration& host : hosts)
            BackupFile::write(
                store + '/' + host.alias + '/' +
                    BackupFile::fileName(host.alias, runTime, DateTimeFormats::fallback()),
                host.bytes);
        filesMs.push_back(elapsedMs(timer));
        timer.restart();
        const HistoryCommit commit = history.commitRun(runTime, hosts);
        historyMs.push_back(elapsedMs(timer));
        if (commit.changedAliases.size() != ChangedHosts) {
            std::fprintf(stderr, "history_bench: %lld hosts changed, not %d\n",
                         static_cast<long long>(commit.changedAliases.size()), ChangedHosts);
            return false;
        }
    }
    const double files = median(filesMs);
    const double withHistory = median(historyMs);
    std::printf("history_files_ms_per_host: %.3f ms\n", files / Hosts);
    std::printf("history_commit_ms_per_host: %.3f ms\n", withHistory / Hosts);
    // A ratio of 1 would mean the history costs nothing: 100 ms of files and 5 ms of history give
    // 1.050.
    std::printf("history_overhead_ratio: %.3f\n", (files + withHistory) / files);
    return true;
}

// The listing is right: every run's version, newest first, each one line changed.
bool listingIsRight(const QList<HistoryVersion>& versions, int count) {
    // The size is compared first, so last() is not reached on an empty list as long as count is
    // above zero.
    if (versions.size() != count || !versions.last().first)
        return false;
    // Stops before the last entry, the oldest, which has no older version to compare with. Equal
    // run times fail too.
    for (qsizetype i = 0; i + 1 < versions.size(); ++i)
        if (versions[i].runTime <= versions[i + 1].runTime || versions[i].first ||
            versions[i].changedLines() != 2)
            return false;
    return true;
}

bool listingCost(const QString& store) {
    QList<HostConfiguration> hosts = longHistoryHosts();
    // Keeps host 0's starting text, from which the extra run's configuration is built further
    // down.
    const QByteArray listedBase = hosts[0].bytes;
    QElapsedTimer timer;
    timer.start();
    if (!writeLongHistory(store, hosts)) {
        std::fprintf(stderr, "history_bench: cannot write the long history\n");
        return false;
    }
    std::printf("history_write_10000_runs_s: %.1f s\n", elapsedMs(timer) / 1000);

    // The first listing works the version index out from the commits.
    timer.restart();
    const QList<HistoryVersion> rebuilt = HistoryRepository(store).versions(aliasOf(0));
    const double rebuildMs = elapsedMs(timer);
    std::vector<double> openMs;
    QList<HistoryVersion> versions;
    for (int round = 0; round < Rounds; ++round) {
        timer.restart();
        // A new repository object each round, so the figure includes opening the store and not
        // just a repeated query.
        versions = HistoryRepository(store).versions(aliasOf(0));
        openMs.push_back(elapsedMs(timer));
    }
    // A run on top of the long history, and the listing after it.
    HistoryRepository history(store);
    hosts[0].bytes = listedConfiguration(listedBase, Versions);
    // The run time has to be later than all those before it, or the check for falling times fails.
    history.commitRun(FirstRun.addSecs(qint64(Versions) * 3600), hosts);
    const QList<HistoryVersion> after = history.versions(aliasOf(0));
    // Checked only after the timings, so the checks do not count in them. The rebuilt listing and
    // the later one must also agree on the newest commit.
    if (!listingIsRight(rebuilt, Versions) || !listingIsRight(versions, Versions) ||
        rebuilt.first().commitId != versions.first().commitId ||
        !listingIsRight(after, Versions + 1)) {
        std::fprintf(stderr, "history_bench: the listing of %d versions is wrong\n", Versions);
        return false;
    }
    std::printf("history_open_ms: %.1f ms\n", median(openMs));
    std::printf("history_index_rebuild_ms: %.0f ms\n", rebuildMs);
    return true;
}

} // namespace

// Measures both, or the one named: "commit" or "listing".
int main(int argc, char** argv) {
    // Line buffering lets each figure appear once it is measured, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QTemporaryDir commitStore;
    QTemporaryDir listingStore;
    if (!commitStore.isValid() || !listingStore.isValid())
        return 1;
    // Any other name runs both parts, and a failed commit part keeps the listing part from
    // starting.
    const bool ok = (only == "listing" || commitCost(commitStore.path())) &&
                    (only == "commit" || listingCost(listingStore.path()));
    return ok ? 0 : 1;
}
