#include "resources/PeResourceSection.h"

#include "resources/LittleEndianReader.h"

#include <cerrno>

namespace cfgvault {

namespace {

constexpr std::uint32_t PeSignature = 0x00004550; // "PE" 0 0
constexpr std::uint16_t Pe32Magic = 0x10b;
constexpr std::uint16_t Pe32PlusMagic = 0x20b;
constexpr std::size_t FileHeaderSize = 20;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t ResourceDirectoryIndex = 2;

// Offset of the data directories inside the optional header, by layout: 0x60
// for the 32-bit layout (entry 2 then lies at 0x88 from the signature), 0x70
// for the 64-bit one.
std::optional<std::size_t> dataDirectoriesOffset(std::uint16_t magic) {
    if (magic == Pe32Magic)
        return 0x60;
    if (magic == Pe32PlusMagic)
        return 0x70;
    return std::nullopt;
}

std::optional<PeResourceSection> notExecutable() {
    errno = ENOEXEC;
    return std::nullopt;
}

} // namespace

std::optional<PeResourceSection> PeResourceSection::find(std::span<const std::uint8_t> image) {
    const LittleEndianReader in(image);
    if (!in.holds(0, 0x40) || image[0] != 'M' || image[1] != 'Z')
        return notExecutable();
    const std::uint64_t pe = *in.u32(0x3C);
    if (in.u32(pe) != PeSignature)
        return notExecutable();
    const auto sectionCount = in.u16(pe + 6);
    const auto optionalSize = in.u16(pe + 20);
    const std::uint64_t optional = pe + 4 + FileHeaderSize;
    const auto magic = in.u16(optional);
    if (!sectionCount || !optionalSize || !magic)
        return notExecutable();
    const auto directories = dataDirectoriesOffset(*magic);
    if (!directories)
        return notExecutable();
    // The resource entry must lie inside the optional header the file declares,
    // and the header must declare at least that many data directories.
    const std::uint64_t entry = *directories + ResourceDirectoryIndex * 8;
    const auto directoryCount = in.u32(optional + *directories - 4);
    const auto resourceAddress = in.u32(optional + entry);
    if (entry + 8 > *optionalSize || !directoryCount || *directoryCount <= ResourceDirectoryIndex ||
        !resourceAddress)
        return notExecutable();

    const std::uint64_t table = optional + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t header = table + i * SectionHeaderSize;
        if (!in.holds(header, SectionHeaderSize))
            return notExecutable();
        if (*in.u32(header + 12) == *resourceAddress)
            return PeResourceSection{std::size_t(pe), *in.u32(header + 20), *resourceAddress};
    }
    errno = ENOENT;
    return std::nullopt;
}

} // namespace cfgvault
