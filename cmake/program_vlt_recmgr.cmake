# vlt-recmgr: the multi-user record manager server (platform/btrieve/vlt_recmgr_main.cc). It is
# built beside the tests, which run the real program.
if(TARGET vorlent_btrieve AND EXISTS ${CMAKE_SOURCE_DIR}/platform/btrieve/vlt_recmgr_main.cc)
  add_executable(vlt-recmgr ${CMAKE_SOURCE_DIR}/platform/btrieve/vlt_recmgr_main.cc)
  target_link_libraries(vlt-recmgr PRIVATE vorlent_btrieve)
  set_target_properties(vlt-recmgr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
