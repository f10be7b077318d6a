#include "resources/TlsProvisioning.h"

#include "resources/ResourceExtraction.h"
#include "resources/TlsLibraries.h"

#include <curl/curl.h>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cfgvault {

namespace {

// Anything at the name counts, a dangling link included, so that provisioning
// never writes through a name that someone already placed there.
bool somethingExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

} // namespace

bool httpClientHasTls() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL) != 0;
}

void provisionTlsLibrariesInto(const std::filesystem::path& executable,
                               const std::filesystem::path& systemFolder) {
    for (const TlsLibrary& library : TlsLibraries) {
        const std::filesystem::path target = systemFolder / library.fileName;
        if (!somethingExists(target))
            extractResource(executable, TlsLibraryResourceType, library.resourceName, target);
    }
}

void provisionTlsLibraries() {
#ifdef _WIN32
    // Beside the program, where Windows looks for a DLL first: the system
    // folder is not the user's to write, and what lies there serves others.
    wchar_t executable[MAX_PATH];
    const DWORD exeLength = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    if (exeLength == 0 || exeLength >= MAX_PATH)
        return;
    const std::filesystem::path program(executable);
    provisionTlsLibrariesInto(program, program.parent_path());
#else
    // The outcome is not acted on: a client without TLS fails its HTTPS
    // requests with the request's own error texts.
    static_cast<void>(httpClientHasTls());
#endif
}

std::string loadHttpClient() {
#ifdef _WIN32
    provisionTlsLibraries();
    // Loaded now, the delay-load helper finds it at the first call and loads
    // nothing more; its own imports are the TLS libraries. Only from the
    // program's folder and the system's: never another program's libcurl or
    // OpenSSL that happens to be on the PATH.
    if (LoadLibraryExW(L"libcurl.dll", nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32))
        return {};
    const DWORD error = GetLastError();
    std::string names;
    for (const TlsLibrary& library : TlsLibraries)
        names += (names.empty() ? "" : " and ") + std::string(library.fileName);
    return "cannot load libcurl.dll and the TLS libraries " + names +
           " from the program's folder: " + std::system_category().message(int(error));
#else
    return {};
#endif
}

} // namespace cfgvault
