#include "log/ActivityLog.h"

#include "platform/FileWriting.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace cfgvault {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot write the log file '%1': %2").arg(path, reason).toStdString());
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString logSeparatorLine() {
    return QString(18, QLatin1Char('-')) + QLatin1Char('|') + QString(15, QLatin1Char('-')) +
           QLatin1Char('|') + QString(134, QLatin1Char('-'));
}

QString logFilePath(const QString& storePath) {
    return storePath + QLatin1Char('/') + LogFileName;
}

QString logEntryLine(const QString& message, const DateTimeFormats& formats,
                     const QDateTime& moment) {
    return formats.dateText(moment) + QLatin1Char('|') + formats.timeText(moment) +
           QLatin1Char('|') + message;
}

void appendLogLine(const QString& line, const QString& path) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // In append mode each write lands at the end of the file as it is then,
    // after what another writer added meanwhile. A symbolic link in the place of
    // the log is not followed: what it points at lies outside the store folder.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        fail(path, error == ELOOP ? QStringLiteral("it is a symbolic link, which is never followed")
                                  : systemReason(error));
    }
    if (const Result<void> written = writeAll(fd, bytes); !written) {
        ::close(fd);
        fail(path, written.reason());
    }
    if (::close(fd) != 0)
        fail(path, systemReason(errno));
}

} // namespace cfgvault
