/*
 * Compares the device and inode in $JOURNAL_STREAM with those of standard output and standard
 * error, each on its own, so one may match without the other.
 */
#include "platform/JournalStream.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

namespace cfgvault {

JournalStream JournalStream::ofProcess() {
    const QByteArray variable = qgetenv("JOURNAL_STREAM");
    JournalStream journal;
    journal.m_output = names(variable, STDOUT_FILENO);
    journal.m_error = names(variable, STDERR_FILENO);
    return journal;
}

bool JournalStream::names(const QByteArray& journalStream, int fd) {
    const QList<QByteArray> parts = journalStream.split(':');
    // An unset variable yields a single part and stops here, before any number is parsed.
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat info {};
    if (!deviceOk || !inodeOk || ::fstat(fd, &info) != 0)
        return false;
    // Both numbers must match, since an inode number is unique only within its device.
    return qulonglong(info.st_dev) == device && qulonglong(info.st_ino) == inode;
}

QByteArray JournalStream::prefix(Priority priority) {
    return '<' + QByteArray::number(int(priority)) + '>';
}

} // namespace cfgvault
