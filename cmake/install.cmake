# Install rules (`make install`, or cmake --install with --prefix and DESTDIR): the programs,
# their man pages, their bash completions and the systemd user unit of vlt-recmgr. The prefix
# may be given only when installing, so what depends on it is done by scripts at install time.
include(${CMAKE_CURRENT_LIST_DIR}/install_files.cmake)

# First, before anything is made: which of the install's folders are not there yet.
install(CODE "set(VORLENT_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake)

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
foreach(completion ${VORLENT_INSTALL_COMPLETIONS})
  get_filename_component(command ${completion} NAME_WE)
  install(FILES ${CMAKE_SOURCE_DIR}/${completion} DESTINATION ${VORLENT_COMPLETION_DIR}
          RENAME ${command})
endforeach()

# The unit names the program by its installed path.
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_unit.cmake)
