#pragma once

#include "platform/Result.h"

#include <QString>

class QFileDevice;
class QSaveFile;

namespace cfgvault {

// The system's calls under FileReplacement: a written file forced to disk, and
// a file made owner-only. FileDurability.cpp has fsync and the file mode,
// FileDurabilityWindows.cpp FlushFileBuffers and the access list.
namespace FileDurability {

// Forces what was written to the open file onto the disk.
Result<void> flushToDisk(QFileDevice& file);

// Owner-only, in the order the system allows. Linux sets the new file's mode
// before the first byte goes in; Windows puts the access list on the file's
// final name once it took the old one's place (in the user's profile it was
// the owner's, SYSTEM's and the Administrators' until then). Each system does
// its part and passes over the other.
Result<void> restrictBeforeWriting(QSaveFile& file);
Result<void> restrictInPlace(const QString& path);

} // namespace FileDurability
} // namespace cfgvault
