#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the source folders stay layered.

Every library of the foundation and every program is a folder of src/, and includes name the folder
they come from ("db/database.h"). The rules: nothing in the foundation includes a program, no program
includes another program, and no two folders include each other, however indirectly. A bare include
of another folder's header (which the include roots no longer allow) is reported too, and so is one
that starts with "foundation/" (the library's name is the folder under it).
"""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'src')
src = os.path.abspath(src)
foundation = sorted(d for d in os.listdir(os.path.join(src, 'foundation'))
                    if os.path.isdir(os.path.join(src, 'foundation', d)))
programs = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)) and d != 'foundation')
folders = {name: os.path.join(src, 'foundation', name) for name in foundation}
folders.update({name: os.path.join(src, name) for name in programs})

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges = {name: set() for name in folders}
faults = []
for name, path in folders.items():
    for dirpath, _, files in os.walk(path):
        for f in files:
            if not f.endswith(('.h', '.cpp', '.c')):
                continue
            file = os.path.join(dirpath, f)
            for target in include.findall(open(file, encoding='utf-8', errors='replace').read()):
                first = target.split('/')[0]
                if first == 'foundation':
                    faults.append(f'{os.path.relpath(file, src)}: "{target}" names the foundation folder, not its library')
                    # Still an arrow to the library it reaches.
                    first = target.split('/')[1] if target.count('/') > 1 else first
                if first in folders:
                    if first != name:
                        edges[name].add(first)
                        if name in foundation and first in programs:
                            faults.append(f'{os.path.relpath(file, src)}: the foundation includes the program "{target}"')
                        if name in programs and first in programs:
                            faults.append(f'{os.path.relpath(file, src)}: one program includes another, "{target}"')
                elif '/' not in target and not os.path.exists(os.path.join(dirpath, target)) \
                        and not target.startswith(('moc_', 'ui_')) and not target.endswith('.moc'):
                    faults.append(f'{os.path.relpath(file, src)}: "{target}" does not name its library')

# Folders that reach each other, directly or through others.
def reach(start):
    seen, stack = set(), [start]
    while stack:
        for nxt in edges[stack.pop()]:
            if nxt not in seen:
                seen.add(nxt)
                stack.append(nxt)
    return seen
for a in sorted(folders):
    for b in sorted(reach(a)):
        if a < b and a in reach(b):
            faults.append(f'{a} and {b} include each other')

for fault in faults:
    print(fault)
print(f'{len(folders)} folders, {sum(len(e) for e in edges.values())} arrows between them, '
      f'{len(faults)} faults')
sys.exit(1 if faults else 0)
