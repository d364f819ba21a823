#!/usr/bin/env python3
"""A data folder that this process cannot lock: the window shows why and opens no
journal, and Quit ends the program from there.
Usage: data_folder_lock_test.py BIN_DIR
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


class WrappedBuild(wp.DevBuild):
    """A developer build started through a command in front of it (a mount namespace)."""

    def __init__(self, root, wrapper=()):
        super().__init__(root)
        self.wrapper = list(wrapper)

    def start(self, ready=True):
        self.log = open(os.path.join(self.root, "app.log"), "ab")
        self.process = subprocess.Popen(self.wrapper + [os.path.join(wp.BIN, "quillnest")], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while self.dev("state", check=False)[0] != 0:
            if self.process.poll() is not None:
                raise AssertionError("the program ended at start: %s" % self.applog())
            if time.monotonic() > deadline:
                raise AssertionError("the developer channel never answered: %s" % self.applog())
            time.sleep(0.2)


class DataFolderLock(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-lock-")
        self.app = None
        self.held = None

    def tearDown(self):
        if self.app:
            self.app.stop()
        if self.held:
            self.held.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def assert_failure_view_then_quit(self, message):
        _, prepared = self.app.dev("ready")
        self.assertEqual(prepared, {"status": "failed", "window": False}, self.app.applog())
        _, shown = self.app.dev("semantics", contains=message)
        self.assertGreaterEqual(shown["count"], 1, self.app.dev("semantics")[1])
        _, named = self.app.dev("semantics", contains="quillnest.lock")
        self.assertGreaterEqual(named["count"], 1, "the view names the lock file")
        self.assertFalse(os.path.exists(os.path.join(self.app.data, "quillnest.sqlite")), "no journal")
        # The program may end before it answers the click.
        self.app.dev("click", check=False, key="error-quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.app.data, "quillnest.sqlite")))

    def test_a_lock_held_by_another_process_shows_why_and_quits_from_there(self):
        self.app = WrappedBuild(self.root)
        os.makedirs(self.app.data, mode=0o700)
        self.held = open(os.path.join(self.app.data, "quillnest.lock"), "w")
        fcntl.flock(self.held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.app.start()
        self.assert_failure_view_then_quit("already has this journal open")
        self.assertIn("in use by another process", self.app.applog())

    def test_a_read_only_data_folder_shows_why_and_quits_from_there(self):
        self.app = WrappedBuild(self.root)
        os.makedirs(self.app.data, mode=0o700)
        if os.geteuid() == 0:
            # Root writes wherever the mode forbids it: the folder is mounted read-only, in
            # a mount namespace of the program's own.
            self.app.wrapper = ["unshare", "--mount", "sh", "-c", 'mount --bind -o ro "$0" "$0" && exec "$@"',
                                self.app.data]
            message = "on a drive that can't be written to"
            probe = subprocess.run(self.app.wrapper + ["touch", os.path.join(self.app.data, "probe")],
                                   capture_output=True)
            if probe.returncode == 0 or b"Read-only" not in probe.stderr:
                self.skipTest("no read-only mount here: %s" % probe.stderr)
        else:
            os.chmod(self.app.data, 0o500)
            message = "isn't allowed to write in its data folder"
        self.app.start()
        self.assert_failure_view_then_quit(message)


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
