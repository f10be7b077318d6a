# Builds the package afresh into OUTPUT with CPack and checks that it is the
# file DEB: cfgvault_<version>-<revision>_<arch>.deb.
file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -G DEB -B "${OUTPUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed: ${result}")
endif()
if(NOT EXISTS "${DEB}")
    file(GLOB made "${OUTPUT}/*.deb")
    message(FATAL_ERROR "expected ${DEB}, cpack made: ${made}")
endif()
