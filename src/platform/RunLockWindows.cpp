/*
 * Holds the run lock through LockFileEx, called directly on a handle kept as a C runtime
 * descriptor in m_fd. acquire polls attempt until the lock is taken or the time is up; attempt
 * opens the file the first time and reuses the descriptor afterwards. Only a lock violation means
 * "taken by another" and gives false; other errors throw. release gives up the lock but leaves the
 * file open for the next acquire.
 */
#include "platform/RunLock.h"

#include "platform/AppPaths.h"
#include "platform/windows/OwnerOnlyAccess.h"

#include <QFileInfo>

#include <windows.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace cfgvault {

namespace {

constexpr std::chrono::milliseconds PollInterval{100};

[[noreturn]] void fail(const QString& file, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot open the run lock '%1': %2").arg(file, reason).toStdString());
}

// The lock file's handle lives in m_fd as the C runtime's descriptor, so that
// the class stays one for both systems.
HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

QString RunLock::defaultFile() {
    return AppPaths::configDir() + QLatin1Char('/') + QLatin1String(FileName);
}

RunLock::RunLock(const QString& file) : m_file(file) {}

RunLock::~RunLock() {
    // Unlocks first, while the descriptor is still valid.
    release();
    if (m_fd >= 0)
        ::_close(m_fd);
}

bool RunLock::tryAcquire() {
    return acquire(std::chrono::milliseconds(0));
}

bool RunLock::acquire(std::chrono::milliseconds wait) {
    // Needed for more than speed: LockFileEx would refuse a second exclusive lock on the same
    // byte, even to the handle that holds it.
    if (held())
        return true;
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Never sleeps past the deadline: with 30 ms left it sleeps 30 ms, not 100, and then makes
        // a final attempt.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
}

// LockFileEx holds for the handle: Windows lets it go when the process ends,
// killed or not, and a second handle of the same process is refused as well.
bool RunLock::attempt() {
    if (m_fd < 0) {
        if (!AppPaths::ensurePrivateDir(QFileInfo(m_file).absolutePath()))
            fail(m_file, QStringLiteral("cannot create its folder"));
        const std::wstring name = m_file.toStdWString();
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            fail(m_file, QStringLiteral("error %1").arg(GetLastError()));
        // From here the descriptor owns the handle. On failure m_fd is -1 again, so the destructor
        // closes nothing and a later attempt starts afresh.
        m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
        if (m_fd < 0) {
            CloseHandle(file);
            fail(m_file, QStringLiteral("no descriptor left"));
        }
    }
    // Offset 0 and length 1: all runs compete for the first byte, which need not exist in the
    // file.
    OVERLAPPED whole{};
    if (LockFileEx(handleOf(m_fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &whole)) {
        m_held = true;
        return true;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION)
        fail(m_file, QStringLiteral("error %1").arg(GetLastError()));
    return false;
}

void RunLock::release() {
    if (!m_held)
        return;
    // The same byte as in attempt; unlocking needs the exact range that was locked.
    OVERLAPPED whole{};
    UnlockFileEx(handleOf(m_fd), 0, 1, 0, &whole);
    m_held = false;
}

} // namespace cfgvault
