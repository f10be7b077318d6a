# Install-time step: installs cfgvault-backup.service with its ExecStart naming
# the program where this install puts it (the prefix is known only now, since
# "cmake --install --prefix" may change it).
if(IS_ABSOLUTE "${CFGVAULT_BINDIR}")
    set(bindir "${CFGVAULT_BINDIR}")
else()
    set(bindir "${CMAKE_INSTALL_PREFIX}/${CFGVAULT_BINDIR}")
endif()
file(READ "${CFGVAULT_SERVICE_SOURCE}" service)
string(REGEX REPLACE "ExecStart=[^ \n]*/cfgvault " "ExecStart=${bindir}/cfgvault " service
       "${service}")
file(WRITE "${CFGVAULT_SERVICE_STAGING}/cfgvault-backup.service" "${service}")
file(INSTALL "${CFGVAULT_SERVICE_STAGING}/cfgvault-backup.service"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
