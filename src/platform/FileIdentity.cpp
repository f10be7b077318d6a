#include "platform/FileIdentity.h"

#include <QFileDevice>

#include <sys/stat.h>

namespace cfgvault {

// Reads size, time and identity in one fstat call on the open descriptor, so they all describe the
// same file even if its path is replaced meanwhile.
FileIdentity FileIdentity::of(const QFileDevice& file) {
    struct stat status {};
    if (file.handle() < 0 || ::fstat(file.handle(), &status) != 0)
        return FileIdentity{};
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2'000'000'005.
    return {qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            quint64(status.st_ino), quint64(status.st_dev)};
}

} // namespace cfgvault
