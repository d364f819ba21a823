#!/usr/bin/env python3
"""The timeline scrolled with the real wheel: xdotool turns the wheel fast over the list of
the running developer build, across the arrival of pages, and what the display shows of the
list must be what the list draws.
Usage: real_scroll_test.py BIN_DIR
"""
import datetime
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


run = wp.run


class RealScroll(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-scroll-")
        self.app = wp.DevBuild(self.root)
        self.app.start()

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    seed = wp.WholeProcess.seed
    wait_state = wp.WholeProcess.wait_state

    def list_pictures(self, window, centre, name):
        """The list's middle as the display shows it and as the window draws it now."""
        shown = os.path.join(self.root, name + "-shown.png")
        run("import", "-window", window, shown)
        self.app.dev("capture", name=name)
        drawn = os.path.join(self.app.data, "captures", name + ".png")
        box = "240x360+%d+%d" % (centre[0] - 120, centre[1] - 180)
        for path in (shown, drawn):
            run("convert", path, "-crop", box, "+repage", path)
        return shown, drawn

    def test_a_fast_wheel_across_new_pages_leaves_no_earlier_frame_on_the_screen(self):
        start = datetime.datetime(2026, 10, 1, 21, 0)
        entries = []
        for n in range(900):
            at = start - datetime.timedelta(hours=9 * n)
            title = "" if n % 7 == 0 else "Entry %d" % n
            entries.append((at.strftime("%Y-%m-%dT%H:%M"), title,
                            "line %d of a day " % n * (1 + n % 5), 1 + n % 5 if n % 6 else None, ()))
        self.seed(entries)
        self.app.dev("key", key="digit2", mods="control")
        self.wait_state(lambda s: s["section"] == "timeline")
        window = run("xdotool", "search", "--sync", "--onlyvisible", "--pid",
                     self.app.process.pid).split()[-1]
        geometry = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell",
                                                           window).split() if "=" in line)
        _, clicked = self.app.dev("click", key="timeline-list")
        centre = clicked["at"]
        run("xdotool", "mousemove", "--sync", int(geometry["X"]) + centre[0],
            int(geometry["Y"]) + centre[1])
        time.sleep(1)
        shown, drawn = self.list_pictures(window, centre, "before")
        self.assertEqual(wp.differing_pixels(shown, drawn), 0, "the list before the wheel")
        loaded = self.app.dev("state")[1]["timeline"]
        for _ in range(8):
            run("xdotool", "click", "--repeat", 40, "--delay", 4, 5)
            time.sleep(0.05)
        time.sleep(2)
        now = self.app.dev("state")[1]["timeline"]
        self.assertGreater(now["loaded"], loaded["loaded"], "the wheel brought no new page: %s" % now)
        shown, drawn = self.list_pictures(window, centre, "after")
        self.assertEqual(wp.differing_pixels(shown, drawn), 0,
                         "the display shows bands of earlier frames of the list")


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
