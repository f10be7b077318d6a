/*
 * Counts added and removed lines by letting libgit2 build a patch between two versions and reading
 * its totals. The older side is a blob of the repository, the newer one a blob or bytes in memory,
 * and both ways share the same diff options and counting. No size limit is applied in these
 * functions, so a caller has to check MaxComparedBytes first.
 */
#include "history/LineCounts.h"

#include "history/GitCheck.h"
#include "history/GitObjects.h"

#include <algorithm>

namespace cfgvault {

namespace {

constexpr const char* What = "Cannot read the history";
constexpr const char* Path = "config.xml";

git::Blob lookup(git_repository* repo, const git_oid* id) {
    git_blob* raw = nullptr;
    // A null id yields a null blob, which libgit2 diffs as an empty side, so with no older version
    // every line counts as added.
    if (id != nullptr)
        git::check(git_blob_lookup(&raw, repo, id), What);
    return git::Blob(raw);
}

LineCounts countsOf(git_patch* raw) {
    const git::Patch patch(raw);
    size_t added = 0;
    size_t removed = 0;
    git::check(git_patch_line_stats(nullptr, &added, &removed, patch.get()), What);
    return {int(added), int(removed)};
}

} // namespace

qint64 LineCounts::blobSize(git_repository* repo, const git_oid& id) {
    git_odb* rawOdb = nullptr;
    git::check(git_repository_odb(&rawOdb, repo), What);
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    const int result = git_odb_read_header(&size, &type, rawOdb, &id);
    // Released before the result is checked, because check throws on failure and would skip the
    // release.
    git_odb_free(rawOdb);
    git::check(result, What);
    return qint64(size);
}

git_diff_options LineCounts::diffOptions(int contextLines) {
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // A configuration is text even when a device put a stray control byte in it.
    options.flags = GIT_DIFF_FORCE_TEXT;
    // A negative count would turn into a huge unsigned one in the cast, so it is raised to 0.
    options.context_lines = uint32_t(std::max(contextLines, 0));
    return options;
}

LineCounts LineCounts::between(git_repository* repo, const git_oid* older, const git_oid& newer) {
    const git::Blob oldBlob = lookup(repo, older);
    const git::Blob newBlob = lookup(repo, &newer);
    const git_diff_options options = diffOptions(0);
    git_patch* patch = nullptr;
    git::check(git_patch_from_blobs(&patch, oldBlob.get(), Path, newBlob.get(), Path, &options),
               What);
    return countsOf(patch);
}

LineCounts LineCounts::between(git_repository* repo, const git_oid* older,
                               const QByteArray& newer) {
    const git::Blob oldBlob = lookup(repo, older);
    const git_diff_options options = diffOptions(0);
    git_patch* patch = nullptr;
    git::check(git_patch_from_blob_and_buffer(&patch, oldBlob.get(), Path, newer.constData(),
                                              size_t(newer.size()), Path, &options),
               What);
    return countsOf(patch);
}

} // namespace cfgvault
