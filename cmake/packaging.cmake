# What `cmake --install` puts in place besides the programs, and the Debian packages of it all.
# Every install rule names its component: `runtime` (the door's programs, manual pages, README
# and examples: the package quenlow) or `dev` (the door kit: headers, libraries, CMake package,
# pkg-config file: the package quenlow-dev). This file comes after every other install rule.
include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/kit.cmake)

# The door's runtime package.
quenlow_install_man_pages(COMPONENT runtime SECTION 1
                          PAGES man/quenlow.1.in man/doorinfo.1 man/quenlow-attach.1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES demo/NOEC.CLR demo/NOEC.BBS demo/SFDOORS.DAT demo/quenlow.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT runtime)

# One Debian package per group: `runtime` (quenlow) and, once the door kit installs something
# into `dev`, `dev` (quenlow-dev). Each package's Debian files (its changelog and copyright in
# its documentation folder, the overrides lintian reads) are a component of their own in its
# group, so `cmake --install --component dev` still gives the kit alone. The kit's rules must
# be declared before this point (get_cmake_property sees the components declared so far).
get_cmake_property(_quenlow_components COMPONENTS)
set(QUENLOW_PACKAGES runtime)
if(dev IN_LIST _quenlow_components)
  list(APPEND QUENLOW_PACKAGES dev)
endif()

set(_debian_changelog "${CMAKE_BINARY_DIR}/packaging/changelog.Debian")
configure_file(packaging/debian/changelog "${_debian_changelog}" COPYONLY)
execute_process(COMMAND ${QUENLOW_GZIP} -9nf "${_debian_changelog}" RESULT_VARIABLE _gzip_rc)
if(NOT _gzip_rc EQUAL 0)
  message(FATAL_ERROR "gzip ${_debian_changelog}: ${_gzip_rc}")
endif()
set(QUENLOW_DEBIAN_RELEASE 1)
set(QUENLOW_PACKAGE_COMPONENTS "")
foreach(group IN LISTS QUENLOW_PACKAGES)
  set(_package quenlow)
  if(NOT group STREQUAL runtime)
    set(_package quenlow-${group})
  endif()
  install(FILES packaging/debian/copyright "${_debian_changelog}.gz"
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package} COMPONENT debian_${group})
  install(FILES packaging/debian/lintian-overrides RENAME ${_package}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian_${group})
  string(TOUPPER ${group} _GROUP)
  set(CPACK_COMPONENT_${_GROUP}_GROUP ${group})
  set(CPACK_COMPONENT_DEBIAN_${_GROUP}_GROUP ${group})
  list(APPEND QUENLOW_PACKAGE_COMPONENTS ${group} debian_${group})
endforeach()

set(QUENLOW_PACKAGE_MAINTAINER
    "Seed 18133e90 maintainers <maintainers@users.noreply.c-seed-18133e90.example>"
    CACHE STRING "The Debian packages' Maintainer field: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUENLOW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the programs without debug symbols (Debian splits them off or drops them)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUENLOW_PACKAGE_COMPONENTS})
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUENLOW_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quenlow)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "BBS door: a notice for callers without error correction
A door for a bulletin board system on Linux. The BBS starts it for a caller
on a serial modem, a socket or a pseudo-terminal; it reads the drop file of
the BBS (GAP, PCBoard, Spitfire, RBBS, Wildcat!, TriBBS, WWIV or DOOR32.SYS)
and shows callers whose modem link is not error-correcting a notice, in ANSI
colour or plain text.

The sysop sees the door on a local console with a status bar and hot keys
(time, chat, a shell, quit), or attaches to a node that runs without a
terminal with quenlow-attach. The door guards the call: lost carrier, the
caller's time limit and keyboard inactivity. doorinfo shows what the door
would read from a drop file.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME quenlow-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The records' header includes <sqlite3.h> and their archive links the system's shared SQLite
# (never a copy of its own: two in one process would release each other's locks).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsqlite3-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "BBS door kit: headers and static libraries for writing doors
The door layer under quenlow as a library for door programs on Linux: output
with ANSI colour mirrored on the sysop's screen, key and line input guarded
by the call's watchdogs, the drop files of eight BBS types, the sysop's hot
keys, chat and status bar, every kind of caller's line, and a test kit with
a scripted caller and a manual clock.

This package holds the headers, the static libraries, the CMake package
(find_package(Quenlow)), the pkg-config files (quenlow-door, and
quenlow-door-database for the door's records in SQLite), the door author's
guide, the reference and the example doors.")
include(CPack)

# The checks: man pages without warnings, the installed tree, the packages' contents and lintian.
# They install from and build (cpack) one tree: one at a time.
set(_packaging_tests ${CMAKE_SOURCE_DIR}/tests/packaging)
add_test(NAME packaging.install
         COMMAND ${_packaging_tests}/check_install.sh ${CMAKE_BINARY_DIR} ${QUENLOW_PACKAGE_COMPONENTS})
set_tests_properties(packaging.install PROPERTIES RESOURCE_LOCK quenlow_install_tree)
find_program(MAN_PROGRAM man)
if(MAN_PROGRAM)
  add_test(NAME packaging.man_pages
           COMMAND ${_packaging_tests}/check_man_pages.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.man_pages PROPERTIES RESOURCE_LOCK quenlow_install_tree)
endif()
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB)
  set(_packages ${CMAKE_BINARY_DIR}/packaging/packages)
  add_test(NAME packaging.make_packages
           COMMAND ${_packaging_tests}/make_packages.sh ${CMAKE_BINARY_DIR} ${_packages})
  set_tests_properties(packaging.make_packages PROPERTIES
                       FIXTURES_SETUP quenlow_packages RESOURCE_LOCK quenlow_install_tree TIMEOUT 600)
  add_test(NAME packaging.debian_package
           COMMAND ${_packaging_tests}/check_package.sh ${_packages} ${QUENLOW_PACKAGES})
  # lintian judges the packages; an optimised build must also carry every hardening flag.
  set(_hardened 0)
  if(QUENLOW_HARDEN AND NOT QUENLOW_SANITIZE AND NOT QUENLOW_FUZZ
     AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(_hardened 1)
  endif()
  add_test(NAME packaging.lintian COMMAND ${_packaging_tests}/check_lintian.sh ${_packages} ${_hardened})
  set_tests_properties(packaging.debian_package packaging.lintian PROPERTIES
                       FIXTURES_REQUIRED quenlow_packages TIMEOUT 300)
  set_tests_properties(packaging.lintian PROPERTIES SKIP_RETURN_CODE 77)
  find_program(LINTIAN_PROGRAM lintian)
  if(NOT LINTIAN_PROGRAM)
    message(STATUS "lintian not found: packaging.lintian will be skipped (tools/install-deps installs it)")
  endif()
endif()
