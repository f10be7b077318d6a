/*
 * Wraps open, flock and close around a descriptor that the caller keeps and closes, with errno
 * turned into a Failure.
 */
#include "platform/LockFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cfgvault::LockFile {

namespace {

Failure systemFailure() {
    return Failure{QString::fromLocal8Bit(std::strerror(errno))};
}

} // namespace

Result<int> open(const QString& path) {
    // O_CLOEXEC keeps the descriptor, and the lock with it, from passing to a program started by
    // exec.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return systemFailure();
    return descriptor;
}

Result<bool> tryLock(int descriptor) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    // An interrupting signal counts as "not now", so a polling caller simply tries again.
    if (errno == EWOULDBLOCK || errno == EINTR)
        return false;
    return systemFailure();
}

void unlock(int descriptor) {
    ::flock(descriptor, LOCK_UN);
}

void close(int descriptor) {
    ::close(descriptor);
}

} // namespace cfgvault::LockFile
