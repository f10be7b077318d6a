/*
 * Works out which host configurations a commit changed by comparing its tree with that of its
 * first parent. describe copies the commit's id, parent and time, then hands each top-level entry
 * to addChange, which skips entries with equal ids and compares the config.xml blobs of the rest.
 * Only entries of the commit's own tree are visited, so a folder the commit deleted yields no
 * version.
 */
#include "history/CommitVersions.h"

#include "history/GitCheck.h"
#include "history/GitObjects.h"
#include "history/LineCounts.h"

namespace cfgvault::CommitVersions {

namespace {

constexpr const char* What = "Cannot read the history";
constexpr const char* FileName = "config.xml";

git::Tree treeOf(git_commit* commit) {
    git_tree* raw = nullptr;
    git::check(git_commit_tree(&raw, commit), What);
    return git::Tree(raw);
}

git::Tree parentTree(git_commit* commit) {
    // A root commit gives an empty tree; addChange then finds no earlier entry, and each
    // configuration counts as new.
    if (git_commit_parentcount(commit) == 0)
        return {};
    git_commit* raw = nullptr;
    git::check(git_commit_parent(&raw, commit, 0), What);
    const git::Commit parent(raw);
    return treeOf(parent.get());
}

// The blob of config.xml in the folder `entry`, or nothing.
const git_oid* configurationIn(git_repository* repo, const git_tree_entry* entry,
                               git::Tree& folder) {
    if (entry == nullptr || git_tree_entry_type(entry) != GIT_OBJECT_TREE)
        return nullptr;
    git_tree* raw = nullptr;
    git::check(git_tree_lookup(&raw, repo, git_tree_entry_id(entry)), What);
    // The returned id points into this tree, so the caller's folder has to outlive its use of the
    // id.
    folder.reset(raw);
    const git_tree_entry* file = git_tree_entry_byname(raw, FileName);
    if (file == nullptr || git_tree_entry_type(file) != GIT_OBJECT_BLOB)
        return nullptr;
    return git_tree_entry_id(file);
}

// An alias is one line of the index, so a folder name with a control
// character, which no alias has, is left out.
bool canBeAlias(const char* name) {
    // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would read as -61 and be
    // taken for a control character.
    for (const char* c = name; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
            return false;
    return true;
}

qint64 blobSize(git_repository* repo, const git_oid* id) {
    git_odb* raw = nullptr;
    git::check(git_repository_odb(&raw, repo), What);
    const git::Odb odb(raw);
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    // Size and type come from the object's header, so the content is not asked for.
    git::check(git_odb_read_header(&size, &type, odb.get(), id), What);
    return qint64(size);
}

void addChange(git_repository* repo, const git_tree_entry* entry, git_tree* before,
               IndexedCommit& out) {
    const char* name = git_tree_entry_name(entry);
    const git_tree_entry* previousEntry = before ? git_tree_entry_byname(before, name) : nullptr;
    if (previousEntry != nullptr &&
        git_oid_equal(git_tree_entry_id(previousEntry), git_tree_entry_id(entry)))
        return; // the folder is the same, so is everything in it
    git::Tree folder;
    git::Tree previousFolder;
    const git_oid* now = configurationIn(repo, entry, folder);
    const git_oid* then = configurationIn(repo, previousEntry, previousFolder);
    // Equal blobs here mean that something else in the folder changed, which makes no new version
    // of the configuration.
    if (now == nullptr || !canBeAlias(name) || (then != nullptr && git_oid_equal(now, then)))
        return;
    const LineCounts counts = LineCounts::between(repo, then, *now);
    out.versions.append(
        {QByteArray(name), blobSize(repo, now), counts.added, counts.removed, then == nullptr});
}

} // namespace

IndexedCommit describe(git_repository* repo, git_commit* commit) {
    IndexedCommit out;
    git_oid_cpy(&out.id, git_commit_id(commit));
    if (git_commit_parentcount(commit) > 0)
        git_oid_cpy(&out.parent, git_commit_parent_id(commit, 0));
    out.time = git_commit_time(commit);
    out.offsetMinutes = git_commit_time_offset(commit);
    const git::Tree tree = treeOf(commit);
    const git::Tree before = parentTree(commit);
    const size_t count = git_tree_entrycount(tree.get());
    for (size_t i = 0; i < count; ++i)
        addChange(repo, git_tree_entry_byindex(tree.get(), i), before.get(), out);
    return out;
}

} // namespace cfgvault::CommitVersions
