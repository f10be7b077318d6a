#pragma once

#include <array>
#include <string_view>

namespace cfgvault {

// The TLS libraries that the Windows build carries inside its own executable
// and writes into its own folder when they are missing there. This table is
// the one place that names them.
struct TlsLibrary {
    std::u16string_view resourceName;
    std::string_view fileName;
};

inline constexpr std::u16string_view TlsLibraryResourceType = u"DLLFILE";

inline constexpr std::array<TlsLibrary, 2> TlsLibraries{{
    {u"LIBEAY32DLL", "libeay32.dll"},
    {u"SSLEAY32DLL", "ssleay32.dll"},
}};

} // namespace cfgvault
