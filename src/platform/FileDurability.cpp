/*
 * Forces written data to disk with fsync and gives a new file its owner-only mode while it is
 * open, which leaves the in-place step nothing to do.
 */
#include "platform/FileDurability.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cfgvault::FileDurability {

Result<void> flushToDisk(QFileDevice& file) {
    // fsync covers only bytes the system already has, so anything still in the device's own buffer
    // has to be flushed first.
    if (::fsync(file.handle()) != 0)
        return Failure{QString::fromLocal8Bit(std::strerror(errno))};
    return {};
}

Result<void> restrictBeforeWriting(QSaveFile& file) {
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failure{file.errorString()};
    return {};
}

Result<void> restrictInPlace(const QString&) {
    return {};
}

} // namespace cfgvault::FileDurability
