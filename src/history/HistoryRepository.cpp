/*
 * Records new versions of the hosts' configurations in a bare git repository and answers questions
 * about them. One state object holds the open repository and a version index for the object's
 * life. A run is committed first and then entered in the index; lists of versions come from the
 * index, looked up from HEAD. Differences and contents are read from git itself: an id is resolved
 * to a commit, the alias to a blob in its tree, and sizes are checked before two trees are
 * compared. Errors of libgit2 become HistoryError.
 */
#include "history/HistoryRepository.h"

#include "history/GitBuffer.h"
#include "history/GitCheck.h"
#include "history/GitObjects.h"
#include "history/HistoryError.h"
#include "history/LibGit2Session.h"
#include "history/LineCounts.h"
#include "history/PrivateRepository.h"
#include "history/RunCommit.h"
#include "history/VersionIndex.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace cfgvault {

namespace {

constexpr const char* Read = "Cannot read the history";
// The header writes the bound out a second time; the build stops when the two drift apart.
static_assert(HistoryRepository::MaxComparedBytes == LineCounts::MaxComparedBytes);

QString hex(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1] = {};
    return QString::fromLatin1(git_oid_tostr(text, sizeof text, &id));
}

QByteArray pathOf(const QString& alias) {
    return (alias + QStringLiteral("/config.xml")).toUtf8();
}

// HEAD's commit, or nothing before the first run.
std::optional<git_oid> headId(git_repository* repo) {
    git_oid id{};
    const int result = git_reference_name_to_id(&id, repo, "HEAD");
    // HEAD names a branch that has no commit until the first run; that is an empty history, while
    // other errors throw.
    if (result == GIT_EUNBORNBRANCH || result == GIT_ENOTFOUND)
        return std::nullopt;
    git::check(result, Read);
    return id;
}

// No commit gives a null tree, which git_diff_tree_to_tree takes as an empty one: the first
// version shows up with all its lines added.
git::Tree treeOf(git_commit* commit) {
    git_tree* raw = nullptr;
    if (commit != nullptr)
        git::check(git_commit_tree(&raw, commit), Read);
    return git::Tree(raw);
}

// Follows the first parent only; a commit without parents gives an empty handle.
git::Commit parentOf(git_commit* commit) {
    git_commit* raw = nullptr;
    if (git_commit_parentcount(commit) > 0)
        git::check(git_commit_parent(&raw, commit, 0), Read);
    return git::Commit(raw);
}

std::optional<git_oid> blobIn(git_commit* commit, const QString& alias) {
    if (commit == nullptr)
        return std::nullopt;
    const git::Tree tree = treeOf(commit);
    git_tree_entry* raw = nullptr;
    const int result = git_tree_entry_bypath(&raw, tree.get(), pathOf(alias).constData());
    if (result == GIT_ENOTFOUND)
        return std::nullopt;
    git::check(result, Read);
    const git::TreeEntry entry(raw);
    // The id is copied out, because the entry that holds it is freed on return.
    return *git_tree_entry_id(entry.get());
}

qint64 blobSize(git_repository* repo, const std::optional<git_oid>& id) {
    return id ? LineCounts::blobSize(repo, *id) : 0;
}

} // namespace

// Members are built in the order declared and destroyed in reverse, so the session spans the life
// of the repository, and the index, which is given the raw repository pointer, goes before it.
struct HistoryRepository::State {
    git::LibGit2Session session;
    git::Repository repo;
    VersionIndex index;
    QString folder;

    explicit State(const QString& folder)
        : repo(PrivateRepository::openOrCreate(folder)),
          index(repo.get(), folder + QStringLiteral("/cfgvault-versions")), folder(folder) {}

    // Why the two versions are not compared here, or nothing when they can be.
    QString tooLargeToCompare(const QString& alias, git_commit* older, git_commit* newer) const {
        // A side without the file counts as 0 bytes. The bound is 32 << 20 = 33554432 bytes: a
        // version of just that size is still compared, one byte more on either side is refused.
        const qint64 olderSize = blobSize(repo.get(), blobIn(older, alias));
        const qint64 newerSize = blobSize(repo.get(), blobIn(newer, alias));
        if (olderSize <= MaxComparedBytes && newerSize <= MaxComparedBytes)
            return {};
        return QStringLiteral("The versions are too large to compare here (%1 and %2 bytes, more "
                              "than %3 MiB): compare them with git in '%4'.")
            .arg(olderSize)
            .arg(newerSize)
            .arg(MaxComparedBytes >> 20)
            .arg(folder);
    }

