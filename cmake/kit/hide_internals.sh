#!/usr/bin/env bash
# shellcheck disable=SC2016 # the awk conditions in single quotes are awk's own
# hide_internals.sh DOOR_IN.a DOOR_OUT.a [PART_IN.a PART_OUT.a]...: the door kit's installed
# archives made from the layers' objects, each exporting only the kit's public names. The parts
# (the test kit, the door's records) sit on the door archive and may take from it.
#
# Each archive's objects are linked into one relocatable object (ld -r), so the layers still
# reach each other's internals, and then every global symbol but the public ones is made local:
# a door author's own ReadConfig or ComOpen then neither clashes with ours nor takes its place.
# Public are the strong definitions of default visibility: the layers are compiled with hidden
# visibility and the public headers declare their names with default visibility, so a new
# public function is exported by its declaration alone.
#
# What a part takes from the door archive beyond the public names (the test kit's resets and
# the scripted line's hooks, the records' guarded wait) stays global under a name of the kit's
# own, the internal name with the suffix .quenlow_kit (no C++ name has a dot), in every object
# alike: a door's own ComCharReady or dos::Halt does not clash with those either.
#
# Weak definitions (inline functions, template instances, typeinfo, vtables) become local too;
# the door's own objects carry their own copies of whatever they use. Their section groups are
# dissolved first: the final link keeps one copy per group name, and a dropped copy of ours
# would leave our local references to it pointing nowhere. Link-time-optimising sections go:
# they would carry every name as it was, and their code is the object's own code once more.
#
# Tools from the environment: LD, OBJCOPY, READELF, AR (the build passes its own).
set -euo pipefail
export LC_ALL=C  # one collation for sort and comm
[ $# -ge 2 ] && [ $(($# % 2)) -eq 0 ] ||
  { echo "usage: $0 DOOR_IN.a DOOR_OUT.a [PART_IN.a PART_OUT.a]..." >&2; exit 2; }
door_in=$1
door_out=$2
shift 2
LD=${LD:-ld}
OBJCOPY=${OBJCOPY:-objcopy}
READELF=${READELF:-readelf}
AR=${AR:-ar}
suffix=.quenlow_kit

work=$(mktemp -d "${TMPDIR:-/tmp}/quenlow-kit.XXXXXX")
trap 'rm -rf "$work"' EXIT

# readelf -sW rows: Num: Value Size Type Bind Vis Ndx Name. The names of the rows that meet an
# awk condition on $5 (binding), $6 (visibility) and $7 (section index).
symbols() {
  "$READELF" -sW "$1" | awk -v OFS='\t' 'NF >= 8 && $1 ~ /^[0-9]+:$/ && ('"$2"') { print $8 }' |
    sed 's/@.*//' | sort -u
}
public='$5 == "GLOBAL" && $6 == "DEFAULT" && $7 != "UND"'

"$LD" -r -o "$work/door.o" --whole-archive "$door_in"
symbols "$work/door.o" "$public" >"$work/door.keep"
[ -s "$work/door.keep" ] || { echo "door: no public symbol found" >&2; exit 1; }
symbols "$work/door.o" '($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND"' >"$work/defined"
parts=()
outs=()
: >"$work/undefined"
n=0
while [ $# -gt 0 ]; do
  n=$((n + 1))
  part=part$n
  "$LD" -r -o "$work/$part.o" --whole-archive "$1"
  symbols "$work/$part.o" "$public" >"$work/$part.keep"
  [ -s "$work/$part.keep" ] || { echo "$1: no public symbol found" >&2; exit 1; }
  symbols "$work/$part.o" '$7 == "UND"' >>"$work/undefined"
  parts+=("$part")
  outs+=("$2")
  shift 2
done
sort -u -o "$work/undefined" "$work/undefined"

# The parts' hooks into the door archive, and their names of the kit's own.
comm -12 "$work/undefined" "$work/defined" | comm -23 - "$work/door.keep" >"$work/hooks"
awk -v s="$suffix" '{ print $1, $1 s }' "$work/hooks" >"$work/renames"
awk -v s="$suffix" '{ print $1 s }' "$work/hooks" >>"$work/door.keep"
sort -u -o "$work/door.keep" "$work/door.keep"

# Renamed first, then localised (two passes, so the kept names are the new ones).
hide() {  # part (door, part1, ...), archive out
  local part=$1 out=$2 name
  name=$(basename "$out" .a)
  name=${name#lib}
  "$OBJCOPY" --redefine-syms="$work/renames" "$work/$part.o" "$work/$part.renamed.o"
  "$OBJCOPY" --remove-section=.group --remove-section='.gnu.lto_*' \
    --remove-section='.gnu.debuglto_*' --keep-global-symbols="$work/$part.keep" \
    "$work/$part.renamed.o" "$work/$name.o"
  # Nothing may stay global that is not kept (a unique-binding symbol, which objcopy leaves as
  # it is, would clash with the door's own copy).
  local extra
  extra=$(symbols "$work/$name.o" '$5 != "LOCAL" && $7 != "UND"' | comm -23 - "$work/$part.keep")
  if [ -n "$extra" ]; then
    echo "$out: internal symbols still global:" >&2
    echo "$extra" | head -20 >&2
    exit 1
  fi
  rm -f "$work/$name.a"
  "$AR" rcs "$work/$name.a" "$work/$name.o"
  mv -f "$work/$name.a" "$out"
}
for i in "${!parts[@]}"; do
  hide "${parts[$i]}" "${outs[$i]}"
done
hide door "$door_out"
