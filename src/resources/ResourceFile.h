#pragma once

#include "resources/ResourceId.h"
#include "resources/TResItem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

class QFile;

namespace cfgvault {

// An executable file opened for resource access: the open file, its read-only
// mapping (the view of the whole file), the position of the PE headers in the
// view and the whole resource tree. It owns all of them and releases them when
// destroyed; nothing is ever written back to the file.
class ResourceFile {
public:
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    std::span<const std::uint8_t> view() const { return {m_view, m_viewSize}; }
    std::size_t peOffset() const { return m_peOffset; }
    const TResItem& root() const { return *m_root; }

private:
    ResourceFile() = default;
    friend std::unique_ptr<ResourceFile> openResourceFile(const std::filesystem::path& path);
    friend std::unique_ptr<ResourceFile> openResourceImage(std::span<const std::uint8_t> image);
    friend std::unique_ptr<ResourceFile> readResourceTree(std::unique_ptr<ResourceFile> file);

    std::unique_ptr<QFile> m_file; // open and mapped; none for an image in memory
    const std::uint8_t* m_view = nullptr;
    std::size_t m_viewSize = 0;
    std::size_t m_peOffset = 0;
    std::unique_ptr<TResItem> m_root;
};

// Opens an existing file read-only, maps all of it and builds its resource
// tree. Returns none, with errno telling why, when the file cannot be opened
// or mapped, is no PE file (ENOEXEC), has no section that starts with the
// resource directory (ENOENT) or has a malformed resource directory (ENOEXEC).
std::unique_ptr<ResourceFile> openResourceFile(const std::filesystem::path& path);

// The same over bytes already in memory (a fuzzer's input, for one); the
// caller keeps them alive and unchanged while the result lives.
std::unique_ptr<ResourceFile> openResourceImage(std::span<const std::uint8_t> image);

// Finds a resource: the first type directory that matches `type`, in it the
// first name directory that matches `name`, and in that the first leaf (with
// `anyLanguage`) or the first leaf whose id is `language`. Returns the
// resource's bytes in the view, or none when a step finds nothing.
std::optional<std::span<const std::uint8_t>>
lookupResource(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
               std::uint32_t language, bool anyLanguage);

// Looks the resource up in any-language mode and writes its bytes to `target`,
// replacing any file of that name. Returns whether the target file was
// created; a resource that is not found touches no file.
bool writeResourceToFile(const ResourceFile& file, const ResourceId& type, const ResourceId& name,
                         const std::filesystem::path& target);

// Frees the tree, unmaps the view and closes the file; writes nothing back.
void closeResourceFile(std::unique_ptr<ResourceFile> file);

} // namespace cfgvault
