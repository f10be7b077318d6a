#include "platform/FileReplacement.h"

#include "platform/windows/OwnerOnlyAccess.h"

#include <QSaveFile>

#include <windows.h>

#include <io.h>

namespace cfgvault::FileReplacement {

namespace {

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

// As on Linux: unbuffered, so that a failed write fails the file before
// commit() puts it in place. The owner-only access list goes on the file's
// final name, which is in the user's profile (owner, SYSTEM, Administrators)
// until then.
Result<void> replace(const QString& path, QByteArrayView bytes, Access access) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{file.errorString()};
    if (!writeAll(file, bytes))
        return Failure{file.errorString()};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return Failure{QStringLiteral("Cannot write '%1' to disk").arg(path)};
    if (!file.commit())
        return Failure{file.errorString()};
    if (access == Access::OwnerOnly && !OwnerOnlyAccess::restrict(path))
        return Failure{QStringLiteral("Cannot make '%1' private").arg(path)};
    return {};
}

} // namespace cfgvault::FileReplacement
