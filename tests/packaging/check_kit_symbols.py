#!/usr/bin/env python3
"""The installed door kit's archives define no global name of their own outside quenlow::.

check_kit_symbols.py INCLUDE_DIR ARCHIVE...

Every global symbol an archive defines (nm --defined-only --extern-only, types T D B R V W u) is
under quenlow:: (the kit's internals, and their typeinfo, vtables and guard variables), a name
the public headers INCLUDE_DIR/*.h declare (a function, a variable, a type and its members, an
operator on one of those types), or the standard library's (std::, __gnu_cxx::: the template
instances the compiler emits beside our code, and DW.ref.__gxx_personality_v0). Anything else
would clash with a door's own name, or be taken in its place. The names are read mangled: a
symbol's outermost namespace is then its first name, whatever its return type.
"""
import glob
import re
import subprocess
import sys

# _Z, then typeinfo/vtable/guard variable/thread-local wrapper, a local entity's Z, a nested
# name's N with its qualifiers: what follows is the symbol's outermost name.
PREFIX = re.compile(r'^_Z(?:T[ISVTHW]|GV|GR)?Z?(?:N[rVKRO]*)?')
STANDARD = re.compile(r'^(St|S[absiod]|9__gnu_cxx|10__cxxabiv1|n[wa]|d[lav])')
COMPILER_MADE = ('DW.ref.',)


def public_names(include_dir):
    """The names the public headers declare: functions, variables and types."""
    names = set()
    for path in glob.glob(include_dir + '/*.h'):
        text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', open(path, encoding='utf-8').read(), flags=re.S)
        names.update(re.findall(r'\b(\w+)\s*\(', text))
        names.update(re.findall(r'\b(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', text))
        names.update(re.findall(r'\bextern\b[^;()]*?\b(\w+)\s*(?:\[[^\]]*\]\s*)?;', text))
    return names


def outer_name(demangled):
    """The outermost name of a demangled global: its type or function (an operator's: the type
    of its first operand, Str255's operator+)."""
    if demangled.startswith('operator'):
        operand = re.search(r'\((?:const\s+)?(\w+)', demangled)
        return operand.group(1) if operand else demangled
    return re.match(r'[\w.$]*', demangled).group(0)


def main():
    include_dir, archives = sys.argv[1], sys.argv[2:]
    public = public_names(include_dir)
    others = []
    for archive in archives:
        out = subprocess.run(['nm', '--defined-only', '--extern-only', archive], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) != 3 or parts[1] not in 'TDBRVWu' or parts[2].startswith(COMPILER_MADE):
                continue
            symbol = parts[2]
            if symbol.startswith('_Z'):
                rest = PREFIX.sub('', symbol)
                if rest.startswith('7quenlow') or STANDARD.match(rest):
                    continue
            others.append((archive, symbol))
    names = subprocess.run(['c++filt'], input='\n'.join(s for _, s in others), check=True,
                           capture_output=True, text=True).stdout.splitlines()
    bad = sorted({f'{archive}: {name}' for (archive, _), name in zip(others, names)
                  if outer_name(name) not in public})
    for line in bad:
        print('a global name neither public nor under quenlow::', line)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
