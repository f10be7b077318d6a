/*
 * Renames through MoveFileExW and turns its outcome into the return value and errno of a POSIX
 * rename.
 */
#include "platform/FileRenaming.h"

#include <QFile>
#include <QString>

#include <windows.h>

#include <cerrno>

namespace cfgvault {

int renameReplacing(const char* from, const char* to) {
    const std::wstring source = QFile::decodeName(from).toStdWString();
    const std::wstring target = QFile::decodeName(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    // Callers read errno, which MoveFileExW does not set; access denied keeps its own code and
    // every other error becomes EIO.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

} // namespace cfgvault
