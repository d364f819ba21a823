#!/usr/bin/env python3
"""The hover under a still pointer after the real wheel: xdotool turns the wheel over the
timeline, over the sidebar's tags and over the tag filter's menu of the running developer
build, in the light and the dark theme, and what the display shows must be what it shows
once the pointer has moved a pixel and back: the row under the pointer hovered, no other.
Nothing of it reaches the journal.
Usage: real_hover_test.py BIN_DIR
With QN_HOVER_PICTURES set to a folder, the pictures compared are kept there.
"""
import datetime
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


run = wp.run


class RealHover(unittest.TestCase):
    def tearDown(self):
        if getattr(self, "app", None):
            self.app.stop()
        if getattr(self, "root", None):
            shutil.rmtree(self.root, ignore_errors=True)

    seed = wp.WholeProcess.seed
    wait_state = wp.WholeProcess.wait_state

    def start(self, theme):
        self.root = tempfile.mkdtemp(prefix="qn-hover-")
        self.app = wp.DevBuild(self.root)
        folder = os.path.join(self.root, "config", "Quillnest")
        os.makedirs(folder)
        with open(os.path.join(folder, "Quillnest.conf"), "w", encoding="utf-8") as f:
            f.write("[General]\ntheme_mode=%s\n" % theme)
        self.app.start()
        self.theme = theme

    def picture(self, window, centre, name):
        """The part of the display round a place of the window, as the display shows it."""
        path = os.path.join(self.root, "%s-%s.png" % (self.theme, name))
        run("import", "-window", window, path)
        run("convert", path, "-crop", "200x320+%d+%d" % (centre[0] - 100, centre[1] - 160),
            "+repage", path)
        kept = os.environ.get("QN_HOVER_PICTURES")
        if kept:
            os.makedirs(kept, exist_ok=True)
            shutil.copy(path, kept)
        return path

    def journal_now(self):
        """Everything the journal holds, and its files' sizes and times of change."""
        path = os.path.join(self.app.data, "quillnest.sqlite")
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            rows = list(db.iterdump())
        finally:
            db.close()
        files = {}
        for suffix in ("", "-wal"):
            if os.path.exists(path + suffix):
                st = os.stat(path + suffix)
                files[suffix] = (st.st_size, st.st_mtime_ns)
        return rows, files

    def point(self, geometry, at):
        run("xdotool", "mousemove", "--sync", int(geometry["X"]) + at[0],
            int(geometry["Y"]) + at[1])

    def wheel_with_the_pointer_still(self, window, geometry, at, name, notches):
        """Turns the wheel under the pointer at a place of the window; returns the pictures
        before the wheel, after it, and after a move of the pointer a pixel away and back."""
        # Onto the place from further up, as a hand brings it there.
        self.point(geometry, (at[0], at[1] - 90))
        time.sleep(0.3)
        self.point(geometry, at)
        time.sleep(1)
        before = self.picture(window, at, name + "-before")
        run("xdotool", "click", "--repeat", notches, "--delay", 60, 5)
        # The thumb shown by the scroll fades out and the hover's tint ends.
        time.sleep(3)
        still = self.picture(window, at, name + "-still")
        self.point(geometry, (at[0] + 1, at[1]))
        time.sleep(0.3)
        self.point(geometry, at)
        time.sleep(1)
        moved = self.picture(window, at, name + "-moved")
        return before, still, moved

    def check_the_hover_follows(self, window, geometry, at, name):
        with self.subTest(list=name, theme=self.theme):
            before, still, moved = self.wheel_with_the_pointer_still(window, geometry, at,
                                                                     name.replace(" ", "-"), 3)
            self.assertGreater(wp.differing_pixels(before, still), 0,
                               "the wheel moved nothing in the %s" % name)
            self.assertEqual(wp.differing_pixels(still, moved), 0,
                             "the %s's hover was not on the row under the pointer until the "
                             "pointer moved" % name)

    def case(self, theme):
        self.start(theme)
        start = datetime.datetime(2026, 10, 1, 21, 0)
        tags = [("%032x" % (0x1000 + n), "tag %03d" % n) for n in range(120)]
        entries = []
        for n in range(300):
            at = start - datetime.timedelta(hours=7 * n)
            entries.append((at.strftime("%Y-%m-%dT%H:%M"), "Entry %d" % n,
                            "words of entry %d" % n, 1 + n % 5, (tags[n % 120][0],)))
        self.seed(entries, tags)
        window = run("xdotool", "search", "--sync", "--onlyvisible", "--pid",
                     self.app.process.pid).split()[-1]
        geometry = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell",
                                                           window).split() if "=" in line)
        _, clicked = self.app.dev("click", key="sidebar-timeline")
        self.wait_state(lambda s: s["section"] == "timeline")
        sidebar_x = clicked["at"][0]
        _, clicked = self.app.dev("click", key="timeline-list")
        list_centre = clicked["at"]
        time.sleep(1)
        journal = self.journal_now()

        cases = (("timeline", list_centre),
                 # Down the tags, well below the Journal section's rows.
                 ("sidebar", (sidebar_x, int(geometry["HEIGHT"]) * 2 // 3)))
        for name, at in cases:
            self.check_the_hover_follows(window, geometry, at, name)
        # The tag filter's menu, a list of its own over the window.
        _, clicked = self.app.dev("click", key="timeline-filter-tag")
        time.sleep(0.5)
        self.check_the_hover_follows(window, geometry, (clicked["at"][0], clicked["at"][1] + 250),
                                     "tag menu")
        self.app.dev("key", key="escape")
        self.assertEqual(self.app.dev("errors")[1]["count"], 0, self.app.dev("errors")[1])
        # Hovering and scrolling write nothing.
        self.assertEqual(self.journal_now(), journal)

    def test_light(self):
        self.case("light")

    def test_dark(self):
        self.case("dark")


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
