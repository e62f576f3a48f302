# The door kit's files in an installation, relative to its prefix; LIBDIR is the library
# folder (lib or lib/<multiarch>), PCDIR the pkg-config files' (lib/pkgconfig under any prefix
# but /usr; there LIBDIR/pkgconfig, the default). Sourced by the checks.
PCDIR=${PCDIR:-$LIBDIR/pkgconfig}
kit_files=(
  include/quenlow/call_clock.h
  include/quenlow/caller.h
  include/quenlow/database.h
  include/quenlow/door.h
  include/quenlow/door_info.h
  include/quenlow/input.h
  include/quenlow/line_input.h
  include/quenlow/log.h
  include/quenlow/output.h
  include/quenlow/run.h
  include/quenlow/shared_file.h
  include/quenlow/str255.h
  include/quenlow/testing.h
  include/quenlow/version.h
  "$LIBDIR/libquenlow-door.a"
  "$LIBDIR/libquenlow-door-testing.a"
  "$LIBDIR/libquenlow-door-database.a"
  "$LIBDIR/cmake/Quenlow/QuenlowConfig.cmake"
  "$LIBDIR/cmake/Quenlow/QuenlowConfigVersion.cmake"
  "$LIBDIR/cmake/Quenlow/QuenlowTargets.cmake"
  "$PCDIR/quenlow-door.pc"
  "$PCDIR/quenlow-door-testing.pc"
  "$PCDIR/quenlow-door-database.pc"
  share/doc/quenlow-dev/writing-a-door.md
  share/doc/quenlow-dev/reference.md
  share/doc/quenlow-dev/examples/oneliners/CMakeLists.txt
  share/doc/quenlow-dev/examples/oneliners/main.cpp
  share/doc/quenlow-dev/examples/oneliners/wall.cpp
)
