# vorlent: the resident pop-up browser (platform/host/vorlent_main.cc).
if(TARGET vorlent_host AND TARGET vorlent_terminal)
  add_executable(vorlent ${CMAKE_SOURCE_DIR}/platform/host/vorlent_main.cc)
  target_link_libraries(vorlent PRIVATE vorlent_core vorlent_host vorlent_terminal)
  target_compile_definitions(vorlent PRIVATE VORLENT_VERSION="${PROJECT_VERSION}")
  if(TARGET vorlent_btrieve)
    target_link_libraries(vorlent PRIVATE vorlent_btrieve)
  endif()
  set_target_properties(vorlent PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # vorlent stays resident for the whole terminal session, and the shared C++ runtime alone
  # would take about 1 MiB of it (the pages its start-up touches) for the little of it the host
  # uses; linked in, only that little is mapped. Libraries nothing calls are not loaded at all.
  # The sanitizer builds keep the shared runtime, which their own run-time libraries expect.
  if(NOT VORLENT_SANITIZE AND NOT VORLENT_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(vorlent PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  endif()
endif()

# Makes `target`, when it is declared, depend on the programs it runs (the end-to-end tests also
# install all three).
function(vorlent_runs_the_programs target)
  if(TARGET ${target})
    foreach(program vorlent vlt-butil vlt-recmgr)
      if(TARGET ${program})
        add_dependencies(${target} ${program})
      endif()
    endforeach()
  endif()
endfunction()

# The end-to-end tests and the host's benchmark run the programs themselves (the benchmark the
# demo data script too); both are declared after the programs.
function(vorlent_program_runners)
  vorlent_runs_the_programs(test_e2e)
  if(TARGET bench_terminal_host)
    target_compile_definitions(bench_terminal_host PRIVATE
      VORLENT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VORLENT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  vorlent_runs_the_programs(bench_terminal_host)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vorlent_program_runners)
