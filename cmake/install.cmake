# Install rules (`make install`, or cmake --install with --prefix and DESTDIR): the programs,
# their man pages and the systemd user unit of vlt-recmgr.
include(${CMAKE_CURRENT_LIST_DIR}/install_files.cmake)

foreach(program ${VORLENT_INSTALL_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
foreach(section 1 5)
  foreach(page ${VORLENT_INSTALL_MAN${section}})
    install(FILES ${CMAKE_SOURCE_DIR}/${page} DESTINATION share/man/man${section})
  endforeach()
endforeach()

# The unit names the program by its installed path, which is known only when installing (the
# prefix may be given then): it is written by a script at install time.
install(CODE "set(VORLENT_UNIT_SOURCE \"${CMAKE_SOURCE_DIR}/${VORLENT_INSTALL_UNIT}\")
set(VORLENT_UNIT_DIR \"${VORLENT_UNIT_DIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_unit.cmake)
