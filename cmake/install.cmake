# SPDX-License-Identifier: GPL-3.0-or-later
# Installation rules: the programs, the document the About page shows, what
# a desktop needs to list and start the window (desktop entry, icon, AppStream
# metainfo), the manual pages, and the copyright and changelog a Debian
# package carries. Included after every program's target is defined.
#
#   cmake --install <build> --prefix <prefix>     (DESTDIR is honoured)
#   cmake --install <build> --strip               (what the package does)
#
#   <bindir>/ondivar
#   <bindir>/ondivar-run                          (when that target is built)
#   <datadir>/ondivar/About.html
#   <datadir>/applications/io.github.ondivar.Ondivar.desktop
#   <datadir>/icons/hicolor/scalable/apps/io.github.ondivar.Ondivar.svg
#   <datadir>/metainfo/io.github.ondivar.Ondivar.metainfo.xml
#   <mandir>/man1/ondivar.1.gz, ondivar-run.1.gz
#   <datadir>/doc/ondivar/copyright, changelog.gz
#
# Those are the component "ondivar" (the package ondivar). The component
# "python" (the package python3-ondivar) is installed only when named
# (cmake --install <build> --component python), since its folder is the one
# of Debian's python3 under /usr:
#
#   lib/python3/dist-packages/ondivar.cpython-*.so
#   <datadir>/doc/python3-ondivar/copyright, changelog.gz
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME ondivar)

# One id names the desktop entry, the icon and the metainfo; main.cpp gives
# the same to QGuiApplication::setDesktopFileName.
set(ONDIVAR_APP_ID io.github.ondivar.Ondivar)
# The About page reads About.html from the working directory, else from this
# directory beside the program's; the desktop entry starts the program here.
set(ONDIVAR_INSTALL_PKGDATADIR ${CMAKE_INSTALL_DATADIR}/ondivar)

install(TARGETS ondivar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ondivar-run)
  install(TARGETS ondivar-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES About.html DESTINATION ${ONDIVAR_INSTALL_PKGDATADIR})
install(FILES data/${ONDIVAR_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/${ONDIVAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The desktop entry names the installed program and its data directory by
# absolute path, so that the entry also works from a prefix that is not on
# PATH. The prefix may be chosen only at install time (--prefix), so the
# entry is written then, from data/<id>.desktop.in.
set(_ondivar_desktop_entry_code [==[
  set(_template "@CMAKE_CURRENT_SOURCE_DIR@/data/@ONDIVAR_APP_ID@.desktop.in")
  set(_entry "@CMAKE_CURRENT_BINARY_DIR@/install/@ONDIVAR_APP_ID@.desktop")
  set(_bindir "@CMAKE_INSTALL_BINDIR@")
  set(_datadir "@CMAKE_INSTALL_DATADIR@")
  set(_pkgdatadir "@ONDIVAR_INSTALL_PKGDATADIR@")
  foreach(_dir _bindir _datadir _pkgdatadir)
    if(NOT IS_ABSOLUTE "${${_dir}}")
      set(${_dir} "${CMAKE_INSTALL_PREFIX}/${${_dir}}")
    endif()
  endforeach()

  # Exec: a path holding one of the entry format's reserved characters is
  # quoted, and inside the quotes ", `, $ and \ take a backslash; a percent
  # sign is written twice. Then, as for every string value, each backslash
  # is written twice.
  set(ONDIVAR_EXEC "${_bindir}/ondivar")
  string(REPLACE "%" "%%" ONDIVAR_EXEC "${ONDIVAR_EXEC}")
  if(ONDIVAR_EXEC MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" ONDIVAR_EXEC "${ONDIVAR_EXEC}")
    set(ONDIVAR_EXEC "\"${ONDIVAR_EXEC}\"")
  endif()
  string(REPLACE "\\" "\\\\" ONDIVAR_EXEC "${ONDIVAR_EXEC}")
  string(REPLACE "\\" "\\\\" ONDIVAR_TRY_EXEC "${_bindir}/ondivar")
  string(REPLACE "\\" "\\\\" ONDIVAR_PATH "${_pkgdatadir}")

  configure_file("${_template}" "${_entry}" @ONLY)
  file(INSTALL DESTINATION "${_datadir}/applications" TYPE FILE FILES "${_entry}")
]==])
string(CONFIGURE "${_ondivar_desktop_entry_code}" _ondivar_desktop_entry_code @ONLY)
install(CODE "${_ondivar_desktop_entry_code}")

# Manual pages and the changelog, compressed as Debian wants them: gzip -9
# without a name or a time stamp in the header, so that every build of one
# source gives the same bytes.
find_program(ONDIVAR_GZIP gzip REQUIRED)
set(_ondivar_docs_dir ${CMAKE_CURRENT_BINARY_DIR}/docs)
set(_ondivar_manuals ondivar)
if(TARGET ondivar-run)
  list(APPEND _ondivar_manuals ondivar-run)
endif()
set(_ondivar_docs)
foreach(_manual IN LISTS _ondivar_manuals)
  configure_file(data/${_manual}.1.in ${_ondivar_docs_dir}/${_manual}.1 @ONLY)
  list(APPEND _ondivar_docs ${_ondivar_docs_dir}/${_manual}.1)
endforeach()
configure_file(data/changelog ${_ondivar_docs_dir}/changelog COPYONLY)
list(APPEND _ondivar_docs ${_ondivar_docs_dir}/changelog)
set(_ondivar_compressed)
foreach(_doc IN LISTS _ondivar_docs)
  add_custom_command(OUTPUT ${_doc}.gz
                     COMMAND ${ONDIVAR_GZIP} -9nkf ${_doc}
                     DEPENDS ${_doc}
                     COMMENT "Compressing ${_doc}"
                     VERBATIM)
  list(APPEND _ondivar_compressed ${_doc}.gz)
endforeach()
add_custom_target(ondivar_docs ALL DEPENDS ${_ondivar_compressed})

foreach(_manual IN LISTS _ondivar_manuals)
  install(FILES ${_ondivar_docs_dir}/${_manual}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES data/copyright ${_ondivar_docs_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ondivar)

if(ONDIVAR_BUILD_PYTHON)
  install(TARGETS ondivar_python LIBRARY DESTINATION lib/python3/dist-packages COMPONENT python EXCLUDE_FROM_ALL)
  install(FILES data/copyright ${_ondivar_docs_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-ondivar
          COMPONENT python EXCLUDE_FROM_ALL)
endif()
