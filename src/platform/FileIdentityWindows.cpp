/*
 * Builds a file's identity from one query on its open handle, joining the 32-bit halves Windows
 * reports into 64-bit values.
 */
#include "platform/FileIdentity.h"

#include <QFileDevice>

#include <windows.h>

#include <io.h>

namespace cfgvault {

FileIdentity FileIdentity::of(const QFileDevice& file) {
    if (file.handle() < 0)
        return FileIdentity{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return FileIdentity{};
    // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined;
    // high 1 and low 2 give 4'294'967'298.
    const auto join = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    // FILETIME counts 100 ns steps.
    return {qint64(join(info.nFileSizeHigh, info.nFileSizeLow)),
            qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) *
                100,
            join(info.nFileIndexHigh, info.nFileIndexLow), quint64(info.dwVolumeSerialNumber)};
}

} // namespace cfgvault
