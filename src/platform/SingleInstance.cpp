#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cfgvault {

bool SingleInstance::acquire(const QString& folder) {
    if (!AppPaths::ensurePrivateDir(folder))
        return false;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(LockName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open, and the lock held, for the rest of the process.
    return true;
}

QString SingleInstance::defaultFolder() {
    return AppPaths::runtimeDir();
}

} // namespace cfgvault
