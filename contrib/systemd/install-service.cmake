# Install-time step: installs the services with their ExecStart naming the
# program where this install puts it (the prefix is known only now, since
# "cmake --install --prefix" may change it). CFGVAULT_SERVICES lists each
# service file and the folder, below the prefix, that it goes to.
if(IS_ABSOLUTE "${CFGVAULT_BINDIR}")
    set(bindir "${CFGVAULT_BINDIR}")
else()
    set(bindir "${CMAKE_INSTALL_PREFIX}/${CFGVAULT_BINDIR}")
endif()
while(CFGVAULT_SERVICES)
    list(POP_FRONT CFGVAULT_SERVICES source destination)
    get_filename_component(name "${source}" NAME)
    file(READ "${source}" service)
    string(REGEX REPLACE "ExecStart=[^ \n]*/cfgvault " "ExecStart=${bindir}/cfgvault " service
           "${service}")
    set(staged "${CFGVAULT_SERVICE_STAGING}/${destination}/${name}")
    file(WRITE "${staged}" "${service}")
    file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endwhile()
