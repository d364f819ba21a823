#!/usr/bin/env python3
"""The include check itself: it passes a tree that keeps to its declarations and
names every include that does not."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_check  # noqa: E402

DECLARATIONS = """\
qn_core|core|Qt6::Core
qn_store|app/store|qn_core,Qt6::Core
qn_shell|app/shell|qn_store
qn_component|component_qn|Qt6::Widgets
qn_app_root|app|qn_core,qn_store,qn_shell,qn_component
"""


class IncludeCheckTest(unittest.TestCase):
    def tree(self, files, declarations=DECLARATIONS, generated_files=None):
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(root))
        generated = os.path.join(root, "build", "generated")
        for base, contents in ((root, files), (generated, generated_files or {})):
            for path, text in contents.items():
                full = os.path.join(base, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
        rooms_file = os.path.join(root, "rooms.txt")
        with open(rooms_file, "w", encoding="utf-8") as f:
            f.write(declarations)
        rooms = include_check.read_declarations(rooms_file)
        if generated_files is None:
            return include_check.check(root, rooms)
        return include_check.check(root, rooms, generated)

    def test_inward_includes_pass(self):
        problems = self.tree({
            "core/log.h": "#pragma once\n",
            "app/store/db.h": '#include "core/log.h"\n#include <QString>\n',
            # Reached through the store's own declaration.
            "app/shell/window.cpp": '#include "app/store/db.h"\n#include "core/log.h"\n',
            "app/start.cpp": '#include "app/shell/window.h"\n',
            "app/shell/window.h": "#pragma once\n",
        })
        self.assertEqual(problems, [])

    def test_wrong_way_includes_are_named_with_file_and_line(self):
        cases = [
            ("app/store/db.cpp", '#include "core/log.h"\n#include "app/shell/window.h"\n',
             "app/store/db.cpp:2: qn_store includes app/shell/window.h of qn_shell"),
            ("core/log.cpp", '#include "app/store/db.h"\n',
             "core/log.cpp:1: qn_core includes app/store/db.h of qn_store"),
            ("component_qn/icon.cpp", '#include "core/log.h"\n',
             "component_qn/icon.cpp:1: qn_component includes core/log.h of qn_core"),
            # A header of the root's own folder is the root's, never a room's to use.
            ("app/shell/window.cpp", '#include "app/start.h"\n',
             "app/shell/window.cpp:1: qn_shell includes app/start.h of qn_app_root"),
            # The angle form counts as much as the quoted one.
            ("app/store/db.cpp", "#include <QString>\n#include <app/shell/window.h>\n",
             "app/store/db.cpp:2: qn_store includes app/shell/window.h of qn_shell"),
            ("core/log.cpp", "#include <app/store/db.h>\n",
             "core/log.cpp:1: qn_core includes app/store/db.h of qn_store"),
            # A way round through a folder the room may use still ends in the other room.
            ("app/store/db.cpp", '#include "core/../app/shell/window.h"\n',
             "app/store/db.cpp:1: qn_store includes core/../app/shell/window.h of qn_shell"),
            # A quoted include beside the including file belongs to that file's room.
            ("app/shell/window.cpp", '#include "../start.h"\n',
             "app/shell/window.cpp:1: qn_shell includes ../start.h of qn_app_root"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                files = {
                    "core/log.h": "", "app/store/db.h": "", "app/shell/window.h": "",
                    "app/start.h": "", path: text,
                }
                problems = self.tree(files)
                self.assertTrue(any(p.startswith(expected) for p in problems), problems)
                where = expected.split(" ")[0]
                self.assertTrue(all(p.startswith(where) for p in problems), problems)

    def test_a_generated_header_belongs_to_the_room_of_its_folder(self):
        problems = self.tree({"core/log.cpp": '#include "app/store/generated_table.h"\n'})
        self.assertTrue(any("of qn_store" in p for p in problems), problems)

    def test_generated_headers_keep_to_their_rooms_declarations(self):
        # A catalogue generated for the kit that includes an application header, and one
        # generated for the store that keeps to what the store declares.
        problems = self.tree({"app/store/db.h": "", "app/shell/window.h": "", "core/log.h": ""},
                             generated_files={
                                 "component_qn/texts.h": '#include "app/store/db.h"\n',
                                 "app/store/table.h": '#include "core/log.h"\n',
                             })
        self.assertEqual(problems, [
            "(generated) component_qn/texts.h:1: qn_component includes app/store/db.h of qn_store, "
            "which it does not declare",
            "(generated) component_qn/texts.h:1: includes app/store/db.h: the kit knows no application",
        ])

    def test_fixed_lines_hold_even_when_declared(self):
        declarations = DECLARATIONS.replace("qn_component|component_qn|Qt6::Widgets",
                                            "qn_component|component_qn|qn_store")
        problems = self.tree({
            "app/store/db.h": "",
            "component_qn/icon.cpp": '#include "app/store/db.h"\n',
        }, declarations)
        self.assertEqual(problems, ["component_qn/icon.cpp:1: includes app/store/db.h: "
                                    "the kit knows no application"])

    def test_a_cycle_of_declarations_fails(self):
        declarations = DECLARATIONS.replace("qn_store|app/store|qn_core,Qt6::Core",
                                            "qn_store|app/store|qn_core,qn_shell")
        problems = self.tree({}, declarations)
        self.assertIn("declared uses form a cycle through qn_store", problems)
        self.assertIn("declared uses form a cycle through qn_shell", problems)


if __name__ == "__main__":
    unittest.main()
