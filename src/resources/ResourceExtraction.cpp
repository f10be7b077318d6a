#include "resources/ResourceExtraction.h"

#include "resources/ResourceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdlib>
#include <string>

namespace cfgvault {

namespace {

// Copies all of `source` into `out`, an open, empty file. Copying through the
// open new file, rather than truncating and rewriting it by name, also keeps
// the file system from flushing the whole copy to disk when it is closed,
// which a rewrite after truncation triggers on some file systems.
bool copyInto(QFile& out, const std::filesystem::path& source) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 || out.write(buffer, n) != n)
            return false;
    }
}

// The name of a working copy in `folder`: the prefix and six characters that
// make it unique.
QString workingCopyTemplate(const std::filesystem::path& folder) {
    return QFileInfo(folder / (std::string(WorkingCopyPrefix) + "XXXXXX")).filePath();
}

bool extractFromWorkingCopy(const std::filesystem::path& copy, const ResourceId& type,
                            const ResourceId& name, const std::filesystem::path& target) {
    auto file = openResourceFile(copy);
    if (!file)
        return false;
    const bool written = writeResourceToFile(*file, type, name, target);
    closeResourceFile(std::move(file));
    return written;
}

} // namespace

std::filesystem::path temporaryFolder() {
#ifdef _WIN32
    // GetTempPathW: %TMP%, %TEMP% or the user's profile folder.
    std::error_code error;
    const std::filesystem::path windowsFolder = std::filesystem::temp_directory_path(error);
    if (!error)
        return windowsFolder;
#endif
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path("/tmp");
}

bool extractResource(const std::filesystem::path& executable, const ResourceId& type,
                     const ResourceId& name, const std::filesystem::path& target) {
    // Made new and owner-only, and removed when it goes out of scope.
    QTemporaryFile copy(workingCopyTemplate(temporaryFolder()));
    if (!copy.open())
        return false;
    const bool copied = copyInto(copy, executable) && copy.flush();
    copy.close(); // the file stays until the object goes
    return copied &&
           extractFromWorkingCopy(QFileInfo(copy).filesystemFilePath(), type, name, target);
}

} // namespace cfgvault
