/*
 * Collects bytes in a temporary file and puts it in place by a rename. The constructor makes
 * folder and file, append() fills it, readBack() reads it again, and moveTo() gives it its final
 * name; the destructor removes a file that was not moved. The methods share the descriptor: while
 * it is -1, all three fail at once.
 */
#include "device/AnswerFile.h"

#include "platform/FileRenaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cfgvault {

namespace {

// Reads errno, so it has to run before another call can change it.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes the folder's entries durable: the rename itself, not only the bytes.
void syncFolder(const QString& folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Passed over without an error, because the file already has its final name by then.
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

AnswerFile::AnswerFile(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST may mean a folder, a link or a file; the checks below tell them apart.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        m_error = systemReason();
        return;
    }
    struct stat info {};
    // lstat describes a link itself, where stat would describe the folder behind it and let the
    // link pass.
    if (::lstat(native.constData(), &info) != 0) {
        m_error = systemReason();
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        m_error = S_ISLNK(info.st_mode)
                      ? QStringLiteral("it is a symbolic link, which is never followed")
                      : QStringLiteral("it is no folder");
        return;
    }
    // The file starts out in the given folder because a rename cannot cross file systems. mkostemp
    // writes the chosen letters over the six X, so the name must be a buffer of its own.
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".answer-XXXXXX")));
    // mkostemp makes the file 0600, exclusively: nobody else's file is taken over.
    m_descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_descriptor < 0) {
        m_error = systemReason();
        return;
    }
    // Set only once the file exists, so the destructor never unlinks a name it did not create.
    m_path = QFile::decodeName(name);
}

AnswerFile::~AnswerFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // After a move m_path still holds the temporary name, which is no longer this object's to
    // remove.
    if (!m_moved && !m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

void AnswerFile::fail() {
    m_error = systemReason();
}

bool AnswerFile::append(QByteArrayView bytes) {
    if (m_descriptor < 0)
        return false;
    // A write may take less than it was offered: if 600 of 1000 bytes go out, the next round
    // offers the other 400.
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(m_descriptor, bytes.data(), size_t(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 sets no errno, and fail() would report whatever an earlier call left
            // there.
            if (written == 0)
                errno = ENOSPC;
            fail();
            return false;
        }
        bytes = bytes.sliced(written);
        m_size += written;
    }
    return true;
}

bool AnswerFile::readBack(const std::function<void(QByteArrayView)>& consume) {
    if (m_descriptor < 0)
        return false;
    static constexpr size_t Piece = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[Piece]);
    for (off_t offset = 0; offset < m_size;) {
        // pread leaves the file position alone, so append() can go on at the end after a read
        // back.
        const ssize_t n = ::pread(m_descriptor, buffer.get(), Piece, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The file ended before m_size bytes; as this sets no errno either, one is supplied.
            if (n == 0)
                errno = EIO;
            fail();
            return false;
        }
        // The view points into a buffer that the next round overwrites, so consume must copy what
        // it wants to keep.
        consume(QByteArrayView(buffer.get(), n));
        offset += n;
    }
    return true;
}

Result<void> AnswerFile::moveTo(const QString& target) {
    if (m_descriptor < 0)
        return Failure{m_error};
    // The bytes must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(m_descriptor) != 0) {
        fail();
        return Failure{m_error};
    }
    // rename() replaces a symbolic link at the target itself, not what it points at.
    if (renameReplacing(QFile::encodeName(m_path).constData(),
                        QFile::encodeName(target).constData()) != 0) {
        fail();
        return Failure{m_error};
    }
    m_moved = true;
    ::close(m_descriptor);
    m_descriptor = -1;
    syncFolder(QFileInfo(target).absolutePath());
    return {};
}

} // namespace cfgvault
