#!/usr/bin/env python3
"""The compiler's own fence: a source of a room, compiled with that room's real
flags, finds the headers of the rooms it reaches and no others, in either include
form and for generated headers too. (A way round through ".." leaves the fence's
links; the include check names those.)"""

import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

# (a source of the room whose flags are borrowed, the planted include, whether it resolves)
CASES = [
    # Wrong-way includes the compiler refuses.
    ("desktop_qn/dt_button.cpp", "<app/store/journal_queries.h>", False),
    ("desktop_qn/dt_button.cpp", '"app/store/journal_queries.h"', False),
    ("desktop_qn/dt_button.cpp", '"app/l10n/app_localizations.h"', False),
    ("component_qn/qn_switch.cpp", '"desktop_qn/dt_button.h"', False),
    ("core/log.cpp", '"engine/method_channel.h"', False),
    ("l10n_runtime/plural.cpp", '"app/l10n/app_languages.h"', False),
    ("app/store/journal_queries.cpp", "<app/home/timeline_controller.h>", False),
    ("app/store/journal_queries.cpp", '"app/editor/editor_state.h"', False),
    ("app/store/journal_queries.cpp", '"app/l10n/app_localizations.h"', False),
    ("app/store/journal_queries.cpp", '"app/app_globals.h"', False),
    ("app/editor/editor_page.cpp", '"app/home/home_window.h"', False),
    ("app/sync/sync_service.cpp", "<app/shell/window_controller.h>", False),
    ("host/linux/photos_channel.cpp", '"app/photos/photo_importer.h"', False),
    # The same rooms reach what they declare, so the refusals above are the fence's.
    ("desktop_qn/dt_button.cpp", "<component_qn/design_tokens.h>", True),
    ("desktop_qn/dt_button.cpp", '"desktop_qn/l10n/desktop_qn_localizations.h"', True),
    ("component_qn/qn_switch.cpp", '"component_qn/l10n/component_qn_localizations.h"', True),
    ("core/log.cpp", '"core/error.h"', True),
    ("l10n_runtime/plural.cpp", '"core/error.h"', True),
    ("app/store/journal_queries.cpp", '"l10n_runtime/plural.h"', True),
    ("app/editor/editor_page.cpp", '"app/store/journal_queries.h"', True),
    ("app/editor/editor_page.cpp", "<app/l10n/app_localizations.h>", True),
    ("app/sync/sync_service.cpp", '"app/account/account_session.h"', True),
    ("host/linux/photos_channel.cpp", '"imaging/photo_converter.h"', True),
]

BUILD = None


def room_command(source):
    """The compile command of source, its output and input taken out."""
    with open(os.path.join(BUILD, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        if entry["file"].endswith("/" + source):
            args = shlex.split(entry["command"])
            kept = []
            skip = False
            for arg in args:
                if skip:
                    skip = False
                elif arg in ("-o", "-c", "-MT", "-MF"):
                    skip = True
                elif arg != "-MD":
                    kept.append(arg)
            return kept, entry["directory"]
    raise AssertionError(f"{source} is not in the build's compile commands")


class CompileFenceTest(unittest.TestCase):
    def test_each_room_reaches_only_what_it_declares(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(folder))
        for index, (source, include, resolves) in enumerate(CASES):
            with self.subTest(source=source, include=include):
                planted = os.path.join(folder, f"planted_{index}.cpp")
                with open(planted, "w", encoding="utf-8") as f:
                    f.write(f"#include {include}\n")
                args, directory = room_command(source)
                run = subprocess.run(args + ["-E", "-o", os.devnull, planted], cwd=directory,
                                     capture_output=True, text=True)
                if resolves:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertNotEqual(run.returncode, 0, f"{source} compiled {include}")
                    self.assertIn("file not found", run.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder (its compile_commands.json)")
    known, rest = parser.parse_known_args()
    BUILD = known.build
    unittest.main(argv=[sys.argv[0]] + rest)
