#!/usr/bin/env python3
"""Fails when a C++ source of the tree differs from what clang-format makes of it."""

import os
import shutil
import subprocess
import sys

FOLDERS = ["core", "engine", "app", "component_qn", "desktop_qn", "host", "tools", "tests", "bench"]
SUFFIXES = (".h", ".cpp")


def sources(root):
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if not d.startswith("build")]
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(base, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    tool = shutil.which("clang-format-19")
    if not tool:
        print("check_format: no clang-format on PATH")
        return 1
    files = list(sources(root))
    unformatted = []
    for i in range(0, len(files), 200):
        chunk = files[i:i + 200]
        result = subprocess.run([tool, "--dry-run", "-Werror", "--style=file"] + chunk,
                                capture_output=True, text=True, cwd=root)
        if result.returncode != 0:
            for line in result.stderr.splitlines():
                if ": error:" in line:
                    path = line.split(":", 1)[0]
                    if path not in unformatted:
                        unformatted.append(path)
    for path in unformatted:
        print("not formatted:", os.path.relpath(path, root))
    print(f"check_format: {len(files)} files, {len(unformatted)} not formatted")
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main())
