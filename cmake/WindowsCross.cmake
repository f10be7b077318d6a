# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, which std::thread and Qt's threads need). CFGVAULT_WINDOWS_SDK names
# the folder where the Windows libraries were unpacked (see
# tools/windows/build-toolchain.sh): qt6-mingw/, prefix/ (SQLite),
# prefix-openssl/, prefix-curl/ and prefix-libgit2/. Qt's own tools (moc, rcc, uic) are the
# host's, which must be of the same Qt version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CFGVAULT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CFGVAULT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CFGVAULT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CFGVAULT_MINGW_TRIPLET}-windres)

if(NOT CFGVAULT_WINDOWS_SDK AND DEFINED ENV{CFGVAULT_WINDOWS_SDK})
    set(CFGVAULT_WINDOWS_SDK "$ENV{CFGVAULT_WINDOWS_SDK}")
endif()
if(NOT CFGVAULT_WINDOWS_SDK OR NOT EXISTS "${CFGVAULT_WINDOWS_SDK}/qt6-mingw")
    message(FATAL_ERROR "CFGVAULT_WINDOWS_SDK must name the folder of the Windows libraries "
                        "(qt6-mingw, prefix, prefix-openssl, prefix-curl, prefix-libgit2); "
                        "tools/windows/build-toolchain.sh builds it")
endif()
# try_compile projects run this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CFGVAULT_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH
    /usr/${CFGVAULT_MINGW_TRIPLET}
    ${CFGVAULT_WINDOWS_SDK}/qt6-mingw
    ${CFGVAULT_WINDOWS_SDK}/prefix
    ${CFGVAULT_WINDOWS_SDK}/prefix-openssl
    ${CFGVAULT_WINDOWS_SDK}/prefix-curl
    ${CFGVAULT_WINDOWS_SDK}/prefix-libgit2)
set(CMAKE_PREFIX_PATH ${CMAKE_FIND_ROOT_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's Qt tools.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
