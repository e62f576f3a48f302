# The door kit's files in an installation, relative to its prefix; LIBDIR is the library
# folder (lib or lib/<multiarch>). Sourced by the checks.
kit_files=(
  include/quenlow/call_clock.h
  include/quenlow/door.h
  include/quenlow/door_info.h
  include/quenlow/input.h
  include/quenlow/output.h
  include/quenlow/run.h
  include/quenlow/str255.h
  include/quenlow/testing.h
  include/quenlow/version.h
  "$LIBDIR/libquenlow-door.a"
  "$LIBDIR/libquenlow-door-testing.a"
  "$LIBDIR/cmake/Quenlow/QuenlowConfig.cmake"
  "$LIBDIR/cmake/Quenlow/QuenlowConfigVersion.cmake"
  "$LIBDIR/cmake/Quenlow/QuenlowTargets.cmake"
  "$LIBDIR/pkgconfig/quenlow-door.pc"
  "$LIBDIR/pkgconfig/quenlow-door-testing.pc"
)
