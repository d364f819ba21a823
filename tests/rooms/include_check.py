#!/usr/bin/env python3
"""Fails on an #include that crosses rooms the wrong way.

Each room's folder and the rooms it may use come from the build's declarations
(qn_room and qn_room_declare write them, one "target|folder|uses" line each). A
source of a room may include its own headers and those of the rooms it reaches
through its declared uses; anything else that belongs to a room is a wrong-way
include. Both include forms count ("…" and <…>), and the headers the build
generates count as files of the room whose folder they are generated for. The
declared uses themselves must not form a cycle, and a few lines hold whatever the
declarations say: the kit, the engine and the shared pieces below App know nothing
of the application, the host reaches it only through channels, and the store knows
no view or feature.

The compiler keeps the same fence (each room's include path holds only the rooms
it reaches, see cmake/QnRoom.cmake); this check also names the file and line, and
catches what the compiler cannot see: an include beside the including file, or a
way round through ".." that leaves a room's links.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")

# (folder of the including room, folder it may never include, why)
FIXED_RULES = [
    ("core", "app", "the core room knows no application"),
    ("core", "engine", "the core room stands below the engine"),
    ("engine", "app", "the engine knows no application"),
    ("component_qn", "app", "the kit knows no application"),
    ("desktop_qn", "app", "the kit knows no application"),
    ("l10n_runtime", "app", "the localisation runtime knows no application"),
    ("imaging", "app", "the photo converter knows no application"),
    ("host", "app", "the host reaches the application only through channels"),
    ("app", "host", "the application reaches the host only through channels"),
    ("app/store", "app/features", "the store knows no feature"),
    ("app/store", "app/home", "the store knows no view"),
    ("app/store", "app/editor", "the store knows no view"),
    ("app/store", "app/shell", "the store knows no view"),
    ("app/store", "desktop_qn", "the store knows no view"),
]
# Programs that show the kit in the application's own palettes.
FIXED_RULE_EXEMPT = {"desktop_qn/gallery"}


class Room:
    def __init__(self, target, folder, uses):
        self.target = target
        self.folder = folder
        self.uses = uses


def read_declarations(path):
    rooms = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            target, folder, uses = line.split("|")
            rooms[target] = Room(target, folder.strip("/"), [u for u in uses.split(",") if u])
    return rooms


def inside(path, folder):
    return folder == "" or path == folder or path.startswith(folder + "/")


def owner(path, rooms):
    """The room whose folder holds path most closely, or None."""
    best = None
    for room in rooms.values():
        if inside(path, room.folder) and (best is None or len(room.folder) > len(best.folder)):
            best = room
    return best


def reachable(rooms, start):
    seen = set()
    stack = [start]
    while stack:
        name = stack.pop()
        for use in rooms[name].uses:
            if use in rooms and use not in seen:
                seen.add(use)
                stack.append(use)
    return seen


def cycles(rooms):
    problems = []
    for name in sorted(rooms):
        if name in reachable(rooms, name):
            problems.append(f"declared uses form a cycle through {name}")
    return problems


def resolve(root, including_file, included, quoted):
    """The include's path relative to root: a quoted one next to the including file
    when it is there, else (like every <…> one) as from the source root, which is
    also how generated headers are named."""
    if quoted:
        beside = os.path.join(os.path.dirname(including_file), included)
        if os.path.exists(os.path.join(root, beside)):
            return os.path.normpath(beside).replace(os.sep, "/")
    return os.path.normpath(included).replace(os.sep, "/")


def source_files(root, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def check(root, rooms, generated=None):
    """Problems of the sources under root and, when given, of the generated headers
    and sources under generated (laid out like the source tree)."""
    problems = cycles(rooms)
    allowed = {name: reachable(rooms, name) | {name} for name in rooms}
    trees = [(root, "")] + ([(generated, "(generated) ")] if generated else [])
    for tree, label in trees:
        seen_files = set()
        for room in sorted(rooms.values(), key=lambda r: r.folder):
            for path in source_files(tree, room.folder):
                if path in seen_files:
                    continue
                seen_files.add(path)
                problems += check_file(tree, path, label, rooms, allowed)
    return problems


def check_file(tree, path, label, rooms, allowed):
    problems = []
    mine = owner(path, rooms)
    with open(os.path.join(tree, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        quoted = match.group(1) is not None
        included = match.group(1) if quoted else match.group(2)
        target = resolve(tree, path, included, quoted)
        theirs = owner(target, rooms)
        where = f"{label}{path}:{line}"
        if theirs is not None and theirs.target not in allowed[mine.target]:
            problems.append(f"{where}: {mine.target} includes {included} "
                            f"of {theirs.target}, which it does not declare")
        if mine.folder in FIXED_RULE_EXEMPT:
            continue
        for source, banned, why in FIXED_RULES:
            if inside(mine.folder, source) and inside(target, banned):
                problems.append(f"{where}: includes {included}: {why}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source root")
    parser.add_argument("--rooms", required=True, help="the declarations the build wrote")
    parser.add_argument("--generated", help="the folder of the headers the build generates")
    args = parser.parse_args()
    problems = check(args.root, read_declarations(args.rooms), args.generated)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} wrong-way include(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
