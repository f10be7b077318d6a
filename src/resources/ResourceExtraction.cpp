#include "resources/ResourceExtraction.h"

#include "resources/ResourceFile.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace cfgvault {

namespace {

// Creates a new, empty, uniquely named working file in `folder`; returns an
// empty path when it cannot.
std::filesystem::path makeWorkingFile(const std::filesystem::path& folder) {
    std::string name = (folder / (std::string(WorkingCopyPrefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

bool extractFromWorkingCopy(const std::filesystem::path& copy, const ResourceId& type,
                            const ResourceId& name, const std::filesystem::path& target) {
    auto file = OpenResourceFile(copy);
    if (!file)
        return false;
    const bool written = WriteResourceToFile(*file, type, name, target);
    CloseResourceFile(std::move(file));
    return written;
}

} // namespace

std::filesystem::path TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path("/tmp");
}

bool ExtractResource(const std::filesystem::path& executable, const ResourceId& type,
                     const ResourceId& name, const std::filesystem::path& target) {
    const std::filesystem::path copy = makeWorkingFile(TemporaryFolder());
    if (copy.empty())
        return false;
    std::error_code error;
    const bool copied = std::filesystem::copy_file(
        executable, copy, std::filesystem::copy_options::overwrite_existing, error);
    const bool written = copied && extractFromWorkingCopy(copy, type, name, target);
    ::unlink(copy.c_str());
    return written;
}

} // namespace cfgvault
