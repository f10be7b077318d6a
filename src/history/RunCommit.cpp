/*
 * Turns one run's downloads into a commit on top of HEAD. The constructor reduces the list to one
 * entry per alias; commit() then compares blob ids with HEAD's tree, writes the blobs that differ,
 * builds the new tree and commits it, in that order because each step relies on what the one
 * before produced. Refused aliases gather in m_refused both in the constructor and while blobs are
 * written. The line counts made along with the tree feed both the returned result and the record
 * for the version index.
 */
#include "history/RunCommit.h"

#include "history/BlobId.h"
#include "history/GitCheck.h"
#include "history/GitObjects.h"
#include "history/LineCounts.h"
#include "history/PrivateRepository.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace cfgvault {

namespace {

constexpr const char* What = "Cannot record the run in the history";
constexpr const char* Author = "cfgvault";
constexpr const char* Email = "cfgvault@localhost";

QString pathOf(const QString& alias) {
    return alias + QStringLiteral("/config.xml");
}

// An alias becomes one folder of the repository, like its folder in the store.
bool namesOneFolder(const QString& alias) {
    if (alias.isEmpty() || alias == QLatin1String(".") || alias == QLatin1String(".."))
        return false;
    return std::none_of(alias.begin(), alias.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') ||
               c.category() == QChar::Other_Control;
    });
}

// Later entries of an alias replace earlier ones and keep the first one's place.
// An alias that names no single folder is set aside.
QList<HostConfiguration> oncePerAlias(const QList<HostConfiguration>& downloaded,
                                      QStringList& refused) {
    QList<HostConfiguration> hosts;
    QHash<QString, qsizetype> place;
    // With fw1, lab, fw1 as input, the result is the second fw1 and then lab. The stored positions
    // stay right because entries are only appended, never removed or moved.
    for (const HostConfiguration& host : downloaded) {
        const auto known = place.constFind(host.alias);
        if (!namesOneFolder(host.alias)) {
            if (!refused.contains(host.alias))
                refused.append(host.alias);
        } else if (known != place.constEnd()) {
            // Both fields are replaced together: a file name left from the earlier entry would win
            // over the new bytes, as idOf and sizeOf look at the file first.
            hosts[*known].bytes = host.bytes;
            hosts[*known].file = host.file;
        } else {
            place.insert(host.alias, hosts.size());
            hosts.append(host);
        }
    }
    return hosts;
}

// The id git gives the configuration: from its bytes, or read from its file a
// piece at a time.
git_oid idOf(const HostConfiguration& host) {
    if (host.file.isEmpty())
        return BlobId::of(host.bytes);
    git_oid id{};
    git::check(git_odb_hashfile(&id, QFile::encodeName(host.file).constData(), GIT_OBJECT_BLOB),
               What);
    return id;
}

qint64 sizeOf(const HostConfiguration& host) {
    return host.file.isEmpty() ? host.bytes.size() : QFileInfo(host.file).size();
}

// HEAD's commit, or nothing before the first run.
git::Commit headCommit(git_repository* repo) {
    git_reference* rawReference = nullptr;
    const int result = git_repository_head(&rawReference, repo);
    // Both codes are taken to mean that there is no commit yet; the null commit returned then
    // leads to a null tree, no parent and every host counted as new.
    if (result == GIT_EUNBORNBRANCH || result == GIT_ENOTFOUND)
        return {};
    git::check(result, What);
    const git::Reference head(rawReference);
    git_commit* raw = nullptr;
    git::check(git_commit_lookup(&raw, repo, git_reference_target(head.get())), What);
    return git::Commit(raw);
}

git::Tree treeOf(git_commit* commit) {
    git_tree* raw = nullptr;
    if (commit != nullptr)
        git::check(git_commit_tree(&raw, commit), What);
    return git::Tree(raw);
}

