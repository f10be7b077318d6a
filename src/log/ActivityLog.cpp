#include "log/ActivityLog.h"

#include "platform/LocalTimeFormat.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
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

// Writes all of `bytes`, going on after a short write; the reason when the file
// takes no more.
std::optional<QString> writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemReason(errno);
        if (n == 0)
            return systemReason(ENOSPC);
        bytes = bytes.sliced(n);
    }
    return std::nullopt;
}

} // namespace

QString logSeparatorLine() {
    return QString(18, QLatin1Char('-')) + QLatin1Char('|') + QString(15, QLatin1Char('-')) +
           QLatin1Char('|') + QString(134, QLatin1Char('-'));
}

QString logFilePath(const QString& storePath) {
    return storePath + QLatin1Char('/') + LogFileName;
}

QString shortDateText(const QDateTime& moment) {
    return LocalTimeFormat::text(moment, "%x");
}

QString longTimeText(const QDateTime& moment) {
    return LocalTimeFormat::text(moment, "%X");
}

QString logEntryLine(const QString& message, const QDateTime& moment) {
    return shortDateText(moment) + QLatin1Char('|') + longTimeText(moment) + QLatin1Char('|') +
           message;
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
    if (const std::optional<QString> reason = writeAll(fd, bytes)) {
        ::close(fd);
        fail(path, *reason);
    }
    if (::close(fd) != 0)
        fail(path, systemReason(errno));
}

QString getField(const QString& text, QChar separator, int n) {
    QStringView rest(text);
    for (int i = 1; i < n; ++i) {
        const qsizetype at = rest.indexOf(separator);
        if (at >= 0)
            rest = rest.mid(at + 1);
        while (!rest.isEmpty() && rest.front() == separator)
            rest = rest.mid(1);
    }
    const qsizetype at = rest.indexOf(separator);
    return (at < 0 ? rest : rest.left(at)).toString();
}

} // namespace cfgvault
