#pragma once

#include "support/resources/PeImageWriter.h"

#include <QString>

#include <string>
#include <vector>

namespace cfgvault::test {

// The two PE layouts the mingw-w64 toolchain links: 32-bit and 64-bit.
enum class PeArch { I686, X64 };

const char* peArchName(PeArch arch);

// One resource of a resource script. Type and name are written into the
// script as they are: an identifier (stored as an upper-case name) or a number.
struct ScriptResource {
    std::string type;
    std::string name;
    std::uint16_t language = 0x409;
    Bytes bytes;
};

// Compiles the resources with the toolchain's resource compiler and links
// them into a PE executable at `output`. Returns an empty text on success,
// else what went wrong.
QString buildPeWithToolchain(PeArch arch, const std::vector<ScriptResource>& resources,
                             const QString& output);

// Bytes that tell themselves apart: `count` bytes from a seed, zeros included.
Bytes patternBytes(std::size_t count, std::uint8_t seed);

Bytes readWholeFile(const QString& path);
void writeWholeFile(const QString& path, std::span<const std::uint8_t> bytes);

} // namespace cfgvault::test
