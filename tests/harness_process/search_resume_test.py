#!/usr/bin/env python3
"""Whole-process case of the search index's build across a quit.

A journal large enough that its search index takes many idle slices to build is
seeded; the quit comes in the middle of the build, and the next start goes on from
where the quit left it instead of building from nothing. A run that goes on with it
and is killed leaves a copy the start after builds again from nothing. The finished
index answers the timeline's search, and the journal file is as seeded throughout.
Usage: search_resume_test.py BIN_DIR
"""
import datetime
import glob
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402

WORDS = ("harbour", "mercado", "chuva", "散歩")
ENTRIES = 40000


class SearchResume(unittest.TestCase):
    wait_state = wp.WholeProcess.wait_state
    wait_focus = wp.WholeProcess.wait_focus
    seed = wp.WholeProcess.seed

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-resume-")
        self.app = wp.DevBuild(self.root)
        # The index copy lies in the cache folder, read here between the runs.
        self.app.env["XDG_CACHE_HOME"] = os.path.join(self.root, "cache")
        self.app.start()

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def index(self, **args):
        return self.app.dev("searchIndex", **args)[1]

    def wait_index(self, done, seconds):
        deadline = time.monotonic() + seconds
        while True:
            reply = self.index()
            if done(reply):
                return reply
            self.assertLess(time.monotonic(), deadline, "the search index stayed at %s" % reply)
            time.sleep(0.05)

    def copy_meta(self):
        """The search index copy's stamp, read while the program is not running."""
        files = glob.glob(os.path.join(self.root, "cache", "**", "search-*.sqlite"), recursive=True)
        self.assertEqual(len(files), 1, files)
        db = sqlite3.connect("file:%s?mode=ro" % files[0], uri=True)
        try:
            return dict(db.execute("SELECT key, value FROM meta").fetchall())
        finally:
            db.close()

    def quit_in_the_build(self, before):
        """Holds the build once a slice of it is in, then quits; the id it had come to.
        Before that, the index may only be in one of the states given."""
        deadline = time.monotonic() + 120
        while True:
            held = self.index(hold="true")
            if held["state"] == "building" and (held["builtThrough"] or 0) > 0:
                break
            self.assertIn(held["state"], before, "the build ended before the quit")
            self.assertLess(time.monotonic(), deadline, "no slice of the build came: %s" % held)
            self.index(hold="false")
            time.sleep(0.02)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        return held["builtThrough"]

    def test_a_build_the_quit_stopped_goes_on_at_the_next_start(self):
        first = datetime.date(2020, 1, 1)
        # Texts of many words, for a build of many slices between the commands.
        self.seed([((first + datetime.timedelta(days=n // 8)).isoformat() + "T%02d:00" % (n % 8 + 8),
                    "", "%s dia %d %s" % (WORDS[n % len(WORDS)], n,
                                         " ".join("w%d" % ((n * 7919 + k * 104729) % 20000) for k in range(80))),
                    None, ()) for n in range(ENTRIES)])
        top = self.app.journal("SELECT max(id) FROM entry_model")[0][0]
        # A seed that large writes past the index's triggers: it is built again, and the
        # quit comes once some of its slices are in. Until the worker is idle again after
        # the seed, the last build's copy stands.
        through = self.quit_in_the_build(("building", "catchingUp"))
        self.assertLess(through, top)
        meta = self.copy_meta()
        self.assertEqual((meta["state"], int(meta["builtThrough"])), ("unfinished", through))

        # A run that goes on with it and is killed leaves a copy no start trusts: the
        # copy is marked open before its first slice of the run is written.
        self.app.start()
        resumed = self.wait_index(lambda r: r["builtThrough"] > through, 120)
        self.assertEqual(resumed["builds"], 0)
        self.index(hold="true")
        self.app.stop()
        self.assertEqual(self.copy_meta()["state"], "open")
        self.app.start()
        self.assertEqual(self.index()["builds"], 1)
        through = self.quit_in_the_build(("building",))
        self.assertEqual(self.copy_meta()["state"], "unfinished")

        self.app.start()
        resumed = self.index()
        # Gone on with, not built from nothing (it may already have ended).
        self.assertEqual(resumed["builds"], 0)
        self.assertGreaterEqual(resumed["builtThrough"], through)
        ready = self.wait_index(lambda r: r["state"] == "ready", 240)
        self.assertEqual(ready["builds"], 0)
        # The timeline's search is answered by the index, with the scan's results.
        self.app.dev("key", key="digit2", mods="control")
        self.wait_state(lambda s: s["section"] == "timeline" and s["timeline"]["loaded"] > 0)
        self.app.dev("key", key="keyF", mods="control")
        self.wait_focus(lambda f: f["textFieldFocused"] and f["semantics"] == "Search entries")
        for word in ("harbour", "散歩"):
            self.app.dev("type", text=word)
            expected = self.app.journal("SELECT count(*) FROM entry_model WHERE content LIKE '%%%s%%'"
                                        % word)[0][0]
            self.assertEqual(expected, ENTRIES // len(WORDS))
            self.wait_state(lambda s: s["timeline"]["queryLength"] == len(word)
                            and s["timeline"]["status"] == "ready" and s["timeline"]["total"] == expected,
                            30)
        self.assertGreaterEqual(self.index()["answers"] - ready["answers"], 2)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        meta = self.copy_meta()
        self.assertEqual((meta["state"], int(meta["entries"])), ("closed", ENTRIES))
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(ENTRIES,)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
