#pragma once

#include <QByteArray>

#include <git2.h>

namespace cfgvault {

// Lines added and removed between two versions of a configuration, counted as
// the history's diffs count them: always as text, whatever bytes it holds.
struct LineCounts {
    int added = 0;
    int removed = 0;

    // Between the blob `older` (null: no version before) and `newer`.
    // Throws HistoryError when a blob cannot be read.
    static LineCounts between(git_repository* repo, const git_oid* older, const git_oid& newer);
    static LineCounts between(git_repository* repo, const git_oid* older, const QByteArray& newer);

    // The options every diff of the history uses, with `contextLines` around changes.
    static git_diff_options diffOptions(int contextLines);
};

} // namespace cfgvault
