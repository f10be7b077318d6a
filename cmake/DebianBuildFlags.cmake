# Debian's hardening for every program the build makes: the flags that
# dpkg-buildflags gives a package built with hardening=+all (fortified libc
# calls, the stack protector, read-only relocations bound at start). The build
# type keeps the say over optimisation and debug information, and the file
# names stay absolute, so that checkouts in different folders share a compiler
# cache. Without dpkg-buildflags (a system that is not Debian's) the build goes
# on with the compiler's defaults.
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS_EXECUTABLE)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
    return()
endif()

function(cfgvault_debian_build_flags kind out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
                ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(WARNING "dpkg-buildflags --get ${kind} failed; building without it")
        set(flags "")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    list(JOIN flags " " flags)
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()

cfgvault_debian_build_flags(CPPFLAGS debian_cppflags)
cfgvault_debian_build_flags(CFLAGS debian_cflags)
cfgvault_debian_build_flags(CXXFLAGS debian_cxxflags)
cfgvault_debian_build_flags(LDFLAGS debian_ldflags)
string(APPEND CMAKE_C_FLAGS " ${debian_cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${debian_cxxflags}")
# Fortified calls need the optimiser; an unoptimised build would only warn.
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(APPEND CMAKE_C_FLAGS_${config} " ${debian_cppflags}")
    string(APPEND CMAKE_CXX_FLAGS_${config} " ${debian_cppflags}")
endforeach()
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${debian_ldflags}")
endforeach()
message(STATUS "Debian hardening flags: ${debian_cppflags} ${debian_cxxflags} ${debian_ldflags}")
