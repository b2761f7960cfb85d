# `make uninstall`: cmake -DPREFIX=... -P cmake/uninstall.cmake, with DESTDIR in the
# environment as for the install. Removes the files that install_files.cmake names, and
# nothing else (the folders may hold other programs' files).
if(NOT DEFINED PREFIX)
  message(FATAL_ERROR "uninstall.cmake needs -DPREFIX=...")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/install_files.cmake)
foreach(file ${VORLENT_INSTALLED_FILES})
  set(path "$ENV{DESTDIR}${PREFIX}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
