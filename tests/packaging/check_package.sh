#!/usr/bin/env bash
# The Debian packages CPack makes: quenlow holds the programs, the man pages and the examples
# under /usr; quenlow-dev (once the door kit installs into it) the kit's headers, libraries,
# CMake package and pkg-config file, and nothing of the door's; their control fields.
# usage: check_package.sh PACKAGES_DIR COMPONENT... (the packages from make_packages.sh)
set -euo pipefail
out=$1
shift
components=" $* "
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected_files.sh"
status=0
fail() { echo "$*" >&2; status=1; }

# Paths below /usr of the package's files.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||'; }

check_fields() {
  local deb=$1 name=$2 section=$3
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb: Package is not $name"
  [ "$(dpkg-deb -f "$deb" Section)" = "$section" ] || fail "$name: Section is not $section"
  [ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "$name: Priority is not optional"
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' ||
    fail "$name: Maintainer is not Name <address>"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "$name: no extended description"
}

runtime=$(ls "$out"/quenlow_*.deb)
check_fields "$runtime" quenlow comm
runtime_list=$(files_of "$runtime")
for f in "${runtime_files[@]}"; do
  grep -qxF "$f" <<<"$runtime_list" || fail "not in quenlow: /usr/$f"
done
# The programs' libraries, as dpkg-shlibdeps found them.
dpkg-deb -f "$runtime" Depends | grep -q 'libc6 (>=' || fail "quenlow: Depends lacks libc6"
# The door keeps no records: it links no SQLite, so its package does not need it.
dpkg-deb -f "$runtime" Depends | grep -q sqlite && fail "quenlow: Depends names SQLite"
changelog_version=$(dpkg-deb --fsys-tarfile "$runtime" |
  tar -xO ./usr/share/doc/quenlow/changelog.Debian.gz | gzip -dc | sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$runtime" Version)" ] ||
  fail "changelog.Debian names $changelog_version, the package is $(dpkg-deb -f "$runtime" Version)"

dev=$(ls "$out"/quenlow-dev_*.deb 2>/dev/null || true)
if [[ "$components" == *" dev "* ]]; then
  if [ -z "$dev" ]; then
    fail "no quenlow-dev package"
  else
    check_fields "$dev" quenlow-dev libdevel
    dev_list=$(files_of "$dev")
    for f in "${dev_files[@]}"; do
      grep -qxF "$f" <<<"$dev_list" || fail "not in quenlow-dev: /usr/$f"
    done
    for p in "${dev_patterns[@]}"; do
      grep -Eq "$p" <<<"$dev_list" || fail "nothing in quenlow-dev matches $p"
    done
    # The kit's own list of its files, where the kit gives one (LIBDIR: its library folder).
    if [ -f "$here/kit_files.sh" ]; then
      LIBDIR=$(sed -n 's|/cmake/Quenlow/QuenlowConfig\.cmake$||p' <<<"$dev_list" | head -1)
      source "$here/kit_files.sh"
      for f in "${kit_files[@]}"; do
        grep -qxF "$f" <<<"$dev_list" || fail "not in quenlow-dev: /usr/$f"
      done
    fi
    both=$(LC_ALL=C comm -12 <(LC_ALL=C sort <<<"$runtime_list") <(LC_ALL=C sort <<<"$dev_list"))
    [ -z "$both" ] || fail "in both packages: $both"
    dpkg-deb -f "$dev" Depends | grep -Eq '(^|[ ,])quenlow( |,|$)' &&
      fail "quenlow-dev depends on the door's package"
    # The records' header includes <sqlite3.h>, and their archive links the system's SQLite.
    dpkg-deb -f "$dev" Depends | grep -Eq '(^|[ ,])libsqlite3-dev( |,|$)' ||
      fail "quenlow-dev does not depend on libsqlite3-dev"
    [ $status -eq 0 ] || echo "$dev_list" >&2
  fi
else
  [ -z "$dev" ] || fail "a quenlow-dev package without the door kit's files"
fi
for p in "${dev_patterns[@]}"; do
  grep -Eq "$p" <<<"$runtime_list" && fail "quenlow holds a file of the door kit: $p"
done
[ $status -eq 0 ] || echo "$runtime_list" >&2
exit $status
