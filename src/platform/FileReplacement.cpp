#include "platform/FileReplacement.h"

#include "platform/FileDurability.h"

#include <QSaveFile>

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
    const bool ownerOnly = access == Access::OwnerOnly;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{file.errorString()};
    if (ownerOnly) {
        if (Result<void> restricted = FileDurability::restrictBeforeWriting(file); !restricted)
            return restricted;
    }
    if (!writeAll(file, bytes))
        return Failure{file.errorString()};
    if (Result<void> flushed = FileDurability::flushToDisk(file); !flushed)
        return flushed;
    if (!file.commit())
        return Failure{file.errorString()};
    if (ownerOnly)
        return FileDurability::restrictInPlace(path);
    return {};
}

} // namespace cfgvault::FileReplacement
