#pragma once

#include "platform/Result.h"

#include <QString>

namespace cfgvault {

// The system's calls under RunLock: a file that one holder at a time locks
// whole, released by the system when its holder ends, killed or not; a second
// descriptor of the same process is refused as well. LockFile.cpp has flock,
// LockFileWindows.cpp LockFileEx. A lock file is a C runtime descriptor on
// both systems.
namespace LockFile {

// Opens the file for reading and writing, creating it owner-only; a failure
// gives the system's reason.
Result<int> open(const QString& path);
// Takes the lock when it is free: true; false at once when another holder has
// it. A failure gives the system's reason.
Result<bool> tryLock(int descriptor);
void unlock(int descriptor);
void close(int descriptor);

} // namespace LockFile

} // namespace cfgvault
