# What `make install` puts under the prefix: read by the install rules (install.cmake) and by
# `make uninstall` (uninstall.cmake), so that both always name the same files. Paths of the
# sources are relative to the source tree.
set(VORLENT_INSTALL_PROGRAMS vorlent vlt-butil vlt-recmgr)
set(VORLENT_INSTALL_MAN1 docs/vorlent.1 tools/butil/vlt-butil.1 tools/recmgr/vlt-recmgr.1)
set(VORLENT_INSTALL_MAN5 docs/vlt.dsc.5)
# The systemd user unit, with the installed program's path written into it. systemd looks for
# user units in PREFIX/lib/systemd/user for the prefixes /usr and /usr/local.
set(VORLENT_INSTALL_UNIT examples/vlt-recmgr.service)
set(VORLENT_UNIT_DIR lib/systemd/user)

# Every installed file, relative to the prefix.
set(VORLENT_INSTALLED_FILES)
foreach(program ${VORLENT_INSTALL_PROGRAMS})
  list(APPEND VORLENT_INSTALLED_FILES bin/${program})
endforeach()
foreach(section 1 5)
  foreach(page ${VORLENT_INSTALL_MAN${section}})
    get_filename_component(name ${page} NAME)
    list(APPEND VORLENT_INSTALLED_FILES share/man/man${section}/${name})
  endforeach()
endforeach()
get_filename_component(unit_name ${VORLENT_INSTALL_UNIT} NAME)
list(APPEND VORLENT_INSTALLED_FILES ${VORLENT_UNIT_DIR}/${unit_name})
