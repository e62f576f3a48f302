#!/usr/bin/env bash
# The door kit installed alone (`cmake --install --component dev`) into a fresh prefix and used
# from there as a door author would, nowhere near the source tree: every kit file in place and
# nothing internal; each public header compiles on its own; the archives define no global name
# but the public headers' and those under quenlow::; a door on <quenlow/door.h> alone and the test kit's tests
# build with the CMake package and with pkg-config, and run, and so do a door and its tests whose
# own functions carry the names of the kit's internals.
set -euo pipefail
build=$1
kit_sources=$2
cxx=${3:-c++}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component dev >/dev/null
status=0
fail() { echo "$*" >&2; status=1; }

libdir=$(cd "$prefix" && find lib* -type d -path '*/cmake/Quenlow' 2>/dev/null | sed 's|/cmake/Quenlow$||' | head -1)
[ -n "$libdir" ] || { echo "no lib*/cmake/Quenlow in the installation" >&2; exit 1; }
LIBDIR=$libdir
PCDIR=lib/pkgconfig  # under any prefix but /usr, wherever the libraries are
source "$here/kit_files.sh"
for f in "${kit_files[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing: $f"
done
# Only the kit: no program, no internal header, no test hook in a public header.
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v -e '^include/quenlow/[a-z0-9_]*\.h$' \
  -e "^$libdir/libquenlow-door\(-testing\|-database\)\?\.a$" -e "^$libdir/cmake/Quenlow/" \
  -e "^$PCDIR/quenlow-door\(-testing\|-database\)\?\.pc$" -e '^share/doc/quenlow-dev/' || true)
[ -z "$extra" ] || fail "not a kit file: $extra"
if grep -n -e 'ForTest' -e '#include *"' -e '#include *<\(platform\|door\|notice\)/' \
    "$prefix"/include/quenlow/*.h; then
  fail "a public header names an internal one or a test hook"
fi

# The author's documents: the guide, the reference as generated (every @VAR@ filled in), the
# example doors.
if grep -n '@[A-Za-z_]*@' "$prefix/share/doc/quenlow-dev/reference.md"; then
  fail "the installed reference shows configure-time placeholders"
fi
cmp -s "$prefix/share/doc/quenlow-dev/writing-a-door.md" "$kit_sources/../../docs/writing-a-door.md" ||
  fail "the installed guide is not docs/writing-a-door.md"

# No global name but the public ones and quenlow::'s: a door's own ReadConfig must not clash
# with ours.
python3 "$here/check_kit_symbols.py" "$prefix/include/quenlow" "$prefix/$libdir/libquenlow-door.a" \
  "$prefix/$libdir/libquenlow-door-testing.a" "$prefix/$libdir/libquenlow-door-database.a" \
  >"$work/symbols.log" ||
  { cat "$work/symbols.log" >&2; fail "the archives define global names neither public nor under quenlow::"; }

# Each header on its own, with the installed include folder as the only one (C++17 and 20).
src=$work/src
cp -r "$kit_sources" "$src"
for h in "$prefix"/include/quenlow/*.h; do
  for std in c++17 c++20; do
    echo "#include <quenlow/$(basename "$h")>" |
      "$cxx" -std=$std -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c++ - ||
      fail "$(basename "$h") does not compile alone ($std)"
  done
done

# The CMake package.
if cmake -S "$src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake-build" -j4 >>"$work/cmake.log" 2>&1; then
  "$work/cmake-build/door_alone" --version | grep -qx "alone 1.0" || fail "door_alone --version"
  "$work/cmake-build/kit_test" >"$work/kit_test.log" 2>&1 || { cat "$work/kit_test.log" >&2; fail "kit_test (CMake)"; }
  "$work/cmake-build/door_clash" --version | grep -qx "clash 1.0" || fail "door_clash --version"
  "$work/cmake-build/door_records" --version | grep -qx "records 1.0" || fail "door_records --version"
  "$work/cmake-build/records_test" >"$work/records_test.log" 2>&1 ||
    { cat "$work/records_test.log" >&2; fail "records_test (CMake)"; }
  # A door without records links no SQLite.
  ldd "$work/cmake-build/door_alone" | grep -q sqlite && fail "door_alone links SQLite"
  "$work/cmake-build/kit_clash_test" >"$work/kit_clash_test.log" 2>&1 ||
    { cat "$work/kit_clash_test.log" >&2; fail "kit_clash_test (CMake)"; }
else
  cat "$work/cmake.log" >&2
  fail "the CMake package does not build the door"
fi

# pkg-config and a plain compiler command.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$prefix/$PCDIR"
  [ "$(pkg-config --modversion quenlow-door)" = "$(cd "$prefix" && grep -h '^Version:' "$PCDIR/quenlow-door.pc" | cut -d' ' -f2)" ] ||
    fail "pkg-config --modversion"
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$work/door_alone_pc" "$src/door_alone.cpp" \
    $(pkg-config --cflags --libs quenlow-door) || fail "door_alone does not build with pkg-config"
  [ ! -x "$work/door_alone_pc" ] || "$work/door_alone_pc" --version | grep -qx "alone 1.0" ||
    fail "door_alone (pkg-config) --version"
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$work/kit_test_pc" "$src/kit_test.cpp" \
    $(pkg-config --cflags --libs quenlow-door-testing) -lgtest_main -lgtest -pthread ||
    fail "kit_test does not build with pkg-config"
  [ ! -x "$work/kit_test_pc" ] || "$work/kit_test_pc" >"$work/kit_test_pc.log" 2>&1 ||
    { cat "$work/kit_test_pc.log" >&2; fail "kit_test (pkg-config)"; }
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$work/door_clash_pc" "$src/door_clash.cpp" \
    "$src/own_names.cpp" $(pkg-config --cflags --libs quenlow-door) ||
    fail "door_clash does not build with pkg-config"
  [ ! -x "$work/door_clash_pc" ] || "$work/door_clash_pc" --version | grep -qx "clash 1.0" ||
    fail "door_clash (pkg-config) --version"
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$work/kit_clash_test_pc" "$src/kit_clash_test.cpp" \
    "$src/own_names.cpp" $(pkg-config --cflags --libs quenlow-door-testing) -lgtest_main -lgtest \
    -pthread || fail "kit_clash_test does not build with pkg-config"
  [ ! -x "$work/kit_clash_test_pc" ] ||
    "$work/kit_clash_test_pc" >"$work/kit_clash_test_pc.log" 2>&1 ||
    { cat "$work/kit_clash_test_pc.log" >&2; fail "kit_clash_test (pkg-config)"; }
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$work/door_records_pc" "$src/door_records.cpp" \
    $(pkg-config --cflags --libs quenlow-door-database) || fail "door_records does not build with pkg-config"
  [ ! -x "$work/door_records_pc" ] || "$work/door_records_pc" --version | grep -qx "records 1.0" ||
    fail "door_records (pkg-config) --version"
else
  fail "pkg-config not found (tools/install-deps installs it)"
fi
exit $status
