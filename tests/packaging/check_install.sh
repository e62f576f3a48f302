#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs run from there, and every file is in place.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected_files.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in "${expected_files[@]}"; do
  [ -f "$prefix/$f" ] || { echo "missing: $f" >&2; status=1; }
done
for p in quenlow doorinfo quenlow-attach; do
  [ -x "$prefix/bin/$p" ] || { echo "not executable: bin/$p" >&2; status=1; }
  "$prefix/bin/$p" --version | grep -Eq "^$p [0-9.]+$" || { echo "$p --version" >&2; status=1; }
done
exit $status
