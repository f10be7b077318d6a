#pragma once

#include <QString>
#include <QStringList>

namespace cfgvault::HistoryLocks {

// Removes the lock files that libgit2 leaves in the repository `gitDir` when
// its writer is killed while holding them (refs/heads/main.lock, HEAD.lock,
// config.lock, packed-refs.lock): each would refuse every later commit. Only
// for a caller that holds the user's run lock, under which no other writer of
// ours is at work. The objects, which git writes without locks, are not
// looked at; nothing is followed through a symbolic link. Returns the paths of
// the files removed. Throws HistoryError when one cannot be removed.
QStringList removeStale(const QString& gitDir);

} // namespace cfgvault::HistoryLocks
