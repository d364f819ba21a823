#!/usr/bin/env python3
"""A kill -9 at any moment of a backup's import or export: the journal is as it was before
the import or has all of it, and no half archive ever stands under the export's name.
Usage: backup_kill_test.py BIN_DIR
"""
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402

# Moments after the import or export starts; the last ones fall after most imports end,
# so both outcomes are met.
KILL_AFTER = (0.05, 0.2, 0.5, 1.0, 2.0)
BIG = 12000


def big_document():
    text = "Um dia comprido, escrito devagar. " * 30
    document = wp.backup_document(
        [("2025-%02d-%02dT%02d:%02d" % (1 + n % 12, 1 + n % 28, n % 24, n % 60), "Dia %d" % n,
          "%s %d" % (text, n), 1 + n % 5, ()) for n in range(BIG)])
    # Entries of their own, apart from the small archive's.
    for n, entry in enumerate(document["entries"]):
        entry["uid"] = "%032x" % (0x100000 + n)
    return document


class BackupKills(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="qn-kill-archives-")
        cls.small = wp.write_backup(os.path.join(cls.work, "small.zip"), wp.backup_document(
            [("2026-10-%02dT09:30" % (n + 1), "Antes %d" % n, "texto %d" % n, 3, ()) for n in range(3)]))
        cls.big = wp.write_backup(os.path.join(cls.work, "big.zip"), big_document())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-kill-")
        self.app = wp.DevBuild(self.root)

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def open_journal(self):
        # Read-write: a kill can leave a hot journal, which the first reader rolls back.
        return sqlite3.connect(os.path.join(self.app.data, "quillnest.sqlite"))

    def rows(self):
        db = self.open_journal()
        try:
            return set(db.execute("SELECT uid, title, content, mood FROM entry_model").fetchall())
        finally:
            db.close()

    def integrity(self):
        db = self.open_journal()
        try:
            return db.execute("PRAGMA integrity_check").fetchone()[0]
        finally:
            db.close()

    def test_an_import_killed_at_any_moment_leaves_the_journal_whole_or_as_it_was(self):
        self.app.start()
        self.app.dev("seed", zip=self.small)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        before = self.rows()
        self.assertEqual(len(before), 3)
        outcomes = set()
        for delay in KILL_AFTER:
            with self.subTest(kill_after=delay):
                self.app.start()
                seeding = self.app.dev_later("seed", zip=self.big)
                time.sleep(delay)
                self.app.stop()
                seeding.communicate(timeout=30)
                after = self.rows()
                self.assertEqual(self.integrity(), "ok")
                if after == before:
                    outcomes.add("as it was")
                else:
                    # The whole archive went in: every entry of it, and the three before.
                    self.assertEqual(len(after), 3 + BIG)
                    self.assertTrue(before <= after)
                    outcomes.add("whole")
                    break
                # The program starts on the journal it left and answers.
                self.app.start()
                self.assertEqual(self.app.dev("ready")[1]["status"], "ready")
                self.app.stop()
        self.assertIn("as it was", outcomes)

    def test_an_export_killed_at_any_moment_leaves_no_half_archive_under_its_name(self):
        self.app.start()
        self.app.dev("seed", zip=self.big)
        saves = os.path.join(self.app.data, "saves")
        for delay in KILL_AFTER:
            with self.subTest(kill_after=delay):
                if self.app.process.poll() is not None:
                    self.app.start()
                self.assertEqual(self.app.dev("menu", path="File/Export backup\u2026")[1],
                                 {"ran": True})
                time.sleep(delay)
                self.app.stop()
                names = os.listdir(saves) if os.path.isdir(saves) else []
                for name in names:
                    if not name.endswith(".zip"):
                        continue
                    # Whatever stands under an archive's name is a whole archive.
                    path = os.path.join(saves, name)
                    self.assertTrue(zipfile.is_zipfile(path), name)
                    with zipfile.ZipFile(path) as z:
                        self.assertIsNone(z.testzip(), name)
                        document = json.loads(z.read("backup.json"))
                    self.assertEqual(len(document["entries"]), BIG, name)
                    os.remove(path)
                self.app.start()
                self.assertEqual(self.app.dev("ready")[1]["status"], "ready")
                self.assertEqual(len(self.rows()), BIG)


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
