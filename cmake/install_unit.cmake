# Run by `cmake --install`: writes the systemd user unit with the installed vlt-recmgr's path
# in ExecStart (VORLENT_UNIT_SOURCE and VORLENT_UNIT_DIR are set by install.cmake).
get_filename_component(name "${VORLENT_UNIT_SOURCE}" NAME)
set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VORLENT_UNIT_DIR}/${name}")
file(READ "${VORLENT_UNIT_SOURCE}" text)
string(REGEX REPLACE "ExecStart=[^ \n]*/vlt-recmgr" "ExecStart=${CMAKE_INSTALL_PREFIX}/bin/vlt-recmgr"
       text "${text}")
message(STATUS "Installing: ${unit}")
file(WRITE "${unit}" "${text}")
file(CHMOD "${unit}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${VORLENT_UNIT_DIR}/${name}")
