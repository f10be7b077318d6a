/*
 * Builds a resource section, and a small PE file around one, byte by byte in memory. The encoder
 * groups the resources into a tree of types, names and languages, works out where each table will
 * lie, and only then fills the tables in, so that a directory can point at one written later.
 * Writes go through offsets and the little-endian helpers, never through kept pointers, because
 * the buffer still grows while name texts and data are appended.
 */
#include "support/resources/PeImageWriter.h"

#include <algorithm>

namespace cfgvault::test {

namespace {

// The same top bit serves two fields of an entry: in the second it marks an offset to a further
// directory, in the first (NameBit) an offset to a name text instead of a number.
constexpr std::uint32_t DirectoryBit = 0x80000000u;
constexpr std::uint32_t NameBit = 0x80000000u;
constexpr std::size_t PeOffset = 0x80;
// 96 bytes of fixed fields and 16 data directories of 8 bytes each.
constexpr std::size_t OptionalHeaderSize = 224;

struct NameGroup {
    PeResourceId id;
    std::vector<const PeResource*> languages;
};

struct TypeGroup {
    PeResourceId id;
    std::vector<NameGroup> names;
};

// The reference holds only until another group is added to the same vector, which may move its
// elements.
template <typename Group> Group& groupFor(std::vector<Group>& groups, const PeResourceId& id) {
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.id == id; });
    if (it != groups.end())
        return *it;
    groups.push_back(Group{id, {}});
    return groups.back();
}

// Named entries come first in a directory, as the format orders them.
template <typename Group> void namedFirst(std::vector<Group>& groups) {
    std::stable_partition(groups.begin(), groups.end(), [](const Group& g) {
        return std::holds_alternative<std::u16string>(g.id);
    });
}

std::size_t directorySize(std::size_t entries) {
    return 16 + 8 * entries;
}

// Rounds up to a multiple of `to`: align(90, 8) is 97 / 8 * 8 = 96, while 0 and exact multiples
// stay as they are.
std::size_t align(std::size_t value, std::size_t to) {
    return (value + to - 1) / to * to;
}

class SectionEncoder {
public:
    // Keeps pointers to the resources, so they must outlive encode(). Languages stay in the order
    // given, and a repeated type, name and language gets an entry of its own.
    explicit SectionEncoder(const std::vector<PeResource>& resources) {
        for (const PeResource& r : resources)
            groupFor(groupFor(m_types, r.type).names, r.name).languages.push_back(&r);
        namedFirst(m_types);
        for (TypeGroup& type : m_types)
            namedFirst(type.names);
    }

    // Good for one call, since it moves the buffer out.
    Bytes encode() {
        // Directories first, level by level, then data entries, names, data.
        std::size_t end = directorySize(m_types.size());
        std::vector<std::size_t> typeDirs, nameDirs;
        for (const TypeGroup& type : m_types) {
            typeDirs.push_back(end);
            end += directorySize(type.names.size());
        }
        for (const TypeGroup& type : m_types)
            for (const NameGroup& name : type.names) {
                nameDirs.push_back(end);
                end += directorySize(name.languages.size());
            }
        m_dataEntries = end;
        for (const TypeGroup& type : m_types)
            for (const NameGroup& name : type.names)
                end += 16 * name.languages.size();
        // Zero-fills the tables, so fields not written below stay 0. It must come before the first
        // writeDirectory call, because nameField appends at the buffer's end, which from here on
        // lies behind the data entries.
        m_bytes.resize(end);

        writeDirectory(0, m_types, [&](std::size_t i) { return typeDirs[i]; });
        std::size_t nameIndex = 0, leafIndex = 0;
        for (std::size_t t = 0; t < m_types.size(); ++t) {
            // nameDirs runs on across the types: if the first type has two names, entry 0 of the
            // second type is nameDirs[2].
            const std::size_t first = nameIndex;
            writeDirectory(typeDirs[t], m_types[t].names,
                           [&](std::size_t i) { return nameDirs[first + i]; });
            nameIndex += m_types[t].names.size();
        }
        nameIndex = 0;
        for (const TypeGroup& type : m_types)
            for (const NameGroup& name : type.names)
                writeLanguages(nameDirs[nameIndex++], name, leafIndex);
        writeData();
        return std::move(m_bytes);
    }

private:
    template <typename Group, typename Target>
    void writeDirectory(std::size_t at, const std::vector<Group>& groups, Target target) {
        const auto named = std::count_if(groups.begin(), groups.end(), [](const Group& g) {
            return std::holds_alternative<std::u16string>(g.id);
        });
        put16(m_bytes, at + 12, std::uint16_t(named));
        put16(m_bytes, at + 14, std::uint16_t(groups.size() - std::size_t(named)));
        for (std::size_t i = 0; i < groups.size(); ++i) {
            put32(m_bytes, at + 16 + 8 * i, nameField(groups[i].id));
            put32(m_bytes, at + 20 + 8 * i, DirectoryBit | std::uint32_t(target(i)));
        }
    }