// No value means that the tree has no configuration for the alias, which later marks the version
// as first; other lookup errors throw rather than pass for a new host.
std::optional<git_oid> blobAt(git_tree* tree, const QString& alias) {
    if (tree == nullptr)
        return std::nullopt;
    git_tree_entry* raw = nullptr;
    const int result = git_tree_entry_bypath(&raw, tree, pathOf(alias).toUtf8().constData());
    if (result == GIT_ENOTFOUND)
        return std::nullopt;
    git::check(result, What);
    const git::TreeEntry entry(raw);
    return *git_tree_entry_id(entry.get());
}

} // namespace

RunCommit::RunCommit(git_repository* repo, const QDateTime& runTime,
                     const QList<HostConfiguration>& downloaded)
    : m_repo(repo), m_runTime(runTime.toLocalTime()),
      m_downloaded(oncePerAlias(downloaded, m_refused)) {}

QString RunCommit::message(const QDateTime& runTime, const QStringList& aliases) {
    return QStringLiteral("Backup %1: %2 changed")
        .arg(runTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             aliases.join(QStringLiteral(", ")));
}

HistoryCommit RunCommit::commit() {
    const git::Commit head = headCommit(m_repo);
    const git::Tree headTree = treeOf(head.get());
    QList<Change> changed = changes(headTree.get());
    writeBlobs(changed);
    HistoryCommit result;
    // Copied only after writeBlobs, which can add aliases of its own to m_refused.
    result.refusedAliases = m_refused;
    // Also taken when every changed host was refused by writeBlobs; indexed() then gets no commit
    // from this call.
    if (changed.isEmpty())
        return result;
    IndexedCommit indexed;
    const git_oid tree = writeTree(headTree.get(), changed, indexed);
    for (const Change& change : changed)
        result.changedAliases.append(change.alias);
    indexed.id = writeCommit(head.get(), tree, result.changedAliases);
    // Without a head the parent stays all zero, which is how VersionIndex::add recognises the
    // first commit.
    if (head)
        git_oid_cpy(&indexed.parent, git_commit_id(head.get()));
    indexed.time = m_runTime.toSecsSinceEpoch();
    // The offset comes in seconds and is kept in minutes: UTC+02:00 gives 7200 / 60 = 120.
    indexed.offsetMinutes = m_runTime.offsetFromUtc() / 60;
    char text[GIT_OID_HEXSZ + 1] = {};
    result.commitId = QString::fromLatin1(git_oid_tostr(text, sizeof text, &indexed.id));
    for (const IndexedCommit::Version& version : indexed.versions) {
        result.newVersions.insert(QString::fromUtf8(version.alias),
                                  HistoryVersion{.commitId = result.commitId,
                                                 .runTime = m_runTime,
                                                 .size = version.size,
                                                 .first = version.first,
                                                 .addedLines = version.addedLines,
                                                 .removedLines = version.removedLines});
    }
    m_indexed = indexed;
    return result;
}

QList<RunCommit::Change> RunCommit::changes(git_tree* headTree) const {
    QList<Change> changed;
    for (const HostConfiguration& host : m_downloaded) {
        Change change{host.alias, host.bytes, host.file, idOf(host), blobAt(headTree, host.alias)};
        // Ids stand for content, so with equal ids the host is skipped without loading its old
        // version. A host without a previous version always counts as changed, even when its
        // configuration is empty.
        if (!change.previous || !git_oid_equal(&*change.previous, &change.id))
            changed.append(std::move(change));
    }
    return changed;
}

// Lines added and removed against the last version, unless either version is
// too large to compare in memory.
LineCounts RunCommit::countsOf(const Change& change) const {
    const qint64 size = sizeOf(HostConfiguration{change.alias, change.bytes, change.file});
    const git_oid* previous = change.previous ? &*change.previous : nullptr;
    // The limit is 32 << 20 = 33554432 bytes, and a version of exactly that size is still
    // compared. The old version's size comes from its header, so a large blob is not loaded just
    // to be rejected.
    if (size > LineCounts::MaxComparedBytes ||
        (previous && LineCounts::blobSize(m_repo, *previous) > LineCounts::MaxComparedBytes))
        return LineCounts::uncounted();
    if (change.file.isEmpty())
        return LineCounts::between(m_repo, previous, change.bytes);
    // The new version can be looked up by id because writeBlobs has already stored the file as a
    // blob, so this must not run before it.
    return LineCounts::between(m_repo, previous, change.id);
}

