#!/usr/bin/env bash
# Each installed man page formats without a single warning from man and groff.
# usage: check_man_pages.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
pages=("$prefix"/share/man/man*/*)
[ -e "${pages[0]}" ] || { echo "no man pages installed" >&2; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || echo "man failed")
  if [ -n "$warnings" ]; then
    echo "${page#"$prefix"/}:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
