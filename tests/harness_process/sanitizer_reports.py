#!/usr/bin/env python3
"""The reports AddressSanitizer and UndefinedBehaviorSanitizer wrote during the
whole-process tests of a sanitizer build, one folder per test.

Usage: sanitizer_reports.py [--clear] REPORTS_DIR [TEST...]
With --clear it empties the folder before the tests run and makes each test's folder
in it; without, it prints every report under the name of the test that produced it and
exits 1 when there is any.
"""
import os
import shutil
import sys


def main(argv):
    clear = "--clear" in argv
    args = [a for a in argv if a != "--clear"]
    if not args or (len(args) > 1 and not clear):
        print(__doc__, file=sys.stderr)
        return 2
    folder = args[0]
    if clear:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        # Made here, not by the run-time library: two processes of a test starting at
        # once both found the folder missing, and the one whose own make then failed
        # ended with "Can't create directory".
        for test in args[1:]:
            os.makedirs(os.path.join(folder, test))
        return 0
    reports = []
    for test in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        for name in sorted(os.listdir(os.path.join(folder, test))):
            reports.append((test, os.path.join(folder, test, name)))
    for test, path in reports:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        print("==== sanitizer report of %s (%s) ====" % (test, os.path.basename(path)))
        print(text.rstrip())
        print()
    if reports:
        print("%d sanitizer report(s) in %s: a whole-process test hit a memory fault or "
              "undefined behaviour" % (len(reports), folder), file=sys.stderr)
        return 1
    print("no sanitizer reports")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
