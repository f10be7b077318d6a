#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cfgvault::test {

using Bytes = std::vector<std::uint8_t>;

// A resource type or name as it is stored: a name text or a number.
using PeResourceId = std::variant<std::u16string, std::uint16_t>;

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    std::uint32_t language = 0x409;
    Bytes bytes;
};

// The address in memory of the one section that minimalPe writes.
inline constexpr std::uint32_t ResourceSectionAddress = 0x1000;
// Where that section lies in the file.
inline constexpr std::uint32_t ResourceSectionPosition = 0x200;

// Encodes a resource section for ResourceSectionAddress: the root, type, name
// and language directories in the order the resources first name them, named
// entries ahead of numbered ones, then the data entries, the name texts and
// the data. For one resource the layout is fixed: root at 0, its entry at 16,
// type directory at 24 with its entry at 40, name directory at 48 with its
// language entry at 64, and the data entry at 72.
Bytes encodeResourceSection(const std::vector<PeResource>& resources);

// A minimal 32-bit PE file whose only section holds `section` at
// ResourceSectionAddress; the data directory gives `resourceDirectoryAddress`
// as the resource directory's address.
Bytes minimalPe(std::span<const std::uint8_t> section,
                std::uint32_t resourceDirectoryAddress = ResourceSectionAddress);

// Little-endian field access for building and damaging fixtures.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset);

} // namespace cfgvault::test
