#!/usr/bin/env bash
# The kit as a door author gets it from source, by the guide's own commands ("Getting the kit"
# in docs/writing-a-door.md, run as written, the prefix /opt/quenlow moved to a temporary one):
# CMake's BUILD_TESTING=OFF, with GoogleTest and Google Benchmark out of reach, builds no test
# program and no benchmark, the dev component installs the kit and its documents alone, and the
# pkg-config path the guide exports finds it; the guide's first door and the installed example
# door then build against it.
# usage: check_kit_from_source.sh SOURCE_DIR [CXX]
set -euo pipefail
source_dir=$1
cxx=${2:-c++}
here=$(cd "$(dirname "$0")" && pwd)
guide=$source_dir/docs/writing-a-door.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*" >&2; status=1; }

# The commands: the indented block of the guide's "Getting the kit".
commands=$(awk '/^## /{section=$0} section=="## Getting the kit" && /^      [^ ]/{sub(/^      /,""); print}' "$guide")
[ -n "$commands" ] || { echo "no commands under \"## Getting the kit\" in $guide" >&2; exit 1; }
grep -q -- '-DBUILD_TESTING=OFF' <<<"$commands" || fail "the guide's build does not turn BUILD_TESTING off"
grep -q -- '--component dev' <<<"$commands" || fail "the guide's install is not the dev component"
prefix=$work/opt/quenlow
# No GoogleTest or Google Benchmark to be found, whatever the machine has.
no_tests="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_CXX_COMPILER=$cxx"
script=$(sed -e "s|/opt/quenlow|$prefix|g" -e "s|^\(cmake -S .*\)$|\1 $no_tests|" <<<"$commands")
ln -s "$source_dir" "$work/quenlow"
if ! (cd "$work" && bash -euo pipefail -c "$script") >"$work/commands.log" 2>&1; then
  cat "$work/commands.log" >&2
  echo "the guide's commands failed:" >&2
  echo "$script" >&2
  exit 1
fi
build=$work/quenlow-build

# Nothing of the tests: no test program, no benchmark, no GoogleTest looked up.
made=$(cd "$build" && find . -type f -executable \( -name '*_test' -o -name '*_bench' -o -name 'kit_*' \) | sort)
[ -z "$made" ] || fail "BUILD_TESTING=OFF made test programs or benchmarks: $made"
if grep -q '^GTest_DIR:PATH=/' "$build/CMakeCache.txt"; then fail "GoogleTest was looked up"; fi

# The installation: the kit's files and nothing else.
libdir=$(cd "$prefix" && find lib* -type d -path '*/cmake/Quenlow' | sed 's|/cmake/Quenlow$||' | head -1)
LIBDIR=$libdir
PCDIR=lib/pkgconfig
source "$here/kit_files.sh"
for f in "${kit_files[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing: $f"
done
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v -e '^include/quenlow/' \
  -e "^$libdir/" -e "^$PCDIR/quenlow-door\(-testing\|-database\)\?\.pc$" -e '^share/doc/quenlow-dev/' || true)
[ -z "$extra" ] || fail "not a kit file: $extra"
if grep -n '@[A-Za-z_]*@' "$prefix/share/doc/quenlow-dev/reference.md"; then
  fail "the installed reference shows configure-time placeholders"
fi

# The guide's pkg-config line printed the version; its path finds the kit.
version=$(sed -n 's/^project(quenlow VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
grep -qx "$version" "$work/commands.log" || fail "pkg-config --modversion did not print $version"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig CMAKE_PREFIX_PATH=$prefix

# The guide's first door with the guide's compiler command.
mkdir "$work/hello"
awk '/^```cpp/{n++; next} /^```/{if (n==1) exit} n==1' "$guide" >"$work/hello/hello.cpp"
# shellcheck disable=SC2046
if "$cxx" -std=c++20 "$work/hello/hello.cpp" -o "$work/hello/hello" \
    $(pkg-config --cflags --libs quenlow-door); then
  "$work/hello/hello" --version | grep -qx "Hello 1.0" || fail "hello --version"
else
  fail "the guide's first door does not build with pkg-config"
fi

# The installed example door, as a CMake project of its own (CMAKE_PREFIX_PATH from above).
example=$prefix/share/doc/quenlow-dev/examples/oneliners
if cmake -S "$example" -B "$work/oneliners" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/oneliners.log" 2>&1 &&
  cmake --build "$work/oneliners" -j4 >>"$work/oneliners.log" 2>&1; then
  "$work/oneliners/oneliners" --version | grep -q "^oneliners " || fail "oneliners --version"
else
  cat "$work/oneliners.log" >&2
  fail "the installed example door does not build"
fi
exit $status
