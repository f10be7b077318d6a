#include "platform/FileReplacement.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cfgvault::FileReplacement {

namespace {

// Writes all of `bytes`, going on after a short write; false when the file
// takes no more. A short write alone leaves no error; the next one tells why.
bool writeAll(QSaveFile& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 n = file.write(bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

} // namespace

// Unbuffered, every write reaches the file at once, and a failing one marks it
// failed, so that commit() discards it: a write held back in a buffer would
// only fail inside commit(), which then still puts the cut file in place.
// commit() syncs the file before the rename too, but passes over a failed sync.
Result<void> replace(const QString& path, QByteArrayView bytes, Access access) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{file.errorString()};
    if (access == Access::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failure{file.errorString()};
    if (!writeAll(file, bytes))
        return Failure{file.errorString()};
    if (::fsync(file.handle()) != 0)
        return Failure{QString::fromLocal8Bit(std::strerror(errno))};
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

} // namespace cfgvault::FileReplacement
