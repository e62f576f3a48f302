#!/usr/bin/env bash
# hide_internals.sh IN.a OUT.a [NEEDED_BY.a]: the door kit's installed archive OUT.a made from
# the layers' objects in IN.a, exporting only the kit's public names.
#
# The objects are linked into one relocatable object (ld -r), so the layers still reach each
# other's internals, and then every global symbol but the public ones is made local: a door
# author's own ReadConfig or ComOpen then neither clashes with ours nor takes its place.
# Public are the strong definitions of default visibility: the layers are compiled with hidden
# visibility and the public headers declare their names with default visibility, so a new
# public function is exported by its declaration alone. With NEEDED_BY.a (the test kit's
# archive), whatever that archive takes from this one stays global as well (the test resets).
#
# Weak definitions (inline functions, template instances, typeinfo, vtables) become local too;
# the door's own objects carry their own copies of whatever they use. Their section groups are
# dissolved first: the final link keeps one copy per group name, and a dropped copy of ours
# would leave our local references to it pointing nowhere. Link-time-optimising sections go:
# they would carry every name as it was, and their code is the object's own code once more.
#
# Tools from the environment: LD, OBJCOPY, READELF, AR (the build passes its own).
set -euo pipefail
in=$1
out=$2
needed_by=${3:-}
LD=${LD:-ld}
OBJCOPY=${OBJCOPY:-objcopy}
READELF=${READELF:-readelf}
AR=${AR:-ar}

work=$(mktemp -d "${TMPDIR:-/tmp}/quenlow-kit.XXXXXX")
trap 'rm -rf "$work"' EXIT
name=$(basename "$out" .a)
name=${name#lib}
all=$work/all.o
"$LD" -r -o "$all" --whole-archive "$in"

# readelf -sW rows: Num: Value Size Type Bind Vis Ndx Name. Defined symbols of a binding.
symbols() {  # file, awk condition on $5 (bind), $6 (vis), $7 (ndx)
  "$READELF" -sW "$1" | awk -v OFS='\t' 'NF >= 8 && $1 ~ /^[0-9]+:$/ && ('"$2"') { print $8 }' |
    sed 's/@.*//' | sort -u
}
symbols "$all" '$5 == "GLOBAL" && $6 == "DEFAULT" && $7 != "UND"' >"$work/keep"
if [ -n "$needed_by" ]; then
  symbols "$needed_by" '$7 == "UND"' >"$work/undefined"
  symbols "$all" '($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND"' >"$work/defined"
  comm -12 "$work/undefined" "$work/defined" >>"$work/keep"
  sort -u -o "$work/keep" "$work/keep"
fi
[ -s "$work/keep" ] || { echo "$in: no public symbol found" >&2; exit 1; }

"$OBJCOPY" --remove-section=.group --remove-section='.gnu.lto_*' \
  --remove-section='.gnu.debuglto_*' --keep-global-symbols="$work/keep" "$all" "$work/$name.o"

# Nothing may stay global that is not kept (a unique-binding symbol, which objcopy leaves as
# it is, would clash with the door's own copy).
symbols "$work/$name.o" '$5 != "LOCAL" && $7 != "UND"' >"$work/global"
extra=$(comm -23 "$work/global" "$work/keep")
if [ -n "$extra" ]; then
  echo "$out: internal symbols still global:" >&2
  echo "$extra" | head -20 >&2
  exit 1
fi

rm -f "$work/$name.a"
"$AR" rcs "$work/$name.a" "$work/$name.o"
mv -f "$work/$name.a" "$out"
