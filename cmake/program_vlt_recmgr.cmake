# vlt-recmgr: the multi-user record manager server (tools/recmgr/recmgr_main.cc; the server
# itself is in platform/btrieve). The tests run the real program.
add_executable(vlt-recmgr ${CMAKE_SOURCE_DIR}/tools/recmgr/recmgr_main.cc)
target_link_libraries(vlt-recmgr PRIVATE vorlent_btrieve vlt_command_line)
set_target_properties(vlt-recmgr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
