#pragma once

#include "history/GitObjects.h"

#include <QString>

namespace cfgvault::PrivateRepository {

// Opens the bare repository at `gitDir`, creating it first when nothing is
// there. A new repository is made in a temporary folder beside it and renamed
// into place, so an interrupted creation never leaves half a repository under
// the name. It is owner-only (folders 0700, files 0600) and says so in
// core.sharedRepository, which keeps git's own writes owner-only too.
// Throws HistoryError when it cannot be created or opened, or when `gitDir` is
// a symbolic link, which is never followed; never removes anything that was
// there.
git::Repository openOrCreate(const QString& gitDir);

// Makes the file of the branch HEAD points at owner-only again: libgit2 writes a
// reference with the process's umask, and every commit writes it anew.
void restrictHeadReference(git_repository* repo);

} // namespace cfgvault::PrivateRepository
