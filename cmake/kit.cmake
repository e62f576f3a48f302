# The door kit for door authors: the public headers, one static library of the door layers, the
# test kit's library, the door's records (SQLite), a CMake package (find_package(Quenlow):
# Quenlow::door, Quenlow::door_testing and Quenlow::door_database) and pkg-config files.
# Everything here is the `dev` component, the door's development files, apart from its runtime.
#
# No shared library: the door starts for every call (a library to load and relocate each time),
# DoorInfo is data laid out in the door's memory (any new field would change the ABI, and with
# it the SONAME), and the layers would all have to be built position-independent.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# One archive of every layer a door needs, below the door's own code: the entry point, the door
# layer, the Linux binding, the PC model and the clock; and the test kit: quenlow/testing.h over
# the door's own test support (no test framework in it). Plain archives of the objects as the
# layers built them: every internal name of the kit is in the namespace quenlow (quenlow::host,
# quenlow::detail, ...), so a door's own function named like one of our internals (ReadConfig,
# ComOpen) neither clashes with it nor takes its place (tests/packaging/check_kit_symbols.py).
set(_kit_layers runtime door host pc clock)
set(_kit_objects)
foreach(layer ${_kit_layers})
  list(APPEND _kit_objects $<TARGET_OBJECTS:quenlow_${layer}>)
endforeach()
add_library(quenlow_kit_door_archive STATIC ${_kit_objects})
add_library(quenlow_kit_door_testing_archive STATIC $<TARGET_OBJECTS:quenlow_door_testing>
                                                    $<TARGET_OBJECTS:quenlow_testing_core>)
# The door's records: an archive of their own, so that a door without records links no SQLite.
add_library(quenlow_kit_door_database_archive STATIC $<TARGET_OBJECTS:quenlow_door_database>)
foreach(t door door_testing door_database)
  string(REPLACE "_" "-" _name quenlow-${t})
  set_target_properties(quenlow_kit_${t}_archive PROPERTIES OUTPUT_NAME ${_name} EXPORT_NAME ${t}
                        LINKER_LANGUAGE CXX ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/kit)
endforeach()

# The public headers give their declarations default visibility and the rest of the kit's
# layers is hidden: a door linked into a shared object exports none of our internals.
foreach(t ${_kit_layers} testing_core door_testing door_database)
  set_target_properties(quenlow_${t} PROPERTIES C_VISIBILITY_PRESET hidden
                                                CXX_VISIBILITY_PRESET hidden
                                                VISIBILITY_INLINES_HIDDEN ON)
endforeach()

