#!/usr/bin/env python3
"""Whole-process case of the settings dialog's account page: opened from the Account
menu, it is drawn at once, not when the sync status next changes.
Usage: account_page_test.py BIN_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


class AccountPage(wp.WholeProcess):
    """The account page of the settings dialog."""

    def test_the_account_menu_opens_the_account_page_drawn(self):
        _, ran = self.app.dev("menu", path="Account/Account…")
        self.assertTrue(ran["ran"])
        # A few frames, no polling: nothing else happens meanwhile that would draw it.
        self.app.dev("account", frames="4")
        _, found = self.app.dev("semantics", contains="With a Harbolin account", limit="1")
        self.assertEqual(found["count"], 1)
        self.assertEqual(self.app.dev("settings")[1]["selected"], "account")
        # Its sign-in button is there to press.
        rc, _ = self.app.dev("click", check=False, key="settings-account-sign-in")
        self.assertEqual(rc, 0)


    def test_the_account_information_dialog_says_what_the_account_does_and_ok_closes_it(self):
        self.app.dev("account", **{"do": "info"})
        _, body = self.app.dev("semantics", contains="on every device where you use Quillnest", limit="1")
        self.assertEqual(body["count"], 1)
        self.app.dev("click", text="OK")
        self.app.dev("account", frames="8")
        _, gone = self.app.dev("semantics", contains="on every device where you use Quillnest", limit="1")
        self.assertEqual(gone["count"], 0)


def load_tests(loader, tests, pattern):
    # Only the cases of this file, not the ones the base class brings along.
    return unittest.TestSuite(AccountPage(name) for name in loader.getTestCaseNames(AccountPage)
                              if name in AccountPage.__dict__)


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
