#pragma once

#include <array>
#include <string_view>

namespace cfgvault {

// The TLS libraries that the Windows build carries inside its own executable
// and writes into its own folder when they are missing there: OpenSSL 3's
// crypto and TLS libraries, which libcurl there is built against. This table
// is the one place that names them; the build embeds the files it names
// (cmake/WindowsBuild.cmake) under these resource names.
struct TlsLibrary {
    std::u16string_view resourceName;
    std::string_view fileName;
};

inline constexpr std::u16string_view TlsLibraryResourceType = u"DLLFILE";

inline constexpr std::array<TlsLibrary, 2> TlsLibraries{{
    {u"LIBCRYPTO3DLL", "libcrypto-3-x64.dll"},
    {u"LIBSSL3DLL", "libssl-3-x64.dll"},
}};

} // namespace cfgvault