# What a door links with them (Quenlow::door_testing and Quenlow::door_database take from
# Quenlow::door, which CMake therefore puts after them on a door's link line).
target_include_directories(quenlow_kit_door_archive INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(quenlow_kit_door_archive INTERFACE Threads::Threads)
target_compile_features(quenlow_kit_door_archive INTERFACE cxx_std_17)
target_link_libraries(quenlow_kit_door_testing_archive INTERFACE quenlow_kit_door_archive)
# The door's records: Debian's shared SQLite, found by the door's build as by ours.
find_package(SQLite3 REQUIRED)
target_link_libraries(quenlow_kit_door_database_archive INTERFACE quenlow_kit_door_archive
                                                                  SQLite::SQLite3)

# Link-time optimised objects would carry only the compiler's intermediate code: a door built
# with another compiler, or without LTO, could not link them. GCC keeps real code beside it.
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(t ${_kit_layers} testing_core door_testing door_database)
    target_compile_options(quenlow_${t} PRIVATE -ffat-lto-objects)
  endforeach()
elseif(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  message(WARNING "The door kit's archives cannot be made of link-time-optimised objects alone")
endif()

install(TARGETS quenlow_kit_door_archive quenlow_kit_door_testing_archive
                quenlow_kit_door_database_archive
        EXPORT QuenlowTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/quenlow/ ${CMAKE_BINARY_DIR}/include/quenlow/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenlow COMPONENT dev
        FILES_MATCHING PATTERN "*.h")

set(_kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quenlow)
install(EXPORT QuenlowTargets NAMESPACE Quenlow:: DESTINATION ${_kit_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kit/QuenlowConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/kit/QuenlowConfig.cmake
                              INSTALL_DESTINATION ${_kit_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/QuenlowConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/QuenlowConfig.cmake
              ${CMAKE_BINARY_DIR}/kit/QuenlowConfigVersion.cmake
        DESTINATION ${_kit_cmake_dir} COMPONENT dev)

# pkg-config files that find the installation from where they lie (the same files serve
# `cmake --install --prefix` anywhere and the Debian package). Under /usr they lie beside the
# libraries, in Debian's multiarch folder; under any other prefix in PREFIX/lib/pkgconfig, the
# one folder a door author names in PKG_CONFIG_PATH whatever the machine. The prefix is known
# only at install time (`--prefix`, the package's /usr), so the rule chooses then.
set(_kit_pc_dirs "${CMAKE_INSTALL_LIBDIR}/pkgconfig" "lib/pkgconfig")
set(_kit_pc_built "")
foreach(pc_dir IN LISTS _kit_pc_dirs)
  string(MAKE_C_IDENTIFIER "${pc_dir}" _variant)
  file(RELATIVE_PATH _kit_pc_to_prefix /prefix/${pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" _kit_pc_to_prefix "${_kit_pc_to_prefix}")
  set(QUENLOW_PC_PREFIX "\${pcfiledir}/${_kit_pc_to_prefix}")
  foreach(pc quenlow-door quenlow-door-testing quenlow-door-database)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/kit/${pc}.pc.in
                   ${CMAKE_BINARY_DIR}/kit/pkgconfig/${_variant}/${pc}.pc @ONLY)
  endforeach()
endforeach()
string(MAKE_C_IDENTIFIER "${CMAKE_INSTALL_LIBDIR}/pkgconfig" _kit_pc_usr)
string(MAKE_C_IDENTIFIER "lib/pkgconfig" _kit_pc_other)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(_pc_dir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
    set(_pc_variant ${_kit_pc_usr})
  else()
    set(_pc_dir lib/pkgconfig)
    set(_pc_variant ${_kit_pc_other})
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${_pc_dir}\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${CMAKE_BINARY_DIR}/kit/pkgconfig/\${_pc_variant}/quenlow-door.pc\"
             \"${CMAKE_BINARY_DIR}/kit/pkgconfig/\${_pc_variant}/quenlow-door-testing.pc\"
             \"${CMAKE_BINARY_DIR}/kit/pkgconfig/\${_pc_variant}/quenlow-door-database.pc\")
" COMPONENT dev)

# The author's documents with the kit: the guide, the reference and the example doors.
set(_kit_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quenlow-dev)
install(FILES ${CMAKE_SOURCE_DIR}/docs/writing-a-door.md ${CMAKE_SOURCE_DIR}/docs/reference.md
        DESTINATION ${_kit_docdir} COMPONENT dev)
file(GLOB _kit_examples LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/examples/*)
foreach(example IN LISTS _kit_examples)
  if(IS_DIRECTORY ${example})  # each door's folder; examples/CMakeLists.txt is the tree's own
    install(DIRECTORY ${example} DESTINATION ${_kit_docdir}/examples COMPONENT dev)
  endif()
endforeach()

# The check: the kit installed alone into a fresh prefix, then used from there as a door
# author would (headers alone, CMake package, pkg-config). Not for sanitizer or fuzz builds,
# whose libraries need their runtimes in every program that links them.
if(NOT QUENLOW_SANITIZE AND NOT QUENLOW_FUZZ)
  add_test(NAME packaging.kit_install
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check_kit_install.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR}/tests/kit ${CMAKE_CXX_COMPILER})
  set_tests_properties(packaging.kit_install PROPERTIES TIMEOUT 300)
  # The kit from source by the guide's commands: BUILD_TESTING=OFF without GoogleTest or Google
  # Benchmark, the dev component into a prefix of one's own, the guide's pkg-config path.
  add_test(NAME packaging.kit_from_source
           COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check_kit_from_source.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CXX_COMPILER})
  set_tests_properties(packaging.kit_from_source PROPERTIES TIMEOUT 600)
endif()
