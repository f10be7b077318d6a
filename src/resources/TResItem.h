#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cfgvault {

// One node of an executable's resource tree: the root, a type, a name or
// language directory, or a data leaf. Several fields mean one thing for a
// directory and another for a leaf, as the resource directory itself stores
// them; the field names say both.
struct TResItem {
    // The numeric identifier of a numbered entry; 0 for a named entry and the root.
    std::uint32_t id = 0;
    // The name of a named entry, unit by unit as stored; empty for a numbered entry.
    std::u16string name;
    // A node owns its children and its following siblings.
    std::unique_ptr<TResItem> firstChild;
    std::unique_ptr<TResItem> nextSibling;
    // New content given by resource updating; reading never sets it.
    const void* replacementData = nullptr;
    bool isDirectory = false;
    // Leaf: position of the resource's bytes in the mapped file.
    // Directory: its Characteristics.
    std::uint32_t dataOrCharacteristics = 0;
    // Leaf: size of the resource in bytes. Directory: its TimeDateStamp.
    std::uint32_t sizeOrTimeStamp = 0;
    // Directory: MajorVersion in the high and MinorVersion in the low 16 bits.
    // Leaf: a file with new content given by resource updating; zero when reading.
    std::uint32_t versionOrReplacementFile = 0;
    // Leaf: the data entry's CodePage. Directory: its NumberOfNamedEntries.
    std::uint32_t codePageOrNamedCount = 0;
    // Leaf: the data entry's Reserved field. Directory: its NumberOfIdEntries.
    std::uint32_t reservedOrNumberedCount = 0;

    TResItem() = default;
    TResItem(const TResItem&) = delete;
    TResItem& operator=(const TResItem&) = delete;
    // Frees the sibling chain in a loop: a directory may hold many thousand
    // entries, too many for one nested destructor call per sibling.
    ~TResItem();
};

} // namespace cfgvault
