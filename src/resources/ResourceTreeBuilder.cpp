/*
 * Turns the resource directory's records into a TResItem tree by recursive descent: build starts
 * at the root, readDirectory walks a directory's entries, and buildNode passes each one to
 * readDirectory or readLeaf. Offsets in the records count from the section's start, so
 * m_sectionRaw is added before reading. A failed check ends the descent at every level above it,
 * and build then drops the partial tree. The budgets are spent across the whole tree and not
 * refilled, so a builder serves one build.
 */
#include "resources/ResourceTreeBuilder.h"

#include "resources/LittleEndianReader.h"

#include <algorithm>
#include <cerrno>

namespace cfgvault {

namespace {

constexpr std::uint32_t HighBit = 0x80000000u;
constexpr std::size_t DirectoryHeaderSize = 16;
constexpr std::size_t EntrySize = 8;
constexpr std::size_t DataEntrySize = 16;
// Type, name and language: directories lie at depths 0 (the root) to 2, and
// the language level below holds leaves only.
constexpr int DeepestDirectory = 2;

} // namespace

// An image of 800 bytes allows 100 entries and 400 name units for the whole tree, not per
// directory.
ResourceTreeBuilder::ResourceTreeBuilder(std::span<const std::uint8_t> image,
                                         const PeResourceSection& section)
    : m_image(image), m_sectionRaw(section.rawPointer), m_sectionAddress(section.virtualAddress),
      m_entriesLeft(image.size() / EntrySize), m_nameUnitsLeft(image.size() / 2) {}

std::unique_ptr<TResItem> ResourceTreeBuilder::build() {
    auto root = std::make_unique<TResItem>();
    root->isDirectory = true;
    if (!readDirectory(0, *root, 0)) {
        errno = ENOEXEC;
        return nullptr;
    }
    return root;
}

std::unique_ptr<TResItem> ResourceTreeBuilder::buildNode(std::uint32_t nameField,
                                                         std::uint32_t offsetField, int depth) {
    auto node = std::make_unique<TResItem>();
    // The high bit marks a subdirectory: 0x80000030 is a directory at offset 0x30, while 0x30 is a
    // data entry there.
    node->isDirectory = (offsetField & HighBit) != 0;
    const std::uint32_t offset = offsetField & ~HighBit;
    if (nameField & HighBit) {
        if (!readName(nameField & ~HighBit, *node))
            return nullptr;
    } else {
        node->id = nameField;
    }
    const bool ok =
        node->isDirectory ? readDirectory(offset, *node, depth) : readLeaf(offset, *node);
    return ok ? std::move(node) : nullptr;
}

bool ResourceTreeBuilder::readName(std::uint32_t offset, TResItem& node) {
    const LittleEndianReader in(m_image);
    const std::uint64_t at = m_sectionRaw + offset;
    const auto count = in.u16(at);
    // A 16-bit unit count precedes the text. The budget is compared before it is reduced, as the
    // unsigned subtraction would wrap.
    if (!count || !in.holds(at + 2, std::uint64_t(*count) * 2) || *count > m_nameUnitsLeft)
        return false;
    m_nameUnitsLeft -= *count;
    node.name.resize(*count);
    for (std::uint16_t i = 0; i < *count; ++i)
        node.name[i] = char16_t(*in.u16(at + 2 + 2 * std::uint64_t(i)));
    return true;
}

bool ResourceTreeBuilder::readLeaf(std::uint32_t offset, TResItem& node) {
    const LittleEndianReader in(m_image);
    const std::uint64_t at = m_sectionRaw + offset;
    if (!in.holds(at, DataEntrySize))
        return false;
    const std::uint32_t address = *in.u32(at);
    const std::uint32_t size = *in.u32(at + 4);
    // The bytes lie at the data address less the section's address plus its
    // position in the file; an address below the section's would lie before it.
    if (address < m_sectionAddress)
        return false;
    // With the section at address 0x3000 and file position 0x400, data address 0x3050 gives 0x50 +
    // 0x400 = 0x450. The sum is 64-bit so that it cannot wrap before the checks; the node's field
    // holds only 32 bits.
    const std::uint64_t position = std::uint64_t(address - m_sectionAddress) + m_sectionRaw;
    if (!in.holds(position, size) || position > UINT32_MAX)
        return false;
    node.dataOrCharacteristics = std::uint32_t(position);
    node.sizeOrTimeStamp = size;
    node.codePageOrNamedCount = *in.u32(at + 8);
    node.reservedOrNumberedCount = *in.u32(at + 12);
    return true;
}

bool ResourceTreeBuilder::readDirectory(std::uint32_t offset, TResItem& node, int depth) {
    // Only a directory's own ancestors are refused. One reached again through another branch is
    // read again and charged to m_entriesLeft once more.
    if (depth > DeepestDirectory || std::find(m_path.begin(), m_path.end(), offset) != m_path.end())
        return false;
    const LittleEndianReader in(m_image);
    const std::uint64_t at = m_sectionRaw + offset;
    if (!in.holds(at, DirectoryHeaderSize))
        return false;
    node.dataOrCharacteristics = *in.u32(at);
    node.sizeOrTimeStamp = *in.u32(at + 4);
    node.versionOrReplacementFile = std::uint32_t(*in.u16(at + 8)) << 16 | *in.u16(at + 10);
    node.codePageOrNamedCount = *in.u16(at + 12);
    node.reservedOrNumberedCount = *in.u16(at + 14);
    const std::uint64_t count = node.codePageOrNamedCount + node.reservedOrNumberedCount;
    const std::uint64_t entries = at + DirectoryHeaderSize;
    if (!in.holds(entries, count * EntrySize) || count > m_entriesLeft)
        return false;
    m_entriesLeft -= count;

    m_path.push_back(offset);
    // The slot for the next node: first the parent's firstChild, then the latest node's
    // nextSibling. Siblings so keep the file's order, which decides the first match in a lookup.
    std::unique_ptr<TResItem>* link = &node.firstChild;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = entries + i * EntrySize;
        *link = buildNode(*in.u32(entry), *in.u32(entry + 4), depth + 1);
        if (!*link)
            return false;
        link = &(*link)->nextSibling;
    }
    m_path.pop_back();
    return true;
}

} // namespace cfgvault
