# quenlow_install_man_pages(...): manual pages installed as Debian wants them, for any component.
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(QUENLOW_GZIP gzip REQUIRED)

# quenlow_install_man_pages(COMPONENT c SECTION n PAGES page...): installs the pages compressed,
# a page NAME.in with @QUENLOW_DOCDIR@, @QUENLOW_EXAMPLESDIR@ and @PROJECT_VERSION@ filled in
# at install time, so the paths it names are those of the prefix in use.
function(quenlow_install_man_pages)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "COMPONENT;SECTION" "PAGES")
  set(pages "")
  foreach(page IN LISTS arg_PAGES)
    list(APPEND pages "${CMAKE_SOURCE_DIR}/${page}")
  endforeach()
  install(CODE "
    set(QUENLOW_MAN_PAGES \"${pages}\")
    set(QUENLOW_MAN_SECTION \"${arg_SECTION}\")
    set(QUENLOW_MAN_WORK \"${CMAKE_BINARY_DIR}/man/${arg_COMPONENT}/man${arg_SECTION}\")
    set(QUENLOW_GZIP \"${QUENLOW_GZIP}\")
    set(QUENLOW_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
    set(QUENLOW_DOCDIR_RELATIVE \"${CMAKE_INSTALL_DOCDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/install_man_pages.cmake\")
  " COMPONENT ${arg_COMPONENT})
endfunction()
