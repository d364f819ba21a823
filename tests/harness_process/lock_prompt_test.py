#!/usr/bin/env python3
"""Whole-process cases of the app lock's password prompt, the lock's save and a quit
whose saving fails, driven through qn-dev.

The prompt runs a real PAM conversation: the test build checks passwords against a
folder of service files of the test's own (QUILLNEST_TEST_PAM_DIR), with pam_wrapper's
matrix module and a password file that only this test knows.
Usage: lock_prompt_test.py BIN_DIR
"""
import glob
import json
import os
import pwd
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test  # noqa: E402
from whole_process_test import DevBuild  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MATRIX = next(iter(glob.glob("/usr/lib/*/pam_wrapper/pam_matrix.so")
                   + glob.glob("/usr/lib/pam_wrapper/pam_matrix.so")), None)
RIGHT = "Kastanie im Regen 7"


def app_text(language, key):
    """A text of the App catalogue, as the program shows it."""
    for path in glob.glob(os.path.join(SOURCE, "app", "l10n", "messages", "app", "*", language + ".json")):
        with open(path, encoding="utf-8") as f:
            messages = json.load(f)
        if key in messages:
            value = messages[key]
            return value["text"] if isinstance(value, dict) else value
    raise KeyError(key)


def kit_text(language, key):
    for path in glob.glob(os.path.join(SOURCE, "desktop_qn", "l10n", "messages", "*", language + ".json")):
        with open(path, encoding="utf-8") as f:
            messages = json.load(f)
        if key in messages:
            value = messages[key]
            return value["text"] if isinstance(value, dict) else value
    raise KeyError(key)


class LockCase(unittest.TestCase):
    """One program with its settings written before it starts."""

    settings = {}

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-lock-")
        self.app = DevBuild(self.root)
        pam = os.path.join(self.root, "pam")
        os.makedirs(pam)
        user = pwd.getpwuid(os.getuid()).pw_name
        with open(os.path.join(pam, "passdb"), "w") as f:
            f.write("%s:%s:quillnest\n" % (user, RIGHT))
        if MATRIX:
            matrix = "%s passdb=%s" % (MATRIX, os.path.join(pam, "passdb"))
            with open(os.path.join(pam, "quillnest"), "w") as f:
                f.write("auth required %s\naccount required %s\n" % (matrix, matrix))
        self.app.env["QUILLNEST_TEST_PAM_DIR"] = pam
        self.write_settings(self.settings)

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def write_settings(self, values):
        folder = os.path.join(self.root, "config", "Quillnest")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Quillnest.conf"), "w", encoding="utf-8") as f:
            f.write("[General]\n" + "".join("%s=%s\n" % kv for kv in values.items()))

    def lock_state(self, until, seconds=20):
        deadline = time.monotonic() + seconds
        while True:
            _, state = self.app.dev("lockState")
            if until(state):
                return state
            self.assertLess(time.monotonic(), deadline, "the lock never got there: %s" % state)
            time.sleep(0.1)

    def prompt(self):
        return self.lock_state(lambda s: s["prompt"] is not None and s["prompt"]["focused"])["prompt"]

    def answer(self, password):
        """Types into the prompt and presses Enter; the lock's state once the check ended."""
        _, typed = self.app.dev("type", text=password)
        self.assertEqual(typed["typed"], len(password))
        self.app.dev("key", key="enter")
        return self.lock_state(lambda s: s["prompt"] is None or not s["prompt"]["busy"])


@unittest.skipUnless(MATRIX, "pam_wrapper's pam_matrix module is not installed")
class PromptAtStartInGerman(LockCase):
    settings = {"app_language": "deutsch", "app_lock_enabled": "true"}

    def test_every_start_shows_the_whole_prompt_in_german(self):
        for start in range(3):
            self.app.start()
            prompt = self.prompt()
            self.assertEqual(prompt, {
                "title": app_text("de", "toOpenYourJournal"),
                "message": app_text("de", "enterThePasswordYou"),
                "hint": "Passwort", "name": "Passwort",
                "buttons": [kit_text("de", "cancelLabel"), "Bestätigen"],
                "error": None, "typed": 0, "focused": True, "busy": False, "waiting": False,
            }, "start %d" % start)
            self.assertEqual(kit_text("de", "cancelLabel"), "Abbrechen")
            state = self.app.dev("lockState")[1]
            self.assertTrue(state["locked"])
            self.assertIsNone(state["devAuth"], "the real PAM check")
            self.app.stop()


