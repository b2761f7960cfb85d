# `make uninstall`: cmake -DPREFIX=... -P cmake/uninstall.cmake, with DESTDIR in the
# environment as for the install. Removes the files that install_files.cmake names, then the
# folders the install made (its folders record) that are empty now; nothing else (the folders
# may hold other programs' files).
if(NOT DEFINED PREFIX)
  message(FATAL_ERROR "uninstall.cmake needs -DPREFIX=...")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/install_files.cmake)
string(REGEX REPLACE "(.)/+$" "\\1" PREFIX "${PREFIX}")
set(root "$ENV{DESTDIR}${PREFIX}")
vorlent_read_folders_record("${root}" made)
vorlent_installed_files("${PREFIX}" files)
foreach(file ${files})
  set(path "${root}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
# Deepest first, so that a folder's own made folders are gone before it; rmdir leaves a folder
# that holds anything.
list(SORT made)
list(REVERSE made)
foreach(folder ${made})
  set(path "$ENV{DESTDIR}${folder}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    execute_process(COMMAND rmdir "${path}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      message(STATUS "Removing: ${path}/")
    endif()
  endif()
endforeach()
