# Each cmake/program_*.cmake declares one program (vorlent, vlt-butil, vlt-recmgr, ...).

# The tools' command lines (tools/command_line.h), shared by vlt-butil and vlt-recmgr.
add_library(vlt_command_line STATIC ${CMAKE_SOURCE_DIR}/tools/command_line.cc)
target_compile_definitions(vlt_command_line PRIVATE VORLENT_VERSION="${PROJECT_VERSION}")

file(GLOB PROGRAM_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/program_*.cmake)
foreach(f ${PROGRAM_FILES})
  include(${f})
endforeach()
