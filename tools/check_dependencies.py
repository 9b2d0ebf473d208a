#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Each library under src/ declares in its CMakeLists.txt exactly the other libraries of
src/ whose headers it includes, and none of them lies on a higher floor, so the floors
can be read from the build files and the build keeps them.
    tools/check_dependencies.py [source root]"""
import pathlib
import re
import sys

FLOORS = {"devicelink": 0, "device": 1, "online": 1, "app": 2, "editor": 3, "library": 3}

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
problems = []
for name, floor in FLOORS.items():
    folder = root / "src" / name
    declaration = re.search(r"quorvel_subsystem\((\w+)([^)]*)\)", (folder / "CMakeLists.txt").read_text())
    if declaration is None or declaration.group(1) != name:
        problems.append(f"src/{name}/CMakeLists.txt declares no library {name}")
        continue
    declared = {d[len("quorvel_"):] for d in declaration.group(2).split()} & FLOORS.keys()
    included = {}
    for source in sorted(folder.glob("*.[hc]*")):
        for other in re.findall(r'^\s*#\s*include\s+"(\w+)/', source.read_text(errors="replace"), re.M):
            if other in FLOORS and other != name:
                included.setdefault(other, source.name)
    for other, source in sorted(included.items()):
        if FLOORS[other] > floor:
            problems.append(f"{name} includes {other}, a higher floor ({source})")
        if other not in declared:
            problems.append(f"{name} includes {other} ({source}) but does not declare it")
    for other in sorted(declared - included.keys()):
        problems.append(f"{name} declares {other} but includes nothing of it")

for problem in problems:
    print(problem)
print(f"{len(FLOORS) - len({p.split()[0] for p in problems})} passed, "
      f"{len({p.split()[0] for p in problems})} failed")
sys.exit(1 if problems else 0)
