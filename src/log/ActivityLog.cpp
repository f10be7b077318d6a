#include "log/ActivityLog.h"

#include "platform/LocalTimeFormat.h"

#include <QFile>

#include <stdexcept>

namespace cfgvault {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot write the log file '%1': %2").arg(path, reason).toStdString());
}

// Writes all of `bytes`, going on after a short write; false when the file
// takes no more.
bool writeAll(QFile& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 n = file.write(bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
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
    return LocalTimeFormat::text(moment, "%x");
}

QString LongTimeText(const QDateTime& moment) {
    return LocalTimeFormat::text(moment, "%X");
}

QString LogEntryLine(const QString& message, const QDateTime& moment) {
    return ShortDateText(moment) + QLatin1Char('|') + LongTimeText(moment) + QLatin1Char('|') +
           message;
}

void AppendLogLine(const QString& line, const QString& path) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Unbuffered, each write is one system call, and in append mode each one
    // lands at the end of the file as it is then, after what another writer
    // added meanwhile.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(path, file.errorString());
    if (!writeAll(file, bytes))
        fail(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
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