@unittest.skipUnless(MATRIX, "pam_wrapper's pam_matrix module is not installed")
class WrongPassword(LockCase):
    settings = {"app_lock_enabled": "true"}

    def test_a_wrong_password_keeps_the_prompt_with_its_error_and_the_right_one_unlocks(self):
        self.app.start()
        self.prompt()
        state = self.answer("Kastanie im Regen 8")
        prompt = state["prompt"]
        self.assertIsNotNone(prompt, "the prompt stays open")
        self.assertEqual(prompt["error"], "That password is wrong. Try again.")
        self.assertEqual((prompt["typed"], prompt["focused"]), (0, True))
        self.assertTrue(state["locked"])
        self.assertTrue(state["lockScreenShown"])
        # The right one, in the same prompt.
        state = self.answer(RIGHT)
        self.assertIsNone(state["prompt"])
        state = self.lock_state(lambda s: not s["locked"])
        self.assertFalse(state["lockScreenShown"])
        self.assertTrue(state["enabled"])
        log = self.app.applog()
        self.assertNotIn(RIGHT, log)
        self.assertNotIn("Kastanie im Regen 8", log)

    def test_locking_writes_the_text_at_once(self):
        self.app.start()
        self.prompt()
        self.answer(RIGHT)
        self.lock_state(lambda s: not s["locked"])
        self.app.dev("key", key="keyN", mods="control")
        deadline = time.monotonic() + 20
        while True:
            rc, typed = self.app.dev("type", check=False, text="Before the lock")
            if rc == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        typed_at = time.monotonic()
        self.assertEqual(typed["typed"], 15)
        self.app.dev("key", key="keyL", mods="control,shift")
        self.lock_state(lambda s: s["lockScreenShown"])
        elapsed = time.monotonic() - typed_at
        self.app.process.send_signal(signal.SIGKILL)
        self.app.process.wait()
        # Killed before the autosave's 600 ms would have passed, when the machine allowed.
        if elapsed >= 0.6:
            print("note: the kill came %.2f s after typing, after the autosave" % elapsed)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("Before the lock",)])


class QuitWhileSavingFails(LockCase):
    def test_quit_asks_keeps_the_text_and_quits_once_the_disk_answers(self):
        self.app.start()
        self.app.dev("key", key="keyN", mods="control")
        deadline = time.monotonic() + 20
        while True:
            rc, _ = self.app.dev("type", check=False, text="stored first")
            if rc == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        deadline = time.monotonic() + 10
        while self.app.journal("SELECT count(*) FROM entry_model") != [(1,)]:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        # Another program holds the journal's write lock: every save fails.
        holder = self.app.hold_write_lock()
        try:
            self.app.dev("type", text="stored first, then more")
            quitting = self.app.dev_later("quit")
            deadline = time.monotonic() + 30
            while self.app.dev("click", check=False, text="Keep Editing")[0] != 0:
                self.assertIsNone(self.app.process.poll(), "quit without a question")
                self.assertLess(time.monotonic(), deadline, "no question: %s" % self.app.applog())
                time.sleep(0.2)
            reply, _ = quitting.communicate(timeout=30)
            self.assertEqual(json.loads(reply), {"quit": True})
            time.sleep(0.5)
            self.assertIsNone(self.app.process.poll(), "kept editing: the program runs")
            editor = self.app.dev("editor")[1]
            self.assertEqual(editor["contentLength"], len("stored first, then more"))
            self.assertTrue(editor["pending"])
        finally:
            holder.rollback()
            holder.close()
        # The disk answers again: the quit saves and ends without a question.
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(30), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"),
                         [("stored first, then more",)])

    def test_quit_without_saving_ends_the_program_and_the_journal_keeps_its_last_save(self):
        self.app.start()
        self.app.dev("key", key="keyN", mods="control")
        deadline = time.monotonic() + 20
        while self.app.dev("type", check=False, text="stored first")[0] != 0:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        deadline = time.monotonic() + 10
        while self.app.journal("SELECT count(*) FROM entry_model") != [(1,)]:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        holder = self.app.hold_write_lock()
        try:
            self.app.dev("type", text="stored first, never stored")
            self.app.dev_later("quit")
            deadline = time.monotonic() + 30
            # The program may end before the click's answer comes back.
            while self.app.dev("click", check=False, text="Quit Without Saving")[0] != 0:
                if self.app.process.poll() is not None:
                    break
                self.assertLess(time.monotonic(), deadline, "no question: %s" % self.app.applog())
                time.sleep(0.2)
            self.assertEqual(self.app.wait_exit(30), 0)
        finally:
            holder.rollback()
            holder.close()
        self.assertIn("janela: a sair sem gravar o que falhou", self.app.applog(),
                      "the program ended through the question")
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("stored first",)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])


if __name__ == "__main__":
    whole_process_test.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