    void writeLanguages(std::size_t at, const NameGroup& name, std::size_t& leafIndex) {
        put16(m_bytes, at + 14, std::uint16_t(name.languages.size()));
        for (std::size_t i = 0; i < name.languages.size(); ++i) {
            // leafIndex is shared by the calls, so the third leaf of the whole tree gets the data
            // entry 32 bytes past m_dataEntries, whichever name it belongs to.
            const std::size_t entry = m_dataEntries + 16 * leafIndex++;
            put32(m_bytes, at + 16 + 8 * i, name.languages[i]->language);
            // Without DirectoryBit the offset leads to a data entry, which ends the tree here.
            put32(m_bytes, at + 20 + 8 * i, std::uint32_t(entry));
            m_leaves.push_back({entry, name.languages[i]});
        }
    }

    // Name texts are appended behind the data entries as they are first met.
    std::uint32_t nameField(const PeResourceId& id) {
        if (const auto* number = std::get_if<std::uint16_t>(&id))
            return *number;
        const auto& text = std::get<std::u16string>(id);
        // A text is its length in UTF-16 units, then the units with no terminator: "DLL" takes 2 +
        // 6 = 8 bytes. A text used in two directories is stored twice.
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + 2 + 2 * text.size());
        put16(m_bytes, at, std::uint16_t(text.size()));
        for (std::size_t i = 0; i < text.size(); ++i)
            put16(m_bytes, at + 2 + 2 * i, std::uint16_t(text[i]));
        return NameBit | std::uint32_t(at);
    }

    void writeData() {
        for (const auto& [entry, resource] : m_leaves) {
            const std::size_t at = align(m_bytes.size(), 8);
            m_bytes.resize(at);
            m_bytes.insert(m_bytes.end(), resource->bytes.begin(), resource->bytes.end());
            // Unlike the offsets in the directories, this is an address in memory: data at offset
            // 88 is given as 0x1000 + 88 = 0x1058.
            put32(m_bytes, entry, ResourceSectionAddress + std::uint32_t(at));
            put32(m_bytes, entry + 4, std::uint32_t(resource->bytes.size()));
        }
    }

    std::vector<TypeGroup> m_types;
    std::vector<std::pair<std::size_t, const PeResource*>> m_leaves;
    std::size_t m_dataEntries = 0;
    Bytes m_bytes;
};

} // namespace

Bytes encodeResourceSection(const std::vector<PeResource>& resources) {
    return SectionEncoder(resources).encode();
}

Bytes minimalPe(std::span<const std::uint8_t> section, std::uint32_t resourceDirectoryAddress) {
    // A section of 0x68 bytes takes 0x200 in the file, which is then 0x400 long, and a whole
    // 0x1000 in memory, for an image size of 0x2000.
    const std::size_t rawSize = align(section.size(), 0x200);
    Bytes pe(ResourceSectionPosition + rawSize);
    pe[0] = 'M';
    pe[1] = 'Z';
    put32(pe, 0x3C, PeOffset);
    put32(pe, PeOffset, 0x00004550);
    put16(pe, PeOffset + 4, 0x14c); // i386
    put16(pe, PeOffset + 6, 1);     // one section
    put16(pe, PeOffset + 20, OptionalHeaderSize);
    put16(pe, PeOffset + 22, 0x0102); // executable, 32-bit
    const std::size_t optional = PeOffset + 24;
    put16(pe, optional, 0x10b);
    put32(pe, optional + 32, 0x1000); // section alignment
    put32(pe, optional + 36, 0x200);  // file alignment
    put32(pe, optional + 56, std::uint32_t(ResourceSectionAddress + align(section.size(), 0x1000)));
    put32(pe, optional + 60, ResourceSectionPosition); // size of headers
    put32(pe, optional + 92, 16);                      // data directories
    // The third data directory, the one for resources. The address is written unchecked, so a test
    // can point it away from the section.
    put32(pe, optional + 0x60 + 16, resourceDirectoryAddress);
    put32(pe, optional + 0x60 + 20, std::uint32_t(section.size()));
    // At 0x80 + 24 + 224 = 0x178; its 40 bytes end at 0x1A0, within the 0x200 bytes kept for
    // headers.
    const std::size_t header = optional + OptionalHeaderSize;
    const char name[] = ".rsrc";
    std::copy(name, name + 5, pe.begin() + std::ptrdiff_t(header));
    put32(pe, header + 8, std::uint32_t(section.size()));
    put32(pe, header + 12, ResourceSectionAddress);
    put32(pe, header + 16, std::uint32_t(rawSize));
    put32(pe, header + 20, ResourceSectionPosition);
    put32(pe, header + 36, 0x40000040); // initialised data, readable
    std::copy(section.begin(), section.end(), pe.begin() + ResourceSectionPosition);
    return pe;
}

// at() throws std::out_of_range for an offset past the end; the buffer is never grown here.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = std::uint8_t(value);
    bytes.at(offset + 1) = std::uint8_t(value >> 8);
}

void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    put16(bytes, offset, std::uint16_t(value));
    put16(bytes, offset + 2, std::uint16_t(value >> 16));
}

// Indexes without a range check, so offset + 1 must lie within the span.
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// The upper half is widened to unsigned before the shift, so its top bit cannot land in the sign
// of an int.
std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return get16(bytes, offset) | std::uint32_t(get16(bytes, offset + 2)) << 16;
}

} // namespace cfgvault::test
