#pragma once

#include "resources/PeResourceSection.h"
#include "resources/TResItem.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cfgvault {

// Builds the whole resource tree of a mapped executable: every type, name and
// language. The file is untrusted, so every offset, count and size is checked
// against the view before it is used, and the build fails (none, errno
// ENOEXEC) on a directory that refers back to one of its parents, a directory
// below the language level, more entries or name text than the file's bytes
// can hold, or a leaf whose data lies outside the file.
class ResourceTreeBuilder {
public:
    ResourceTreeBuilder(std::span<const std::uint8_t> image, const PeResourceSection& section);

    std::unique_ptr<TResItem> build();

private:
    std::unique_ptr<TResItem> buildNode(std::uint32_t nameField, std::uint32_t offsetField,
                                        int depth);
    bool readName(std::uint32_t nameField, TResItem& node);
    bool readLeaf(std::uint32_t offset, TResItem& node);
    bool readDirectory(std::uint32_t offset, TResItem& node, int depth);

    std::span<const std::uint8_t> m_image;
    std::uint64_t m_sectionRaw;
    std::uint32_t m_sectionAddress;
    // Every entry and every name unit needs bytes of its own in a well-formed
    // file; these budgets keep shared or overlapping directories from
    // multiplying the tree beyond the file's size.
    std::uint64_t m_entriesLeft;
    std::uint64_t m_nameUnitsLeft;
    // Offsets of the directories from the root down to the one being built.
    std::vector<std::uint32_t> m_path;
};

} // namespace cfgvault
