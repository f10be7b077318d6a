# What the Windows build finds, in place of the Linux build's packages: the
# Qt modules the Windows Qt has (no D-Bus, no Network), SQLite, libcurl over
# Schannel and libgit2 over WinHTTP, each from CFGVAULT_WINDOWS_SDK
# (cmake/WindowsCross.cmake).
find_package(Qt6 REQUIRED COMPONENTS Core Concurrent Widgets Test)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED CONFIG)
find_package(libgit2 REQUIRED CONFIG)
find_package(Threads REQUIRED)
# The modules name libgit2 as the Linux build's pkg-config finds it.
if(NOT TARGET PkgConfig::LIBGIT2)
    add_library(PkgConfig::LIBGIT2 INTERFACE IMPORTED)
    target_link_libraries(PkgConfig::LIBGIT2 INTERFACE libgit2::libgit2package)
endif()
# Windows 10's API (the console's UTF-8, Credential Manager, IcmpSendEcho);
# UNICODE for the wide calls; localtime_r and 64-bit file offsets as on Linux.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN
                        _POSIX_THREAD_SAFE_FUNCTIONS _FILE_OFFSET_BITS=64)
# The few POSIX file calls the modules share with Linux, in Windows' terms.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/src/platform/windows/PosixOnWindows.h)

# The version in an executable's file properties: a VERSIONINFO resource made
# from the project's version.
enable_language(RC)
function(cfgvault_version_resource target description)
    set(CFGVAULT_RC_NAME ${target})
    set(CFGVAULT_RC_FILE ${target}.exe)
    set(CFGVAULT_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in
                   ${PROJECT_BINARY_DIR}/${target}-version.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}-version.rc)
endfunction()
