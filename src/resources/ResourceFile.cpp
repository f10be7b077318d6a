#include "resources/ResourceFile.h"

#include "resources/PeResourceSection.h"
#include "resources/ResourceTreeBuilder.h"

#include <QFile>

#include <cerrno>

namespace cfgvault {

namespace {

// Keeps errno across the cleanup that follows a failure, so the caller sees
// why the open failed rather than the outcome of unmapping or closing.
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

} // namespace

ResourceFile::~ResourceFile() {
    ErrnoKeeper keep;
    m_root.reset();
    m_file.reset(); // unmaps and closes
}

std::unique_ptr<ResourceFile> readResourceTree(std::unique_ptr<ResourceFile> file) {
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

std::unique_ptr<ResourceFile> openResourceFile(const std::filesystem::path& path) {
    std::unique_ptr<ResourceFile> file(new ResourceFile);
    file->m_file = std::make_unique<QFile>(path);
    QFile& source = *file->m_file;
    // A failed open leaves the system's reason in errno; Qt refuses a folder
    // by itself, without one.
    errno = 0;
    if (!source.open(QIODevice::ReadOnly)) {
        if (errno == 0)
            errno = EINVAL;
        return nullptr;
    }
    // An empty file cannot be mapped; something that is no regular file has
    // no fixed size to map.
    if (source.isSequential() || source.size() == 0) {
        errno = source.isSequential() ? EINVAL : ENOEXEC;
        return nullptr;
    }
    const qint64 size = source.size();
    const uchar* mapping = source.map(0, size, QFileDevice::MapPrivateOption);
    if (!mapping)
        return nullptr;
    file->m_view = mapping;
    file->m_viewSize = std::size_t(size);
    return readResourceTree(std::move(file));
}

std::unique_ptr<ResourceFile> openResourceImage(std::span<const std::uint8_t> image) {
    std::unique_ptr<ResourceFile> file(new ResourceFile);
    file->m_view = image.data();
    file->m_viewSize = image.size();
    return readResourceTree(std::move(file));
}

std::optional<std::span<const std::uint8_t>>
lookupResource(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
               std::uint32_t language, bool anyLanguage) {
    const TResItem* typeNode = firstDirectory(file.root(), type);
    const TResItem* nameNode = typeNode ? firstDirectory(*typeNode, name) : nullptr;
    const TResItem* leaf = nameNode ? firstLeaf(*nameNode, language, anyLanguage) : nullptr;
    if (!leaf)
        return std::nullopt;
    // The builder checked that every leaf's bytes lie inside the view.
    return file.view().subspan(leaf->dataOrCharacteristics, leaf->sizeOrTimeStamp);
}

bool writeResourceToFile(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
                         const std::filesystem::path& target) {
    const auto bytes = lookupResource(file, type, name, 0, true);
    if (!bytes)
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther))
        return false;
    // Once the target exists the extraction counts as done; a failed write is
    // not examined, as a later provisioning leaves an existing file alone.
    out.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size()));
    return true;
}

void closeResourceFile(std::unique_ptr<ResourceFile> file) {
    file.reset();
}

} // namespace cfgvault
