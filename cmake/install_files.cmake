# What `make install` puts under the prefix: read by the install rules (install.cmake and the
# scripts it runs at install time) and by `make uninstall` (uninstall.cmake), so that both
# always name the same files. Paths of the sources are relative to the source tree.
set(VORLENT_INSTALL_PROGRAMS vorlent vlt-butil vlt-recmgr)
set(VORLENT_INSTALL_MAN1 docs/vorlent.1 tools/butil/vlt-butil.1 tools/recmgr/vlt-recmgr.1)
set(VORLENT_INSTALL_MAN5 docs/vlt.dsc.5 docs/vorlent.conf.5)
# The systemd user unit, with the installed program's path written into it.
set(VORLENT_INSTALL_UNIT examples/vlt-recmgr.service)
# Bash completions, each installed under its command's name where bash-completion loads it on
# first use (it looks in PREFIX/share/bash-completion/completions beside PREFIX/bin).
set(VORLENT_INSTALL_COMPLETIONS tools/butil/vlt-butil.bash tools/recmgr/vlt-recmgr.bash)
set(VORLENT_COMPLETION_DIR share/bash-completion/completions)
# The folders an install made, which `make uninstall` removes again once they are empty;
# folders that were there before are never removed.
set(VORLENT_FOLDERS_RECORD share/vorlent/installed-folders)

# The folder of the systemd user unit under `prefix`. systemd looks in PREFIX/lib/systemd/user
# for the system's prefixes /usr and /usr/local; a user's own units are in
# $XDG_DATA_HOME/systemd/user (~/.local/share/systemd/user), the place PREFIX/share/systemd/user
# names for the prefix ~/.local.
function(vorlent_unit_dir prefix out)
  string(REGEX REPLACE "(.)/+$" "\\1" trimmed "${prefix}")
  if(trimmed STREQUAL "/usr" OR trimmed STREQUAL "/usr/local")
    set(${out} lib/systemd/user PARENT_SCOPE)
  else()
    set(${out} share/systemd/user PARENT_SCOPE)
  endif()
endfunction()

# Every file installed under `prefix`, relative to it, the folders record included.
function(vorlent_installed_files prefix out)
  set(files)
  foreach(program ${VORLENT_INSTALL_PROGRAMS})
    list(APPEND files bin/${program})
  endforeach()
  foreach(section 1 5)
    foreach(page ${VORLENT_INSTALL_MAN${section}})
      get_filename_component(name ${page} NAME)
      list(APPEND files share/man/man${section}/${name})
    endforeach()
  endforeach()
  foreach(completion ${VORLENT_INSTALL_COMPLETIONS})
    get_filename_component(command ${completion} NAME_WE)
    list(APPEND files ${VORLENT_COMPLETION_DIR}/${command})
  endforeach()
  vorlent_unit_dir("${prefix}" unit_dir)
  get_filename_component(unit_name ${VORLENT_INSTALL_UNIT} NAME)
  list(APPEND files ${unit_dir}/${unit_name} ${VORLENT_FOLDERS_RECORD})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The folders record under `root` (DESTDIR and prefix) as a list, empty when there is none.
function(vorlent_read_folders_record root out)
  set(made)
  if(EXISTS "${root}/${VORLENT_FOLDERS_RECORD}")
    file(STRINGS "${root}/${VORLENT_FOLDERS_RECORD}" made)
  endif()
  set(${out} ${made} PARENT_SCOPE)
endfunction()
