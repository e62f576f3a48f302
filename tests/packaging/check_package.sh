#!/usr/bin/env bash
# The Debian package CPack makes holds the programs, the man pages and the examples under /usr.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected_files.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
status=0
for f in "${expected_files[@]}"; do
  grep -q " \./usr/$f\$" <<<"$contents" || { echo "not in the package: /usr/$f" >&2; status=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = quenlow ] || { echo "package name" >&2; status=1; }
[ $status -eq 0 ] || echo "$contents" >&2
exit $status
