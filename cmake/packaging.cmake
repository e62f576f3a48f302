# What `cmake --install` puts in place besides the programs, and the Debian package of it all.
include(GNUInstallDirs)
include(${CMAKE_SOURCE_DIR}/cmake/kit.cmake)
install(FILES man/quenlow.1 man/doorinfo.1 man/quenlow-attach.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES demo/NOEC.CLR demo/NOEC.BBS demo/SFDOORS.DAT demo/quenlow.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenlow developers <quenlow@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door: a notice for callers without error correction")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

# The checks: man pages without warnings, the installed tree, the package's contents.
find_program(MAN_PROGRAM man)
if(MAN_PROGRAM)
  add_test(NAME packaging.man_pages
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check_man_pages.sh
                   ${CMAKE_SOURCE_DIR}/man/quenlow.1 ${CMAKE_SOURCE_DIR}/man/doorinfo.1
                   ${CMAKE_SOURCE_DIR}/man/quenlow-attach.1)
endif()
add_test(NAME packaging.install
         COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check_install.sh ${CMAKE_BINARY_DIR})
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB)
  add_test(NAME packaging.debian_package
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check_package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.debian_package PROPERTIES TIMEOUT 300)
endif()
