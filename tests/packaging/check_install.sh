#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs run from there, every file is in place,
# and each file belongs to one of the packages' components (runtime, and dev once the door kit
# installs into it), none to a component no package takes.
# usage: check_install.sh BUILD_DIR COMPONENT...
set -euo pipefail
build=$1
shift
components=("$@")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected_files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

listing() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }

cmake --install "$build" --prefix "$work/all" >/dev/null
for f in "${runtime_files[@]}"; do
  [ -f "$work/all/$f" ] || { echo "missing: $f" >&2; status=1; }
done
for p in quenlow doorinfo quenlow-attach; do
  [ -x "$work/all/bin/$p" ] || { echo "not executable: bin/$p" >&2; status=1; }
  "$work/all/bin/$p" --version | grep -Eq "^$p [0-9.]+$" || { echo "$p --version" >&2; status=1; }
done

# The components one by one add up to the whole installation.
: >"$work/union"
for c in "${components[@]}"; do
  cmake --install "$build" --prefix "$work/c-$c" --component "$c" >/dev/null
  listing "$work/c-$c" >>"$work/union"
done
LC_ALL=C sort -o "$work/union" "$work/union"
stray=$(LC_ALL=C comm -23 <(listing "$work/all") "$work/union")
if [ -n "$stray" ]; then
  echo "installed in no component of the packages (${components[*]}): add COMPONENT to its rule:" >&2
  echo "$stray" >&2
  status=1
fi
twice=$(uniq -d "$work/union")
[ -z "$twice" ] || { echo "in more than one component:" >&2; echo "$twice" >&2; status=1; }

# The manual pages name this prefix's folders.
page=$(gzip -dc "$work/all/share/man/man1/quenlow.1.gz")
grep -qF "$work/all/share/doc/quenlow/examples" <<<"$page" ||
  { echo "quenlow.1 does not name $work/all/share/doc/quenlow/examples" >&2; status=1; }
if grep -q "@[A-Z_]*@\|/usr/share/doc" <<<"$page"; then
  echo "quenlow.1 names a path of another prefix:" >&2
  grep -n "@[A-Z_]*@\|/usr/share/doc" <<<"$page" >&2
  status=1
fi
exit $status
