#!/usr/bin/env bash
# lintian on the Debian packages CPack makes: not one error or warning. For an optimised build,
# also none of lintian's hardening notes (PIE, bindnow, fortified calls).
# usage: check_lintian.sh PACKAGES_DIR HARDENED(0|1) (the packages from make_packages.sh)
set -euo pipefail
out=$1
hardened=$2
if ! command -v lintian >/dev/null; then
  echo "skipped: lintian is not installed (tools/install-deps installs it)"
  exit 77
fi
status=0
report=$(lintian --display-info --tag-display-limit 0 "$out"/*.deb 2>&1 |
  grep -v '^running with root privileges' || true)
echo "$report"
grep -Eq '^[EW]: ' <<<"$report" && { echo "lintian: errors or warnings above" >&2; status=1; }
if [ "$hardened" = 1 ] && grep -Eq '^I: [^ ]+ hardening-' <<<"$report"; then
  echo "lintian: the optimised build lacks hardening flags" >&2
  status=1
fi
exit $status
