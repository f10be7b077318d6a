#include "platform/RunLock.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace cfgvault {

namespace {

// How often a waiting run looks again; short against a run, long against a spin.
constexpr std::chrono::milliseconds PollInterval{100};

[[noreturn]] void fail(const QString& file, int error) {
    throw std::runtime_error(QStringLiteral("Cannot open the run lock '%1': %2")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

} // namespace

QString RunLock::defaultFile() {
    return AppPaths::configDir() + QLatin1Char('/') + QLatin1String(FileName);
}

RunLock::RunLock(const QString& file) : m_file(file) {}

RunLock::~RunLock() {
    release();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RunLock::tryAcquire() {
    return acquire(std::chrono::milliseconds(0));
}

bool RunLock::acquire(std::chrono::milliseconds wait) {
    if (held())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
}

bool RunLock::attempt() {
    if (m_fd < 0) {
        // The folder is the store's; a first run may come before the first store.
        errno = 0;
        if (!AppPaths::ensurePrivateDir(QFileInfo(m_file).absolutePath()))
            fail(m_file, errno != 0 ? errno : ENOENT);
        m_fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            fail(m_file, errno);
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
        fail(m_file, errno);
    return false;
}

void RunLock::release() {
    if (!m_held)
        return;
    ::flock(m_fd, LOCK_UN);
    m_held = false;
}

} // namespace cfgvault
