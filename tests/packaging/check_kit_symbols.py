#!/usr/bin/env python3
"""The installed door kit's archives export exactly the names its public headers declare.

check_kit_symbols.py INCLUDE_DIR DOOR_ARCHIVE PART_ARCHIVE...

Every global symbol an archive defines must be a function or variable declared in
INCLUDE_DIR/*.h (matched by its qualified name; the door archive may also export what the other
archives (the test kit, the records) take from it under the kit's own names: NAME.quenlow_kit), and
every function or variable declared there must be defined globally by one of the archives.
Anything else global would clash with a door's own name, or be taken in its place; a declared
name not exported would not link.
"""
import glob
import os
import re
import subprocess
import sys


def strip_source(text):
    """Comments, string and character literals and preprocessor lines removed."""
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '""', text)
    return '\n'.join('' if line.lstrip().startswith('#') else line for line in text.split('\n'))


SKIPPED = re.compile(r'^\s*(using|typedef|template|static_assert|friend)\b|'
                     r'\b(inline|constexpr|consteval)\b|=\s*(default|delete)\s*$')
HOOK_SUFFIX = '.quenlow_kit'
FUNCTION = re.compile(r'(operator\s*(?:\(\)|[^\s(]+)|[A-Za-z_]\w*)\(')


def declared_names(path):
    """Qualified names of the functions and variables a header declares (no inline ones)."""
    text = strip_source(open(path, encoding='utf-8').read())
    names = set()
    scopes = []  # (kind, name): 'namespace', 'type' or 'body'
    statement = ''
    i = 0
    while i < len(text):
        c = text[i]
        if c == '{':
            head = statement.strip()
            m = re.search(r'\bnamespace\s*([\w:]*)\s*$', head)
            t = re.search(r'\b(struct|class|union|enum(?:\s+class)?)\s+(\w+)[^;()]*$', head)
            if m:
                scopes.append(('namespace', m.group(1)))
                statement = ''
            elif t:
                scopes.append(('type', t.group(2)))
                statement = ''
            else:  # a function's body or an initializer: nothing in it is declared
                depth = 1
                i += 1
                while i < len(text) and depth:
                    depth += {'{': 1, '}': -1}.get(text[i], 0)
                    i += 1
                rest = text[i:].lstrip()
                if rest[:1] in (';', ',', ')'):  # an initializer ({} or a default argument)
                    statement += ' {} '
                else:
                    statement = ''
                continue
        elif c == '}':
            if scopes:
                scopes.pop()
            statement = ''
        elif c == ';':
            record(statement, scopes, names)
            statement = ''
        else:
            statement += c
        i += 1
    return names


def record(statement, scopes, names):
    s = ' '.join(statement.split())
    if not s or SKIPPED.search(s):
        return
    prefix = [name for kind, name in scopes if name]
    in_type = bool(scopes) and scopes[-1][0] == 'type'
    m = FUNCTION.search(s)
    if m and not re.match(r'^[\w:<>,*&\s]*\(\s*\*', s):  # not a pointer to a function
        name = re.sub(r'\s+', '', m.group(1))
    elif (s.startswith('extern ') or (in_type and s.startswith('static '))) and '(' not in s:
        name = re.split(r'[\s*&]+', re.sub(r'\s*(=.*|\[.*)$', '', s))[-1]
    else:
        return
    names.add('::'.join(prefix + [name]))


def run(argv, data=None):
    return subprocess.run(argv, input=data, capture_output=True, text=True, check=True).stdout


def symbols(archive, *flags):
    """The archive's symbols as (mangled name, nm type)."""
    out = run(['nm', '-g', '--format=posix', *flags, archive])
    rows = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and not line.endswith(':') and not parts[0].endswith(']:'):
            rows.append((parts[0], parts[1]))
    return rows


def qualified(demangled):
    """`quenlow::RunDoor(int, char**, ...)` -> `quenlow::RunDoor`; a variable's name as it is."""
    d = re.sub(r' \[clone [^\]]*\]|\[abi:\w+\]', '', demangled)
    depth = 0
    for i, c in enumerate(d):
        if c == '<':
            depth += 1
        elif c == '>':
            depth -= 1
        elif c == '(' and depth == 0 and not d[:i].endswith('operator'):
            d = d[:i]
            break
    return re.sub(r'<[^<>]*>$', '', d.strip())


def main(include_dir, door_archive, *parts):
    declared = set()
    for header in sorted(glob.glob(os.path.join(include_dir, '*.h'))):
        declared |= declared_names(header)
    if not declared:
        print('no declaration found in %s' % include_dir)
        return 1
    taken = set()
    for part in parts:
        taken |= {name for name, kind in symbols(part, '--undefined-only')}
    failures = []
    exported = set()
    for archive, may_take in [(door_archive, taken)] + [(part, set()) for part in parts]:
        rows = symbols(archive, '--defined-only')
        names = [name for name, _ in rows]
        demangled = run(['c++filt'], '\n'.join(names) + '\n').splitlines()
        for (name, kind), plain in zip(rows, demangled):
            q = qualified(plain)
            exported.add(q)
            if q not in declared and not (name in may_take and name.endswith(HOOK_SUFFIX)):
                failures.append('%s exports %s (%s), declared in no public header'
                                % (os.path.basename(archive), plain, kind))
    for name in sorted(declared - exported):
        failures.append('%s is declared in a public header but exported by no archive' % name)
    for f in failures:
        print(f)
    print('%d public names declared, %d exported, %d failures'
          % (len(declared), len(exported), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
