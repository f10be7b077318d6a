#pragma once

namespace cfgvault::git {

// Keeps libgit2 initialised while one exists, and asks it to flush references
// to disk as the history flushes its objects.
class LibGit2Session {
public:
    LibGit2Session();
    ~LibGit2Session();
    LibGit2Session(const LibGit2Session&) = delete;
    LibGit2Session& operator=(const LibGit2Session&) = delete;
};

} // namespace cfgvault::git
