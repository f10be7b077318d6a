/*
 * Takes the run lock by polling: acquire repeats attempt until it succeeds or the deadline passes,
 * and tryAcquire is the same with no wait. The first attempt makes the folder and opens the file;
 * the descriptor then serves later attempts and stays open after release, until the destructor. A
 * lock held elsewhere gives false, while any other trouble throws.
 */
#include "platform/RunLock.h"

#include "platform/AppPaths.h"
#include "platform/LockFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace cfgvault {

namespace {

// How often a waiting run looks again; short against a run, long against a spin.
constexpr std::chrono::milliseconds PollInterval{100};

[[noreturn]] void fail(const QString& file, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot open the run lock '%1': %2").arg(file, reason).toStdString());
}

} // namespace

QString RunLock::defaultFile() {
    return AppPaths::configDir() + QLatin1Char('/') + QLatin1String(FileName);
}

RunLock::RunLock(const QString& file) : m_file(file) {}

RunLock::~RunLock() {
    release();
    if (m_fd >= 0)
        LockFile::close(m_fd);
}

bool RunLock::tryAcquire() {
    return acquire(std::chrono::milliseconds(0));
}

bool RunLock::acquire(std::chrono::milliseconds wait) {
    // Acquiring does not nest: one release lets go, however often acquire returned true.
    if (held())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Tried before the clock is looked at, so a wait of 0 still gets one attempt.
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The last sleep is cut to the time left: a wait of 250 ms tries at about 0, 100, 200 and
        // 250 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
}

bool RunLock::attempt() {
    if (m_fd < 0) {
        // The folder is the store's; a first run may come before the first store.
        errno = 0;
        if (!AppPaths::ensurePrivateDir(QFileInfo(m_file).absolutePath()))
            fail(m_file, errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                    : QStringLiteral("its folder cannot be made"));
        Result<int> opened = LockFile::open(m_file);
        if (!opened)
            fail(m_file, opened.reason());
        // Set only after a successful open, so an attempt after a failure opens the file anew.
        m_fd = opened.value();
    }
    const Result<bool> locked = LockFile::tryLock(m_fd);
    if (!locked)
        fail(m_file, locked.reason());
    m_held = locked.value();
    return m_held;
}

void RunLock::release() {
    if (!m_held)
        return;
    LockFile::unlock(m_fd);
    m_held = false;
}

} // namespace cfgvault
