/*
 * Names backup files and puts them into a host's folder, either from bytes in memory or from an
 * AnswerFile. Both ways first make or check the folder, then refuse a link at the target, then
 * replace what is there. Trouble on the way ends in fail(), which throws, so a returned path means
 * that the file is in place. Neither way looks at the content; holdsConfiguration() is a separate
 * question for the caller.
 */
#include "device/BackupFile.h"

#include "device/AnswerFile.h"
#include "device/ConfigurationCheck.h"
#include "platform/FileReplacement.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace cfgvault::BackupFile {

namespace {

// Keeps a host from adding a level to the path: "a/b" becomes "a-b".
QString withoutSeparators(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return text;
}

QString safeInFileName(QString date) {
    for (QChar& c : date) {
        // A date pattern can bring in characters that file systems refuse or read as separators;
        // "10:30" becomes "10-30". Control characters go the same way.
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    return date;
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot write the backup file '%1': %2").arg(path, reason).toStdString());
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The host's folder, made when missing. A link in its place is not followed:
// whatever it points at lies outside the store folder, or is another host's.
void makeFolder(const QString& folder, const QString& path) {
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is no error yet; whether it is a folder is settled below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(path, QStringLiteral("its folder cannot be made: ") + systemReason(errno));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        fail(path, systemReason(errno));
    // Under lstat a link never counts as a folder, so this test is there to give it a message of
    // its own.
    if (S_ISLNK(info.st_mode)) {
        fail(path, QStringLiteral("its folder '%1' is a symbolic link, which is never followed")
                       .arg(folder));
    }
    if (!S_ISDIR(info.st_mode))
        fail(path, QStringLiteral("'%1' is there and is no folder").arg(folder));
}

// A replacement writes through a symbolic link to wherever it points, and
// replacing the link would silently undo what someone made it for.
void refuseLink(const QString& path) {
    struct stat info {};
    // A failing lstat refuses nothing: a target that does not exist yet is the usual case, and
    // other trouble is left to the write that follows.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        fail(path, QStringLiteral("it is a symbolic link, which is never followed"));
}

} // namespace

// Host "fw/1" with the date text "31/12" gives "config-fw-1-31-12.xml". Moments with the same date
// text give the same name, so the later backup replaces the earlier one.
QString fileName(const QString& host, const QDateTime& moment, const DateTimeFormats& formats) {
    return QStringLiteral("config-") + withoutSeparators(host) + QLatin1Char('-') +
           safeInFileName(formats.dateText(moment)) + QStringLiteral(".xml");
}

bool holdsConfiguration(QByteArrayView body) {
    // The check is made to be fed in pieces; here the whole body goes in as one, and finish()
    // gives the verdict.
    ConfigurationCheck check;
    check.add(body);
    return check.finish();
}

void write(const QString& path, const QByteArray& bytes) {
    refuseLink(path);
    if (const Result<void> written =
            FileReplacement::replace(path, bytes, FileReplacement::Access::OwnerOnly);
        !written)
        fail(path, written.reason());
}

QString writeInFolder(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder + QLatin1Char('/') + name;
    // The folder comes first, since the file is created in it; path is passed along only for the
    // error message.
    makeFolder(folder, path);
    write(path, bytes);
    return path;
}

QString moveInFolder(const QString& folder, const QString& name, AnswerFile& answer) {
    const QString path = folder + QLatin1Char('/') + name;
    makeFolder(folder, path);
    // moveTo() would replace a link at the target without complaint, so it is refused here, as
    // write() does.
    refuseLink(path);
    // If the move fails, the answer still owns its temporary file and removes it when it is
    // destroyed.
    if (const Result<void> moved = answer.moveTo(path); !moved)
        fail(path, moved.reason());
    return path;
}

} // namespace cfgvault::BackupFile