    git::Commit commitOf(const QString& id) const {
        const QString what = QStringLiteral("Cannot find the version '%1' in the history").arg(id);
        git_object* raw = nullptr;
        git::check(git_revparse_single(&raw, repo.get(), id.toUtf8().constData()), what);
        const git::Object object(raw);
        git_object* peeled = nullptr;
        // The id may name something other than a commit; peeling settles the type before the cast
        // below and throws when it leads to no commit. The result is a reference of its own, so
        // the first object can be freed.
        git::check(git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT), what);
        return git::Commit(reinterpret_cast<git_commit*>(peeled));
    }

    HistoryDiff diff(const QString& alias, git_commit* older, git_commit* newer,
                     int contextLines) const {
        if (QString reason = tooLargeToCompare(alias, older, newer); !reason.isEmpty()) {
            HistoryDiff result;
            result.olderId = older ? hex(*git_commit_id(older)) : QString();
            result.newerId = hex(*git_commit_id(newer));
            result.tooLarge = std::move(reason);
            return result;
        }
        const git::Tree olderTree = treeOf(older);
        const git::Tree newerTree = treeOf(newer);
        // git_diff_options takes writable char pointers and does not own them, so path must live
        // until the diff is made.
        QByteArray path = pathOf(alias);
        char* paths[] = {path.data()};
        git_diff_options options = LineCounts::diffOptions(contextLines);
        options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH; // an alias may hold "*" or "?"
        options.pathspec = {paths, 1};
        git_diff* rawDiff = nullptr;
        git::check(
            git_diff_tree_to_tree(&rawDiff, repo.get(), olderTree.get(), newerTree.get(), &options),
            Read);
        const git::Diff changes(rawDiff);
        git::Buffer text;
        git::check(git_diff_to_buf(text.get(), changes.get(), GIT_DIFF_FORMAT_PATCH), Read);
        git_diff_stats* stats = nullptr;
        git::check(git_diff_get_stats(&stats, changes.get()), Read);
        HistoryDiff result;
        result.olderId = older ? hex(*git_commit_id(older)) : QString();
        result.newerId = hex(*git_commit_id(newer));
        // Copies the patch, since text frees its memory on return.
        result.text = QByteArray(text.data(), qsizetype(text.size()));
        result.addedLines = int(git_diff_stats_insertions(stats));
        result.removedLines = int(git_diff_stats_deletions(stats));
        git_diff_stats_free(stats);
        return result;
    }
};

QString HistoryRepository::folderIn(const QString& storeFolder) {
    return QDir(storeFolder).filePath(QStringLiteral(".history"));
}

bool HistoryRepository::existsIn(const QString& storeFolder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folderIn(storeFolder)).constData(), &info) == 0;
}

HistoryRepository::HistoryRepository(const QString& storeFolder)
    : m_state(std::make_unique<State>(folderIn(storeFolder))) {}

// Defined here because unique_ptr needs the complete State to delete it.
HistoryRepository::~HistoryRepository() = default;

HistoryCommit HistoryRepository::commitRun(const QDateTime& runTime,
                                           const QList<HostConfiguration>& downloaded) {
    RunCommit run(m_state->repo.get(), runTime, downloaded);
    const HistoryCommit result = run.commit();
    // Reached only when commit() has not thrown, so a failed commit leaves no entry in the index.
    if (run.indexed())
        m_state->index.add(*run.indexed());
    return result;
}

QList<HistoryVersion> HistoryRepository::versions(const QString& alias) {
    const std::optional<git_oid> head = headId(m_state->repo.get());
    return head ? m_state->index.versions(*head, alias) : QList<HistoryVersion>();
}

HistoryDiff HistoryRepository::diff(const QString& alias, const QString& olderId,
                                    const QString& newerId, int contextLines) {
    const git::Commit newer = m_state->commitOf(newerId);
    // An empty id becomes a null commit, which treeOf and blobIn accept as holding no file.
    const git::Commit older = olderId.isEmpty() ? git::Commit() : m_state->commitOf(olderId);
    return m_state->diff(alias, older.get(), newer.get(), contextLines);
}

std::optional<HistoryDiff> HistoryRepository::changeIn(const QString& alias,
                                                       const QString& commitId, int contextLines) {
    const git::Commit commit = m_state->commitOf(commitId);
    const git::Commit parent = parentOf(commit.get());
    const std::optional<git_oid> now = blobIn(commit.get(), alias);
    const std::optional<git_oid> before = blobIn(parent.get(), alias);
    // Equal blob ids mean equal bytes, so no diff is needed to tell that nothing changed. An alias
    // the commit does not hold gives nothing as well; one missing only in the parent counts as a
    // change from no file.
    if (!now || (before && git_oid_equal(&*now, &*before)))
        return std::nullopt;
    return m_state->diff(alias, parent.get(), commit.get(), contextLines);
}

std::optional<HistoryDiff> HistoryRepository::latestChange(const QString& alias, int contextLines) {
    const QList<HistoryVersion> all = versions(alias);
    if (all.isEmpty())
        return std::nullopt;
    return changeIn(alias, all.first().commitId, contextLines);
}

QByteArray HistoryRepository::configuration(const QString& alias, const QString& commitId) {
    const git::Commit commit = m_state->commitOf(commitId);
    const std::optional<git_oid> id = blobIn(commit.get(), alias);
    if (!id)
        throw HistoryError(QStringLiteral("The version '%1' holds no configuration of '%2'")
                               .arg(commitId, alias)
                               .toStdString());
    git_blob* raw = nullptr;
    git::check(git_blob_lookup(&raw, m_state->repo.get(), &*id), Read);
    const git::Blob blob(raw);
    // Pointer and size are passed together, so NUL bytes survive, and the copy outlives the blob.
    return QByteArray(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                      qsizetype(git_blob_rawsize(blob.get())));
}

} // namespace cfgvault
