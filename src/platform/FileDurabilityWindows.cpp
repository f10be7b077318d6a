/*
 * Flushes a written file through its Windows handle and restricts access by path after the fact,
 * so the step before writing just succeeds.
 */
#include "platform/FileDurability.h"

#include "platform/windows/OwnerOnlyAccess.h"

#include <QSaveFile>

#include <windows.h>

#include <io.h>

namespace cfgvault::FileDurability {

Result<void> flushToDisk(QFileDevice& file) {
    // FlushFileBuffers wants the system handle behind the C descriptor; the file still owns it, so
    // it is not closed here.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return Failure{QStringLiteral("Cannot write '%1' to disk").arg(file.fileName())};
    return {};
}

Result<void> restrictBeforeWriting(QSaveFile&) {
    return {};
}

Result<void> restrictInPlace(const QString& path) {
    if (!OwnerOnlyAccess::restrict(path))
        return Failure{QStringLiteral("Cannot make '%1' private").arg(path)};
    return {};
}

} // namespace cfgvault::FileDurability