// The tree builder is never written out: it serves only to learn which names git accepts. Each
// blob is stored first because libgit2 by default checks that an inserted entry's object exists. A
// refused host's blob is not removed again.
void RunCommit::writeBlobs(QList<Change>& changed) {
    git_treebuilder* raw = nullptr;
    git::check(git_treebuilder_new(&raw, m_repo, nullptr), What);
    const git::TreeBuilder names(raw);
    for (qsizetype i = 0; i < changed.size();) {
        Change& change = changed[i];
        // A file goes into the repository a piece at a time, never whole in memory.
        git::check(change.file.isEmpty()
                       ? git_blob_create_from_buffer(&change.id, m_repo, change.bytes.constData(),
                                                     size_t(change.bytes.size()))
                       : git_blob_create_from_disk(&change.id, m_repo,
                                                   QFile::encodeName(change.file).constData()),
                   What);
        // git keeps some names out of every tree (".git" and what stands for
        // it on other systems); such a host is set aside, not the whole run.
        const QByteArray name = change.alias.toUtf8();
        if (git_treebuilder_insert(nullptr, names.get(), name.constData(), &change.id,
                                   GIT_FILEMODE_BLOB) < 0) {
            m_refused.append(change.alias);
            // Removal moves the next change to position i, so i advances only when a change is
            // kept.
            changed.removeAt(i);
        } else {
            ++i;
        }
    }
}

git_oid RunCommit::writeTree(git_tree* headTree, const QList<Change>& changed,
                             IndexedCommit& indexed) {
    // Owns the path bytes that the entries of updates point into, so it has to live until
    // git_tree_create_updated returns.
    std::vector<QByteArray> paths;
    std::vector<git_tree_update> updates;
    paths.reserve(size_t(changed.size()));
    for (const Change& change : changed) {
        const LineCounts counts = countsOf(change);
        indexed.versions.append({change.alias.toUtf8(),
                                 sizeOf(HostConfiguration{change.alias, change.bytes, change.file}),
                                 counts.added, counts.removed, !change.previous});
        paths.push_back(pathOf(change.alias).toUtf8());
        updates.push_back(
            {GIT_TREE_UPDATE_UPSERT, change.id, GIT_FILEMODE_BLOB, paths.back().constData()});
    }
    git_oid tree{};
    git::check(git_tree_create_updated(&tree, m_repo, headTree, updates.size(), updates.data()),
               What);
    return tree;
}

git_oid RunCommit::writeCommit(git_commit* head, const git_oid& treeId,
                               const QStringList& aliases) {
    git_signature* rawSignature = nullptr;
    git::check(git_signature_new(&rawSignature, Author, Email, m_runTime.toSecsSinceEpoch(),
                                 m_runTime.offsetFromUtc() / 60),
               What);
    const git::Signature signature(rawSignature);
    git_tree* rawTree = nullptr;
    git::check(git_tree_lookup(&rawTree, m_repo, &treeId), What);
    const git::Tree tree(rawTree);
    const QByteArray text = message(m_runTime, aliases).toUtf8() + '\n';
    // For the first commit head is null and the parent count passed below is 0, so the null entry
    // is not read.
    const git_commit* parents[] = {head};
    git_oid id{};
    // Updating HEAD checks that it still is `head`: a commit made meanwhile by
    // another process makes this one fail rather than drop it.
    git::check(git_commit_create(&id, m_repo, "HEAD", signature.get(), signature.get(), nullptr,
                                 text.constData(), tree.get(), head ? 1 : 0, parents),
               What);
    PrivateRepository::restrictHeadReference(m_repo);
    return id;
}

} // namespace cfgvault
