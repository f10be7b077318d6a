# What the Windows build finds, in place of the Linux build's packages: the
# Qt modules the Windows Qt has (no D-Bus, no Network), SQLite, OpenSSL,
# libcurl over OpenSSL and libgit2 over WinHTTP, each from
# CFGVAULT_WINDOWS_SDK (cmake/WindowsCross.cmake).
find_package(Qt6 REQUIRED COMPONENTS Core Concurrent Widgets Test)
find_package(SQLite3 REQUIRED)
set(OPENSSL_ROOT_DIR ${CFGVAULT_WINDOWS_SDK}/prefix-openssl)
find_package(OpenSSL 3 REQUIRED)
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

# The TLS libraries each program carries in its resources, to write beside
# itself when they are missing there: the files and resource names that
# src/resources/TlsLibraries.h lists, taken from the SDK's OpenSSL.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/resources/TlsLibraries.h tls_library_lines
     REGEX "^ *{u\"[A-Z0-9]+\", \"[^\"]+\"},")
set(tls_rc "// The TLS libraries the program writes beside itself when they are missing.\n")
set(CFGVAULT_TLS_LIBRARY_FILES "")
foreach(line IN LISTS tls_library_lines)
    string(REGEX MATCH "u\"([A-Z0-9]+)\", \"([^\"]+)\"" _ "${line}")
    set(resource ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    find_file(tls_library_${resource} ${file} PATHS ${OPENSSL_ROOT_DIR}/bin NO_DEFAULT_PATH)
    if(NOT tls_library_${resource})
        message(FATAL_ERROR "${file} is not in ${OPENSSL_ROOT_DIR}/bin")
    endif()
    string(APPEND tls_rc "${resource} DLLFILE \"${tls_library_${resource}}\"\n")
    list(APPEND CFGVAULT_TLS_LIBRARY_FILES ${tls_library_${resource}})
endforeach()
list(LENGTH CFGVAULT_TLS_LIBRARY_FILES tls_library_count)
if(NOT tls_library_count EQUAL 2)
    message(FATAL_ERROR "src/resources/TlsLibraries.h names ${tls_library_count} libraries, not 2")
endif()
set(CFGVAULT_TLS_LIBRARIES_RC ${PROJECT_BINARY_DIR}/tls-libraries.rc)
file(CONFIGURE OUTPUT ${CFGVAULT_TLS_LIBRARIES_RC} CONTENT "${tls_rc}")
set_property(SOURCE ${CFGVAULT_TLS_LIBRARIES_RC} PROPERTY OBJECT_DEPENDS
             ${CFGVAULT_TLS_LIBRARY_FILES})

# The program's icon, as Explorer and the taskbar show the executable.
set(CFGVAULT_ICON_RC ${PROJECT_BINARY_DIR}/program-icon.rc)
file(CONFIGURE OUTPUT ${CFGVAULT_ICON_RC}
     CONTENT "1 ICON \"${PROJECT_SOURCE_DIR}/src/gui/icons/cfgvault.ico\"\n")
set_property(SOURCE ${CFGVAULT_ICON_RC} PROPERTY OBJECT_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/gui/icons/cfgvault.ico)

# The resources of each program: the version in its file properties (a
# VERSIONINFO resource made from the project's version), the icon, and the
# TLS libraries.
enable_language(RC)
function(cfgvault_program_resources target description)
    set(CFGVAULT_RC_NAME ${target})
    set(CFGVAULT_RC_FILE ${target}.exe)
    set(CFGVAULT_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in
                   ${PROJECT_BINARY_DIR}/${target}-version.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}-version.rc
                                     ${CFGVAULT_TLS_LIBRARIES_RC} ${CFGVAULT_ICON_RC})
endfunction()

# libcurl and OpenSSL load at their first use, not when a program starts
# (delay-load import libraries, made from the DLLs by
# tools/windows/delay-import-lib.sh): a program whose folder lost the TLS
# libraries still starts and puts them back first (loadHttpClient).
function(cfgvault_delay_load target dll)
    get_filename_component(name ${dll} NAME_WE)
    set(library ${PROJECT_BINARY_DIR}/delay-load/${name}.delay.a)
    if(NOT EXISTS ${library} OR ${dll} IS_NEWER_THAN ${library})
        file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/delay-load)
        execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/windows/delay-import-lib.sh
                                ${dll} ${library}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "no delay-load import library for ${dll}")
        endif()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB ${library}
                                                   IMPORTED_IMPLIB_RELEASE ${library})
    else()
        set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${library})
    endif()
endfunction()
list(GET CFGVAULT_TLS_LIBRARY_FILES 0 crypto_dll)
list(GET CFGVAULT_TLS_LIBRARY_FILES 1 ssl_dll)
cfgvault_delay_load(OpenSSL::Crypto ${crypto_dll})
cfgvault_delay_load(OpenSSL::SSL ${ssl_dll})
get_target_property(curl_dll CURL::libcurl_shared IMPORTED_LOCATION_RELEASE)
cfgvault_delay_load(CURL::libcurl_shared ${curl_dll})
