#!/usr/bin/env python3
"""Drops made with the real pointer: xdotool drags files out of a stand-in file manager
(qn-drag-source) over the running developer build, through the display's own drag and
drop, and the journal file tells what arrived.
Usage: real_drop_test.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


def xdotool(*words):
    return subprocess.run(["xdotool"] + [str(w) for w in words], check=True, capture_output=True,
                          text=True, timeout=30).stdout


class RealDrops(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-drops-")
        self.app = wp.DevBuild(self.root)
        self.app.start()
        self.source = None

    def tearDown(self):
        if self.source and self.source.poll() is None:
            self.source.kill()
            self.source.wait()
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    new_entry_with_text = wp.WholeProcess.new_entry_with_text

    def screen_point_of(self, key):
        """Where on the screen the keyed view's centre is (a click there gives it the focus)."""
        _, clicked = self.app.dev("click", key=key)
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", self.app.process.pid).split()
        self.assertTrue(window, "the program shows no window")
        geometry = xdotool("getwindowgeometry", "--shell", window[-1])
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return int(values["X"]) + clicked["at"][0], int(values["Y"]) + clicked["at"][1]

    def drag_files(self, paths, to):
        """Presses on the drag source, moves the pointer to the point in steps and lets go."""
        self.source = subprocess.Popen([os.path.join(wp.BIN, "qn-drag-source"), "1420", "860"] + paths,
                                       env=self.app.env, stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.source.stdout.readline().strip(), "shown")
        xdotool("search", "--sync", "--onlyvisible", "--name", "^qn-drag-source$")
        start = (1480, 920)
        xdotool("mousemove", "--sync", *start)
        time.sleep(0.3)
        xdotool("mousedown", 1)
        time.sleep(0.3)
        steps = 12
        for k in range(1, steps + 1):
            xdotool("mousemove", start[0] + (to[0] - start[0]) * k // steps,
                    start[1] + (to[1] - start[1]) * k // steps)
            time.sleep(0.05)
        # The target answers the position before the release, as a person hovers briefly.
        xdotool("mousemove", to[0] + 1, to[1])
        time.sleep(0.5)
        xdotool("mouseup", 1)
        return self.source.stdout.readline().strip()

    def wait_photo_rows(self, entry_id, count, seconds=15):
        deadline = time.monotonic() + seconds
        while True:
            rows = self.app.journal("SELECT file_name FROM photo_model WHERE entry_id = %d" % entry_id)
            if len(rows) == count:
                return rows
            self.assertLess(time.monotonic(), deadline, "photos: %s %s" % (rows, self.app.applog()))
            time.sleep(0.2)

    def test_files_dragged_onto_the_entrys_text_and_title_become_photos_and_leave_both(self):
        entry_id = self.new_entry_with_text("a day at the sea")
        for count, key in enumerate(("editor-content", "editor-title"), start=1):
            image = os.path.join(self.root, "p%d.png" % count)
            wp.write_png(image)
            target = self.screen_point_of(key)
            self.assertEqual(self.drag_files([image], target), "dropped", key)
            rows = self.wait_photo_rows(entry_id, count)
            for (name,) in rows:
                self.assertTrue(os.path.isfile(os.path.join(self.app.data, "photos", name)))
            self.source.kill()
            self.source.wait()
        # Past the autosave: the text and the title stay as typed, with no address in them.
        time.sleep(1.5)
        self.assertEqual(self.app.dev("editor")[1]["save"], "saved")
        self.assertEqual(self.app.journal("SELECT title, content FROM entry_model WHERE id = %d" % entry_id),
                         [("", "a day at the sea")])


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
