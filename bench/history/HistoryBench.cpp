// What keeping every version costs a backup run, against writing the day files
// alone, and how fast a host's versions list in a long history.
#include "device/BackupFile.h"
#include "history/HistoryRepository.h"

#include <git2.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cfgvault;

namespace {

constexpr int kHosts = 200;
constexpr int kChangedHosts = 10;
constexpr int kConfigurationBytes = 100 * 1024;
constexpr int kRounds = 7;
constexpr int kVersions = 10000;
constexpr int kLongHistoryHosts = 20;

QString aliasOf(int host) {
    return QStringLiteral("fw-%1").arg(host, 3, 10, QLatin1Char('0'));
}

// About `bytes` of configuration: one rule a line, like a large rule set.
QByteArray configuration(int host, int bytes) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<m0n0wall>\n";
    for (int rule = 0; text.size() < bytes; ++rule)
        text += "\t<rule><descr>host " + QByteArray::number(host) + " rule " +
                QByteArray::number(rule) + "</descr><source>10." + QByteArray::number(host % 250) +
                '.' + QByteArray::number(rule % 250) + ".0/24</source></rule>\n";
    return text + "</m0n0wall>\n";
}

// Changes one line of a configuration for round `round`.
void change(QByteArray& text, int round) {
    const qsizetype line = text.indexOf("\t<rule>", text.size() / 2);
    text.insert(line + 7, "<!-- round " + QByteArray::number(round) + " -->");
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

bool commitCost(const QString& store) {
    QList<HostConfiguration> hosts;
    for (int host = 0; host < kHosts; ++host) {
        hosts.append({aliasOf(host), configuration(host, kConfigurationBytes)});
        QDir(store).mkdir(aliasOf(host));
    }
    HistoryRepository history(store);
    QDateTime runTime(QDate(2026, 12, 1), QTime(2, 0));
    history.commitRun(runTime, hosts);
    std::vector<double> filesMs;
    std::vector<double> historyMs;
    for (int round = 1; round <= kRounds; ++round) {
        runTime = runTime.addDays(1);
        for (int k = 0; k < kChangedHosts; ++k)
            change(hosts[(round * 7 + k * kHosts / kChangedHosts) % kHosts].bytes, round);
        QElapsedTimer timer;
        timer.start();
        for (const HostConfiguration& host : hosts)
            BackupFile::write(store + '/' + host.alias + '/' +
                                  BackupFile::fileName(host.alias, runTime),
                              host.bytes);
        filesMs.push_back(elapsedMs(timer));
        timer.restart();
        const HistoryCommit commit = history.commitRun(runTime, hosts);
        historyMs.push_back(elapsedMs(timer));
        if (commit.changedAliases.size() != kChangedHosts) {
            std::fprintf(stderr, "history_bench: %lld hosts changed, not %d\n",
                         static_cast<long long>(commit.changedAliases.size()), kChangedHosts);
            return false;
        }
    }
    const double files = median(filesMs);
    const double withHistory = median(historyMs);
    std::printf("history_files_ms_per_host: %.3f ms\n", files / kHosts);
    std::printf("history_commit_ms_per_host: %.3f ms\n", withHistory / kHosts);
    std::printf("history_overhead_ratio: %.3f\n", (files + withHistory) / files);
    return true;
}

// The listing is right: every run's version, newest first, each one line changed.
bool listingIsRight(const QList<HistoryVersion>& versions, int count) {
    if (versions.size() != count || !versions.last().first)
        return false;
    for (qsizetype i = 0; i + 1 < versions.size(); ++i)
        if (versions[i].runTime <= versions[i + 1].runTime || versions[i].first ||
            versions[i].changedLines() != 2)
            return false;
    return true;
}

// The listed host's configuration in run `run`: one line differs from run to run.
QByteArray listedConfiguration(const QByteArray& base, int run) {
    QByteArray text = base;
    return text.replace("rule 7<", "rule 7 run " + QByteArray::number(run) + '<');
}

const QDateTime kFirstRun(QDate(2000, 1, 1), QTime(2, 0));

// Commits kVersions runs over kLongHistoryHosts hosts straight through libgit2,
// as cfgvault lays them out: the listed host changes every run, one of the
// others every fifth. Objects are not flushed to disk one by one here, which
// would take cfgvault's own commits most of an hour for this many runs.
bool writeLongHistory(const QString& store, QList<HostConfiguration>& hosts) {
    HistoryRepository{store}; // the repository as cfgvault creates it
    git_libgit2_init();
    git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 0);
    git_repository* repo = nullptr;
    bool ok = git_repository_open_bare(
                  &repo, QFile::encodeName(HistoryRepository::folderIn(store)).constData()) == 0;
    git_signature* signature = nullptr;
    git_oid tree{};
    git_oid parent{};
    const QByteArray listedBase = hosts[0].bytes;
    for (int run = 0; ok && run < kVersions; ++run) {
        hosts[0].bytes = listedConfiguration(listedBase, run);
        QList<qsizetype> changed{0};
        if (run == 0)
            for (qsizetype host = 1; host < hosts.size(); ++host)
                changed.append(host);
        else if (run % 5 == 0)
            changed.append(1 + run % (kLongHistoryHosts - 1));
        std::vector<QByteArray> paths;
        std::vector<git_tree_update> updates(size_t(changed.size()));
        paths.reserve(size_t(changed.size()));
        for (size_t i = 0; ok && i < updates.size(); ++i) {
            HostConfiguration& host = hosts[changed[qsizetype(i)]];
            if (i > 0 && run > 0)
                change(host.bytes, run);
            paths.push_back((host.alias + QStringLiteral("/config.xml")).toUtf8());
            updates[i] = {GIT_TREE_UPDATE_UPSERT, {}, GIT_FILEMODE_BLOB, paths.back().constData()};
            ok = git_blob_create_from_buffer(&updates[i].id, repo, host.bytes.constData(),
                                             size_t(host.bytes.size())) == 0;
        }
        git_tree* baseline = nullptr;
        git_tree* next = nullptr;
        ok = ok && (run == 0 || git_tree_lookup(&baseline, repo, &tree) == 0) &&
             git_tree_create_updated(&tree, repo, baseline, updates.size(), updates.data()) == 0 &&
             git_tree_lookup(&next, repo, &tree) == 0 &&
             git_signature_new(&signature, "cfgvault", "cfgvault@localhost",
                               kFirstRun.addSecs(qint64(run) * 3600).toSecsSinceEpoch(), 0) == 0;
        git_commit* parentCommit = nullptr;
        ok = ok && (run == 0 || git_commit_lookup(&parentCommit, repo, &parent) == 0);
        const git_commit* parents[] = {parentCommit};
        ok = ok && git_commit_create(&parent, repo, nullptr, signature, signature, nullptr,
                                     "Backup\n", next, run == 0 ? 0 : 1, parents) == 0;
        git_commit_free(parentCommit);
        git_signature_free(signature);
        git_tree_free(next);
        git_tree_free(baseline);
    }
    git_reference* head = nullptr;
    ok = ok && git_reference_create(&head, repo, "refs/heads/main", &parent, 1, nullptr) == 0;
    git_reference_free(head);
    if (!ok)
        std::fprintf(stderr, "history_bench: %s\n",
                     git_error_last() ? git_error_last()->message : "cannot write");
    git_repository_free(repo);
    git_libgit2_shutdown();
    return ok;
}

