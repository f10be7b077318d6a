/*
 * Walks the repository folder for files ending in .lock, skips the object store, unlinks the rest
 * and collects their paths, stopping with an exception at the first one that cannot be removed.
 */
#include "history/HistoryLocks.h"

#include "history/HistoryError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace cfgvault::HistoryLocks {

namespace {

// lstat does not follow links, so a symbolic link to a folder is no folder here.
bool isFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QStringList removeStale(const QString& gitDir) {
    QStringList removed;
    if (!isFolder(gitDir))
        return removed; // nothing yet, or something the history refuses to open
    // The trailing slash limits the later prefix test to what lies inside objects: an objects.lock
    // beside it is still removed.
    const QString objects = QDir(gitDir).filePath(QStringLiteral("objects")) + QLatin1Char('/');
    QDirIterator it(gitDir, {QStringLiteral("*.lock")},
                    QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(objects))
            continue;
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            throw HistoryError(QStringLiteral("Cannot remove the lock '%1' that a run cut short "
                                              "left in the history: %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                   .toStdString());
        }
        removed << path;
    }
    return removed;
}

} // namespace cfgvault::HistoryLocks
