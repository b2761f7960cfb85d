# Fuzz targets (clang with libFuzzer): every fuzz/*.cc becomes fuzz_<name>.
if(VORLENT_FUZZ)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cc)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE vorlent_core vorlent_pc)
    foreach(lib vorlent_btrieve vorlent_terminal vorlent_host)
      if(TARGET ${lib})
        target_link_libraries(fuzz_${name} PRIVATE ${lib})
      endif()
    endforeach()
    # The import targets fuzz vlt-butil's own code.
    if(TARGET vlt_butil_lib)
      target_link_libraries(fuzz_${name} PRIVATE vlt_butil_lib)
    endif()
  endforeach()
endif()

# Benchmarks: every bench/*.cc becomes bench_<name>; built with the tests, whose tools they use.
set(BENCH_SOURCES)
if(VORLENT_TESTS)
  find_package(benchmark QUIET)
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cc)
endif()
foreach(src ${BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  target_link_libraries(bench_${name} PRIVATE vorlent_core vorlent_pc)
  if(TARGET benchmark::benchmark)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark)
  endif()
  target_compile_definitions(bench_${name} PRIVATE VORLENT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VORLENT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  foreach(lib vorlent_btrieve vorlent_terminal vorlent_host)
    if(TARGET ${lib})
      target_link_libraries(bench_${name} PRIVATE ${lib})
    endif()
  endforeach()
endforeach()

# The CSV import's and the SQLite export's benchmarks run vlt-butil.
foreach(b bench_butil_csv_import bench_butil_sqlite_export)
  if(TARGET ${b} AND TARGET vlt-butil)
    add_dependencies(${b} vlt-butil)
  endif()
endforeach()

# The record manager's benchmark compares against SQLite.
if(TARGET bench_btrieve_vs_sqlite)
  if(NOT TARGET PkgConfig::SQLITE3)
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  endif()
  target_link_libraries(bench_btrieve_vs_sqlite PRIVATE PkgConfig::SQLITE3)
endif()

# The allocation counter that the end-to-end tests preload into the real program. Not in the
# sanitizer builds: their own allocators must stay first.
if(NOT VORLENT_SANITIZE AND NOT VORLENT_TSAN AND NOT VORLENT_FUZZ)
  add_library(vlt_alloc_counter SHARED ${CMAKE_SOURCE_DIR}/tests/e2e/alloc_counter/alloc_counter.cc)
  set_target_properties(vlt_alloc_counter PROPERTIES PREFIX "")
endif()
