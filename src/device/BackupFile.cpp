#include "device/BackupFile.h"

#include "log/ActivityLog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace cfgvault::BackupFile {

namespace {

QString withoutSeparators(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

qsizetype skipBlanks(const QByteArray& text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Skips what may stand between the declaration and the root element: blanks,
// comments, processing instructions and a document type. Gives the position of
// the next "<" that is none of them, or -1 when the text ends first.
qsizetype skipProlog(const QByteArray& text, qsizetype at, bool& htmlDoctype) {
    for (;;) {
        at = skipBlanks(text, at);
        qsizetype end = -1;
        if (text.mid(at, 4) == "<!--")
            end = text.indexOf("-->", at + 4) + 3;
        else if (text.mid(at, 2) == "<?")
            end = text.indexOf("?>", at + 2) + 2;
        else if (text.mid(at, 9).toUpper() == "<!DOCTYPE") {
            htmlDoctype = text.mid(skipBlanks(text, at + 9), 4).toLower() == "html";
            end = text.indexOf('>', at + 9) + 1;
        } else
            return at < text.size() && text[at] == '<' ? at : -1;
        if (end <= 0)
            return -1;
        at = end;
    }
}

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

QByteArray rootName(const QByteArray& text, qsizetype at) {
    qsizetype end = at + 1;
    if (end >= text.size() || !isNameStart(text[end]))
        return {};
    while (end < text.size() && !isBlank(text[end]) && text[end] != '>' && text[end] != '/')
        ++end;
    return text.mid(at + 1, end - at - 1);
}

[[noreturn]] void fail(const QString& path, int error) {
    throw std::runtime_error(QStringLiteral("Cannot write the backup file '%1': %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

// 0, or the errno of the first step that failed; the descriptor is closed.
int fillAndClose(int fd, const QByteArray& bytes) {
    int error = 0;
    qsizetype written = 0;
    while (error == 0 && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0)
            written += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

QString fileName(const QString& host, const QDateTime& moment) {
    return QStringLiteral("config-") + withoutSeparators(host) + QLatin1Char('-') +
           withoutSeparators(ShortDateText(moment)) + QStringLiteral(".xml");
}

bool holdsConfiguration(const QByteArray& body) {
    qsizetype at = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = skipBlanks(body, at);
    const bool declared = body.mid(at, 5) == "<?xml";
    if (!declared && !(at < body.size() && body[at] == '<' && rootName(body, at).size() > 0))
        return false;
    bool htmlDoctype = false;
    at = skipProlog(body, at, htmlDoctype);
    if (at < 0 || htmlDoctype)
        return false;
    const QByteArray root = rootName(body, at);
    return !root.isEmpty() && root.toLower() != "html";
}

void write(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    QByteArray temporary =
        QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created owner-only
    if (fd < 0)
        fail(path, errno);
    int error = fillAndClose(fd, bytes);
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        fail(path, error);
    }
}

} // namespace cfgvault::BackupFile
