#!/usr/bin/env python3
"""The runtime folder's temporary folders across starts: a start sweeps the ones that
killed processes left, never one of a process still running.
Usage: temporary_folders_test.py BIN_DIR
"""
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402

NAME = re.compile(r"^quillnest-[A-Za-z0-9]{6}$")


class TemporaryFolders(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-temporary-")
        self.runtime = os.path.join(self.root, "run")
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def computer(self, name):
        """A program with its own data folder, in the one runtime folder of the user."""
        app = wp.DevBuild(os.path.join(self.root, name))
        app.env["XDG_RUNTIME_DIR"] = self.runtime
        self.apps.append(app)
        return app

    def folders(self):
        return {n for n in os.listdir(self.runtime) if NAME.match(n)}

    def age(self, folder, seconds=3600):
        path = os.path.join(self.runtime, folder)
        then = time.time() - seconds
        os.utime(path, (then, then))

    def test_a_start_sweeps_the_folders_of_killed_processes_and_keeps_the_running_ones(self):
        os.makedirs(self.runtime, mode=0o700)
        killed = self.computer("killed")
        killed.start()
        (left,) = self.folders()
        # Something half done in it, as a kill in the middle of a photo import leaves.
        os.makedirs(os.path.join(self.runtime, left, "quillnest_import", "batch"))
        with open(os.path.join(self.runtime, left, "quillnest_import", "batch", "p.jpg"), "wb") as f:
            f.write(b"half")
        killed.process.send_signal(signal.SIGKILL)
        killed.process.wait()
        self.assertIn(left, self.folders(), "a kill leaves the folder")

        running = self.computer("running")
        running.start()
        (kept,) = self.folders() - {left}
        # Both folders old: only the lock of the process behind each tells them apart.
        self.age(left)
        self.age(kept)

        starting = self.computer("starting")
        starting.start()
        deadline = time.monotonic() + 15
        while left in self.folders():
            self.assertLess(time.monotonic(), deadline, "the killed process's folder stayed: %s" % self.folders())
            time.sleep(0.2)
        now = self.folders()
        self.assertIn(kept, now, "a running process keeps its folder")
        self.assertEqual(len(now), 2, now)
        # The running one still works in it: its journal takes a new entry.
        self.assertEqual(running.dev("state")[0], 0)

    def test_a_clean_quit_removes_the_folder(self):
        os.makedirs(self.runtime, mode=0o700)
        app = self.computer("quits")
        app.start()
        self.assertEqual(len(self.folders()), 1)
        app.dev("quit")
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.folders(), set())


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
