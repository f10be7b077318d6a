/*
 * Builds a repository with a long commit history out of generated text, giving the benchmarks
 * something large to read. The hosts come from longHistoryHosts, and writeLongHistory takes them
 * through the runs in order, editing their bytes in memory and storing the changed ones as blobs.
 * Each run's tree is derived from the tree before it and each commit names the commit before it,
 * so the first failure ends the loop. The branch is created only after the last commit has
 * succeeded.
 */
#include "LongHistory.h"

#include "history/HistoryRepository.h"

#include <git2.h>

#include <QFile>

#include <cstdio>
#include <vector>

namespace cfgvault::bench {

QString aliasOf(int host) {
    return QStringLiteral("fw-%1").arg(host, 3, 10, QLatin1Char('0'));
}

// The size is checked before a rule is added, so the text comes out longer than `bytes` by part of
// a rule and the closing tag.
QByteArray configuration(int host, int bytes) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<m0n0wall>\n";
    for (int rule = 0; text.size() < bytes; ++rule)
        text += "\t<rule><descr>host " + QByteArray::number(host) + " rule " +
                QByteArray::number(rule) + "</descr><source>10." + QByteArray::number(host % 250) +
                '.' + QByteArray::number(rule % 250) + ".0/24</source></rule>\n";
    return text + "</m0n0wall>\n";
}

// Looks for the first rule from the middle on; 7 is the length of the tab and "<rule>", so the
// comment lands just inside the element. The text needs a rule that begins in its second half.
void change(QByteArray& text, int round) {
    const qsizetype line = text.indexOf("\t<rule>", text.size() / 2);
    text.insert(line + 7, "<!-- round " + QByteArray::number(round) + " -->");
}

// The "<" in the pattern keeps rule 70 and the like out of the match. Run 12 turns "rule 7<" into
// "rule 7 run 12<"; starting from the unedited base each time keeps the edits from piling up.
QByteArray listedConfiguration(const QByteArray& base, int run) {
    QByteArray text = base;
    return text.replace("rule 7<", "rule 7 run " + QByteArray::number(run) + '<');
}

bool writeLongHistory(const QString& store, QList<HostConfiguration>& hosts) {
    HistoryRepository{store}; // the repository as cfgvault creates it
    git_libgit2_init();
    git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 0);
    git_repository* repo = nullptr;
    bool ok = git_repository_open_bare(
                  &repo, QFile::encodeName(HistoryRepository::folderIn(store)).constData()) == 0;
    git_signature* signature = nullptr;
    // Both ids carry over from run to run: each is looked up as the previous run's result before
    // it is overwritten.
    git_oid tree{};
    git_oid parent{};
    const QByteArray listedBase = hosts[0].bytes;
    for (int run = 0; ok && run < Versions; ++run) {
        hosts[0].bytes = listedConfiguration(listedBase, run);
        QList<qsizetype> changed{0};
        // Run 0 stores every host. Later the remainder picks from 1 to 19, never the listed host
        // 0: run 5 changes host 6, run 20 host 2.
        if (run == 0)
            for (qsizetype host = 1; host < hosts.size(); ++host)
                changed.append(host);
        else if (run % 5 == 0)
            changed.append(1 + run % (LongHistoryHosts - 1));
        std::vector<QByteArray> paths;
        std::vector<git_tree_update> updates(size_t(changed.size()));
        paths.reserve(size_t(changed.size()));
        for (size_t i = 0; ok && i < updates.size(); ++i) {
            HostConfiguration& host = hosts[changed[qsizetype(i)]];
            if (i > 0 && run > 0)
                change(host.bytes, run);
            paths.push_back((host.alias + QStringLiteral("/config.xml")).toUtf8());
            // The update holds only a pointer to the path, so `paths` has to live until the tree
            // is made.
            updates[i] = {GIT_TREE_UPDATE_UPSERT, {}, GIT_FILEMODE_BLOB, paths.back().constData()};
            ok = git_blob_create_from_buffer(&updates[i].id, repo, host.bytes.constData(),
                                             size_t(host.bytes.size())) == 0;
        }
        // Stays null on run 0, which starts from no tree; later runs replace only the changed
        // hosts' files and keep the rest.
        git_tree* baseline = nullptr;
        git_tree* next = nullptr;
        ok = ok && (run == 0 || git_tree_lookup(&baseline, repo, &tree) == 0) &&
             git_tree_create_updated(&tree, repo, baseline, updates.size(), updates.data()) == 0 &&
             git_tree_lookup(&next, repo, &tree) == 0 &&
             git_signature_new(&signature, "cfgvault", "cfgvault@localhost",
                               FirstRun.addSecs(qint64(run) * 3600).toSecsSinceEpoch(), 0) == 0;
        git_commit* parentCommit = nullptr;
        ok = ok && (run == 0 || git_commit_lookup(&parentCommit, repo, &parent) == 0);
        const git_commit* parents[] = {parentCommit};
        // No reference is named here, so no branch moves during the loop; refs/heads/main is set
        // once, to the last id left in `parent`.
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
    // The message has to be read before libgit2 is shut down.
    if (!ok)
        std::fprintf(stderr, "long history: %s\n",
                     git_error_last() ? git_error_last()->message : "cannot write");
    git_repository_free(repo);
    git_libgit2_shutdown();
    return ok;
}

QList<HostConfiguration> longHistoryHosts() {
    QList<HostConfiguration> hosts;
    for (int host = 0; host < LongHistoryHosts; ++host)
        hosts.append({aliasOf(host), configuration(host, 4096)});
    return hosts;
}

} // namespace cfgvault::bench
