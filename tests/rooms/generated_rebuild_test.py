#!/usr/bin/env python3
"""One build is enough after a generated header changes: the objects that include it
through a room's include tree are compiled again in that same build. The compiler
names such a header by its path in the tree, so Ninja must know that path as built
from the generator's output; else it looks at the path before the generator runs and
the objects follow only a build later (and a program can link halves that disagree)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = None
CMAKE = "cmake"
CXX = "c++"
NINJA = "ninja"

# A room that generates a header and a room that includes it through its tree.
PROJECT = {
    "CMakeLists.txt": f"""\
cmake_minimum_required(VERSION 3.25)
project(generated_rebuild CXX)
include({ROOT}/cmake/QnRoom.cmake)
add_subdirectory(words)
add_subdirectory(reader)
qn_write_room_declarations(${{PROJECT_BINARY_DIR}}/qn_rooms.txt)
""",
    "words/CMakeLists.txt": """\
set(header ${PROJECT_BINARY_DIR}/generated/words/words.h)
add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/words.txt ${header}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/words.txt VERBATIM)
qn_room(qn_words SOURCES words.cpp ${header})
qn_room_generated(${header})
""",
    "words/words.txt": "inline constexpr int kWords = 1;\n",
    "words/words.cpp": '#include "words/words.h"\nint words() { return kWords; }\n',
    "reader/CMakeLists.txt": "qn_room(qn_reader SOURCES reader.cpp LIBS qn_words)\n",
    "reader/reader.cpp": '#include "words/words.h"\nint reader() { return kWords; }\n',
}


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


class GeneratedRebuildTest(unittest.TestCase):
    def test_one_build_compiles_what_includes_a_changed_generated_header(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: shutil.rmtree(folder))
        source = os.path.join(folder, "source")
        build = os.path.join(folder, "build")
        for path, text in PROJECT.items():
            os.makedirs(os.path.dirname(os.path.join(source, path)), exist_ok=True)
            with open(os.path.join(source, path), "w", encoding="utf-8") as f:
                f.write(text)
        env = dict(os.environ)
        for launcher in ("CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_COMPILER_LAUNCHER"):
            env.pop(launcher, None)
        configure = subprocess.run([CMAKE, "-S", source, "-B", build, "-G", "Ninja",
                                    f"-DCMAKE_CXX_COMPILER={CXX}", f"-DCMAKE_MAKE_PROGRAM={NINJA}"],
                                   capture_output=True, text=True, env=env)
        self.assertEqual(configure.returncode, 0, configure.stderr)
        run([CMAKE, "--build", build], build)
        self.assertIn("no work to do", run([CMAKE, "--build", build], build))

        with open(os.path.join(source, "words/words.txt"), "w", encoding="utf-8") as f:
            f.write("inline constexpr int kWords = 2;\n")
        once = run([CMAKE, "--build", build], build)
        for obj in ("words.cpp.o", "reader.cpp.o"):
            with self.subTest(object=obj):
                self.assertIn(obj, once)
        self.assertIn("no work to do", run([CMAKE, "--build", build], build))

    def test_every_generated_header_a_room_sees_is_built_at_the_path_it_sees(self):
        if BUILD is None:
            self.skipTest("no build folder given")
        trees = os.path.join(BUILD, "room_includes")
        seen = []
        for room in sorted(os.listdir(trees)):
            generated = os.path.join(trees, room, "generated")
            for folder, _, files in os.walk(generated, followlinks=True):
                seen += [os.path.join(folder, f) for f in files if f.endswith(".h")]
        self.assertTrue(any(p.endswith("/qn_home/generated/app/l10n/app_localizations.h")
                            for p in seen), "the home room sees no app catalogue")
        for path in seen:
            with self.subTest(path=os.path.relpath(path, BUILD)):
                query = run([NINJA, "-C", BUILD, "-t", "query", os.path.relpath(path, BUILD)],
                            BUILD)
                self.assertIn("input:", query, query)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", help="the project's build folder")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cxx", default="c++")
    parser.add_argument("--ninja", default="ninja")
    known, rest = parser.parse_known_args()
    BUILD, CMAKE, CXX, NINJA = known.build, known.cmake, known.cxx, known.ninja
    unittest.main(argv=[sys.argv[0]] + rest)
