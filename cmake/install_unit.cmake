# Run by `cmake --install`: writes the systemd user unit, with the installed vlt-recmgr's path
# in ExecStart, into the folder where systemd looks for the prefix (install_files.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/install_files.cmake)
vorlent_unit_dir("${CMAKE_INSTALL_PREFIX}" unit_dir)
get_filename_component(name "${VORLENT_INSTALL_UNIT}" NAME)
set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${unit_dir}/${name}")
file(READ "${VORLENT_SOURCE_DIR}/${VORLENT_INSTALL_UNIT}" text)
string(REGEX REPLACE "ExecStart=[^ \n]*/vlt-recmgr" "ExecStart=${CMAKE_INSTALL_PREFIX}/bin/vlt-recmgr"
       text "${text}")
message(STATUS "Installing: ${unit}")
file(WRITE "${unit}" "${text}")
file(CHMOD "${unit}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${unit_dir}/${name}")
