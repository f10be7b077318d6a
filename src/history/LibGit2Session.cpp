#include "history/LibGit2Session.h"

#include <git2.h>

namespace cfgvault::git {

LibGit2Session::LibGit2Session() {
    git_libgit2_init();
    // A reference written after its commit must not survive a power cut that
    // the commit's objects did not: then the history would point at nothing.
    // Set each time, as a last shutdown may have reset libgit2's options.
    git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
}

LibGit2Session::~LibGit2Session() {
    git_libgit2_shutdown();
}

} // namespace cfgvault::git
