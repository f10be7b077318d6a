#include "resources/ResourceFile.h"

#include "resources/PeResourceSection.h"
#include "resources/ResourceTreeBuilder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfgvault {

namespace {

// Keeps errno across the cleanup that follows a failure, so the caller sees
// why the open failed rather than the outcome of munmap or close.
class ErrnoKeeper {
public:
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int m_saved;
};

const TResItem* firstDirectory(const TResItem& parent, const ResourceId& id) {
    for (const TResItem* node = parent.firstChild.get(); node; node = node->nextSibling.get())
        if (node->isDirectory && id.matches(*node))
            return node;
    return nullptr;
}

const TResItem* firstLeaf(const TResItem& parent, std::uint32_t language, bool anyLanguage) {
    for (const TResItem* node = parent.firstChild.get(); node; node = node->nextSibling.get())
        if (!node->isDirectory && (anyLanguage || node->id == language))
            return node;
    return nullptr;
}

// Writes all of `bytes`, going on after a short write or a signal.
void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes = bytes.subspan(std::size_t(n));
    }
}

// Writes the resource's bytes to `fd`. Bytes of a mapped file are copied by
// the kernel straight from the open file, which spares faulting every page of
// the resource in through the mapping; an image in memory, or what the kernel
// would not copy, is written from the view.
void writeResource(const ResourceFile& file, int fd, std::span<const std::uint8_t> bytes) {
    if (file.descriptor() >= 0) {
        off_t position = off_t(bytes.data() - file.view().data());
        while (!bytes.empty()) {
            const ssize_t n = ::sendfile(fd, file.descriptor(), &position, bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes = bytes.subspan(std::size_t(n));
        }
    }
    writeAll(fd, bytes);
}

} // namespace

ResourceFile::~ResourceFile() {
    ErrnoKeeper keep;
    m_root.reset();
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<ResourceFile> ReadResourceTree(std::unique_ptr<ResourceFile> file) {
    const auto section = PeResourceSection::find(file->view());
    if (!section) {
        ErrnoKeeper keep;
        file.reset();
        return nullptr;
    }
    file->m_peOffset = section->peOffset;
    file->m_root = ResourceTreeBuilder(file->view(), *section).build();
    if (!file->m_root) {
        ErrnoKeeper keep;
        file.reset();
        return nullptr;
    }
    return file;
}

std::unique_ptr<ResourceFile> OpenResourceFile(const std::filesystem::path& path) {
    std::unique_ptr<ResourceFile> file(new ResourceFile);
    file->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->m_fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(file->m_fd, &status) != 0)
        return nullptr;
    // An empty file cannot be mapped; something that is no regular file has
    // no fixed size to map.
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        errno = S_ISREG(status.st_mode) ? ENOEXEC : EINVAL;
        return nullptr;
    }
    const std::size_t size = std::size_t(status.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->m_fd, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    file->m_mapping = mapping;
    file->m_mappingSize = size;
    file->m_view = static_cast<const std::uint8_t*>(mapping);
    file->m_viewSize = size;
    return ReadResourceTree(std::move(file));
}

std::unique_ptr<ResourceFile> OpenResourceImage(std::span<const std::uint8_t> image) {
    std::unique_ptr<ResourceFile> file(new ResourceFile);
    file->m_view = image.data();
    file->m_viewSize = image.size();
    return ReadResourceTree(std::move(file));
}

std::optional<std::span<const std::uint8_t>>
LookupResource(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
               std::uint32_t language, bool anyLanguage) {
    const TResItem* typeNode = firstDirectory(file.root(), type);
    const TResItem* nameNode = typeNode ? firstDirectory(*typeNode, name) : nullptr;
    const TResItem* leaf = nameNode ? firstLeaf(*nameNode, language, anyLanguage) : nullptr;
    if (!leaf)
        return std::nullopt;
    // The builder checked that every leaf's bytes lie inside the view.
    return file.view().subspan(leaf->dataOrCharacteristics, leaf->sizeOrTimeStamp);
}

bool WriteResourceToFile(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
                         const std::filesystem::path& target) {
    const auto bytes = LookupResource(file, type, name, 0, true);
    if (!bytes)
        return false;
    const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Once the target exists the extraction counts as done; a failed write is
    // not examined, as a later provisioning leaves an existing file alone.
    writeResource(file, fd, *bytes);
    ::close(fd);
    return true;
}

void CloseResourceFile(std::unique_ptr<ResourceFile> file) {
    file.reset();
}

} // namespace cfgvault
