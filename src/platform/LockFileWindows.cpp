/*
 * Gives Windows the same non-blocking file lock through LockFileEx, with the file's handle wrapped
 * in a C runtime descriptor. The caller keeps that descriptor from open to close, and each lock
 * call turns it back into the handle.
 */
#include "platform/LockFile.h"

#include <windows.h>

#include <io.h>
#include <system_error>

namespace cfgvault::LockFile {

namespace {

Failure systemFailure(DWORD error = GetLastError()) {
    return Failure{QString::fromStdString(std::system_category().message(int(error)))};
}

HANDLE handleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace

// Shared for reading, writing and deleting, as an flock'ed file is: only the
// lock excludes.
Result<int> open(const QString& path) {
    const std::wstring name = path.toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure();
    // On success the descriptor owns the handle, and _close ends both; on failure the handle is
    // still ours to close.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (descriptor < 0) {
        CloseHandle(file);
        return Failure{QStringLiteral("no descriptor left")};
    }
    return descriptor;
}

Result<bool> tryLock(int descriptor) {
    // The zeroed offset and the length of 1 lock the first byte alone. That suffices because every
    // holder asks for the same byte, and it works on an empty file too.
    OVERLAPPED whole{};
    if (LockFileEx(handleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &whole))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION)
        return false;
    return systemFailure(error);
}

void unlock(int descriptor) {
    // Must name the same range as tryLock, or the lock stays.
    OVERLAPPED whole{};
    UnlockFileEx(handleOf(descriptor), 0, 1, 0, &whole);
}

void close(int descriptor) {
    ::_close(descriptor);
}

} // namespace cfgvault::LockFile
