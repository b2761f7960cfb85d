# vlt-butil: makes, loads, shows and saves Btrieve data files.
file(GLOB BUTIL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/butil/*.cc)
list(FILTER BUTIL_SOURCES EXCLUDE REGEX "_main\\.cc$")
add_library(vlt_butil_lib STATIC ${BUTIL_SOURCES})
# The description-file reader of the pop-up (views/) reads the views of save --view; save
# --sqlite writes its databases with SQLite.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(vlt_butil_lib PUBLIC vorlent_btrieve vorlent_core vlt_command_line
                      PkgConfig::SQLITE3)
add_executable(vlt-butil ${CMAKE_SOURCE_DIR}/tools/butil/butil_main.cc)
target_link_libraries(vlt-butil PRIVATE vlt_butil_lib)
