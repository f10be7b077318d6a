#pragma once

#include "resources/ResourceId.h"

#include <filesystem>

namespace cfgvault {

// The name prefix of the working copy made in the temporary folder.
inline constexpr const char* WorkingCopyPrefix = "FileTmp";

// The temporary folder: $TMPDIR when set and not empty, else /tmp; on Windows
// the system's (GetTempPath).
std::filesystem::path temporaryFolder();

// Writes the resource `type`/`name` (any language) of `executable` to `target`.
// The executable itself is never opened for reading its resources: it is first
// copied over a new, uniquely named "FileTmp" file in the temporary folder,
// and all reading happens on that working copy, which is deleted on every path
// once it was made. Returns whether the resource was found and the target
// file created; a missing resource writes nothing.
bool extractResource(const std::filesystem::path& executable, const ResourceId& type,
                     const ResourceId& name, const std::filesystem::path& target);

} // namespace cfgvault
