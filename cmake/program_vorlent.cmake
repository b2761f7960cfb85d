# vorlent: the resident pop-up browser (platform/host/vorlent_main.cc).
if(TARGET vorlent_host AND TARGET vorlent_terminal)
  add_executable(vorlent ${CMAKE_SOURCE_DIR}/platform/host/vorlent_main.cc)
  target_link_libraries(vorlent PRIVATE vorlent_core vorlent_host vorlent_terminal)
  if(TARGET vorlent_btrieve)
    target_link_libraries(vorlent PRIVATE vorlent_btrieve)
  endif()
  set_target_properties(vorlent PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
