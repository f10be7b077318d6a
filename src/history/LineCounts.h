#pragma once

#include <QByteArray>

#include <git2.h>

namespace cfgvault {

// Lines added and removed between two versions of a configuration, counted as
// the history's diffs count them: always as text, whatever bytes it holds.
struct LineCounts {
    int added = 0;
    int removed = 0;

    // Versions larger than this are not compared in memory: a diff of two such
    // versions would take many times their size.
    static constexpr qint64 MaxComparedBytes = qint64(32) << 20;
    // What the version index keeps for versions too large to count.
    static constexpr LineCounts uncounted() { return {-1, -1}; }

    // The size of a blob, read from its header without its content. Throws
    // HistoryError.
    static qint64 blobSize(git_repository* repo, const git_oid& id);

    // Between the blob `older` (null: no version before) and `newer`.
    // Throws HistoryError when a blob cannot be read.
    static LineCounts between(git_repository* repo, const git_oid* older, const git_oid& newer);
    static LineCounts between(git_repository* repo, const git_oid* older, const QByteArray& newer);

    // The options every diff of the history uses, with `contextLines` around changes.
    static git_diff_options diffOptions(int contextLines);
};

} // namespace cfgvault
