#pragma once

#include "history/IndexedCommit.h"

#include <git2.h>

namespace cfgvault::CommitVersions {

// The configurations `commit` changed against its first parent: every
// <alias>/config.xml of its tree that the parent's tree lacks or holds with
// other bytes, with its size and lines changed. Serves commits that git or
// another copy of cfgvault made, so the index never depends on who wrote them.
// Throws HistoryError when an object cannot be read.
IndexedCommit describe(git_repository* repo, git_commit* commit);

} // namespace cfgvault::CommitVersions
