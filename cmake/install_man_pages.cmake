# Runs at install time (from packaging.cmake's install rule): each page of QUENLOW_MAN_PAGES
# with the installation's own paths filled in (a page named NAME.in is configured, @ONLY), then
# compressed as Debian wants its manual pages (gzip -9n: no name, no time stamp).
# Inputs: QUENLOW_MAN_PAGES, QUENLOW_MAN_SECTION, QUENLOW_MAN_WORK (a build folder),
# QUENLOW_GZIP, QUENLOW_MANDIR and QUENLOW_DOCDIR_RELATIVE (install directories, relative to the
# prefix or absolute), PROJECT_VERSION. The prefix is the one of this installation:
# `cmake --install --prefix DIR` and the Debian package's /usr each get their own paths.
foreach(dir MANDIR DOCDIR_RELATIVE)
  if(IS_ABSOLUTE "${QUENLOW_${dir}}")
    set(_${dir} "${QUENLOW_${dir}}")
  else()
    set(_${dir} "${CMAKE_INSTALL_PREFIX}/${QUENLOW_${dir}}")
  endif()
endforeach()
set(QUENLOW_DOCDIR "${_DOCDIR_RELATIVE}")
set(QUENLOW_EXAMPLESDIR "${_DOCDIR_RELATIVE}/examples")

# A folder of its own: installs into several prefixes may run at once (the package checks).
string(RANDOM LENGTH 12 _run)
set(QUENLOW_MAN_WORK "${QUENLOW_MAN_WORK}/${_run}")
file(MAKE_DIRECTORY "${QUENLOW_MAN_WORK}")
set(_compressed "")
foreach(page IN LISTS QUENLOW_MAN_PAGES)
  get_filename_component(_name "${page}" NAME)
  string(REGEX REPLACE "\\.in$" "" _name "${_name}")
  set(_out "${QUENLOW_MAN_WORK}/${_name}")
  if(page MATCHES "\\.in$")
    configure_file("${page}" "${_out}" @ONLY)
  else()
    configure_file("${page}" "${_out}" COPYONLY)
  endif()
  execute_process(COMMAND "${QUENLOW_GZIP}" -9nf "${_out}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${_out}: ${_rc}")
  endif()
  list(APPEND _compressed "${_out}.gz")
endforeach()
file(INSTALL DESTINATION "${_MANDIR}/man${QUENLOW_MAN_SECTION}" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES ${_compressed})
file(REMOVE_RECURSE "${QUENLOW_MAN_WORK}")
