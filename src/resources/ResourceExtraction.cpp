#include "resources/ResourceExtraction.h"

#include "resources/ResourceFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <unistd.h>

namespace cfgvault {

namespace {

// Copies what is left of `in` to `out` through a buffer.
bool copyByReading(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// Copies all of `source` into `out`, an open, empty file: the kernel copies
// the bytes, and a plain read and write loop takes over where it cannot.
// Copying through the descriptor of the new file, rather than truncating and
// rewriting it by name, also keeps the file system from flushing the whole
// copy to disk when it is closed, which a rewrite after truncation triggers
// on some file systems.
bool copyInto(int out, const std::filesystem::path& source) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, std::size_t(1) << 30);
        if (n == 0)
            break;
        if (n > 0 || errno == EINTR)
            continue;
        ok = (errno == EINVAL || errno == ENOSYS) && copyByReading(in, out);
        break;
    }
    ::close(in);
    return ok;
}

// Makes a new, uniquely named working file in `folder` and copies the
// executable into it. Returns the file's path once it was made (empty when it
// could not be), and whether the copy succeeded.
std::filesystem::path makeWorkingCopy(const std::filesystem::path& folder,
                                      const std::filesystem::path& executable, bool& copied) {
    std::string name = (folder / (std::string(WorkingCopyPrefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    copied = copyInto(fd, executable);
    copied = ::close(fd) == 0 && copied;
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
    bool copied = false;
    const std::filesystem::path copy = makeWorkingCopy(TemporaryFolder(), executable, copied);
    if (copy.empty())
        return false;
    const bool written = copied && extractFromWorkingCopy(copy, type, name, target);
    ::unlink(copy.c_str());
    return written;
}

} // namespace cfgvault
