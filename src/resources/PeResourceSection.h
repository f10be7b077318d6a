#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cfgvault {

// Where an executable's resource section lies: the PE headers' position in the
// file, and the section's position in the file and its address in memory.
struct PeResourceSection {
    std::size_t peOffset = 0;
    std::uint32_t rawPointer = 0;
    std::uint32_t virtualAddress = 0;

    // Reads the DOS and PE headers of `image` and finds the first section whose
    // address equals the resource directory's. Both optional header layouts
    // (32-bit and 64-bit) are read by their magic and size. Returns none, with
    // errno ENOEXEC, for a file that is no PE file or whose headers do not fit
    // in it, and with errno ENOENT when no section starts at the directory.
    static std::optional<PeResourceSection> find(std::span<const std::uint8_t> image);
};

} // namespace cfgvault