bool listingCost(const QString& store) {
    QList<HostConfiguration> hosts;
    for (int host = 0; host < kLongHistoryHosts; ++host)
        hosts.append({aliasOf(host), configuration(host, 4096)});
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
    for (int round = 0; round < kRounds; ++round) {
        timer.restart();
        versions = HistoryRepository(store).versions(aliasOf(0));
        openMs.push_back(elapsedMs(timer));
    }
    // A run on top of the long history, and the listing after it.
    HistoryRepository history(store);
    hosts[0].bytes = listedConfiguration(listedBase, kVersions);
    history.commitRun(kFirstRun.addSecs(qint64(kVersions) * 3600), hosts);
    const QList<HistoryVersion> after = history.versions(aliasOf(0));
    if (!listingIsRight(rebuilt, kVersions) || !listingIsRight(versions, kVersions) ||
        rebuilt.first().commitId != versions.first().commitId ||
        !listingIsRight(after, kVersions + 1)) {
        std::fprintf(stderr, "history_bench: the listing of %d versions is wrong\n", kVersions);
        return false;
    }
    std::printf("history_open_ms: %.1f ms\n", median(openMs));
    std::printf("history_index_rebuild_ms: %.0f ms\n", rebuildMs);
    return true;
}

} // namespace

// Measures both, or the one named: "commit" or "listing".
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QTemporaryDir commitStore;
    QTemporaryDir listingStore;
    if (!commitStore.isValid() || !listingStore.isValid())
        return 1;
    const bool ok = (only == "listing" || commitCost(commitStore.path())) &&
                    (only == "commit" || listingCost(listingStore.path()));
    return ok ? 0 : 1;
}
