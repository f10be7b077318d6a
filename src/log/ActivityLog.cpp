#include "log/ActivityLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace cfgvault {

namespace {

QString formatTime(const QDateTime& moment, const char* format) {
    const time_t seconds = time_t(moment.toSecsSinceEpoch());
    struct tm local {};
    localtime_r(&seconds, &local);
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

[[noreturn]] void fail(const QString& path, int error) {
    throw std::runtime_error(QStringLiteral("Cannot write the log file '%1': %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

} // namespace

QString LogSeparatorLine() {
    return QString(18, QLatin1Char('-')) + QLatin1Char('|') + QString(15, QLatin1Char('-')) +
           QLatin1Char('|') + QString(134, QLatin1Char('-'));
}

QString LogFilePath(const QString& storePath) {
    return storePath + QLatin1Char('/') + LogFileName;
}

QString ShortDateText(const QDateTime& moment) {
    return formatTime(moment, "%x");
}

QString LongTimeText(const QDateTime& moment) {
    return formatTime(moment, "%X");
}

QString LogEntryLine(const QString& message, const QDateTime& moment) {
    return ShortDateText(moment) + QLatin1Char('|') + LongTimeText(moment) + QLatin1Char('|') +
           message;
}

void AppendLogLine(const QString& line, const QString& path) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(path, errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(path, error);
        }
        written += n;
    }
    if (::close(fd) != 0)
        fail(path, errno);
}

QString GetField(const QString& text, QChar separator, int n) {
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
