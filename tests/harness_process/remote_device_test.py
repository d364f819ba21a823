#!/usr/bin/env python3
"""Whole-process case of the developer "remote" command's device: a change simulated as
another device's is named by that device in the editor's notice.
Usage: remote_device_test.py BIN_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


class RemoteDevice(wp.WholeProcess):
    """A change and a deletion from a named device."""

    def test_the_deleted_elsewhere_notice_names_the_device(self):
        entry_id = self.new_entry_with_text("written here")
        self.wait_state(lambda s: s["openEntryId"] == entry_id)
        _, changed = self.app.dev("remote", content="rewritten on the phone", device="Ana's phone")
        self.assertTrue(changed["applied"])
        _, deleted = self.app.dev("remote", delete="true", device="Ana's tablet")
        self.assertEqual(deleted, {"deleted": True, "entryId": entry_id})
        _, editor = self.app.dev("editor")
        self.assertEqual(editor["notice"], "deletedElsewhere")
        self.assertEqual(editor["noticeDevice"], "Ana's tablet")
        _, found = self.app.dev("semantics", contains="Ana's tablet", limit="0")
        self.assertGreater(found["count"], 0)

    def test_without_a_device_the_notice_names_none(self):
        entry_id = self.new_entry_with_text("written here too")
        self.wait_state(lambda s: s["openEntryId"] == entry_id)
        self.app.dev("remote", delete="true")
        _, editor = self.app.dev("editor")
        self.assertEqual(editor["notice"], "deletedElsewhere")
        self.assertIsNone(editor["noticeDevice"])


def load_tests(loader, tests, pattern):
    # Only the cases of this file, not the ones the base class brings along.
    return unittest.TestSuite(RemoteDevice(name) for name in loader.getTestCaseNames(RemoteDevice)
                              if name in RemoteDevice.__dict__)


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
