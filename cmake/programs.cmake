# Each cmake/program_*.cmake declares one program (vorlent, vlt-butil, vlt-recmgr, ...).
file(GLOB PROGRAM_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/program_*.cmake)
foreach(f ${PROGRAM_FILES})
  include(${f})
endforeach()
