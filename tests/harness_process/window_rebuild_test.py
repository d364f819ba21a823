#!/usr/bin/env python3
"""Whole-process cases of the settings that rebuild the window, and of the tray menu.

Each setting that rebuilds the window (theme, light and dark variant, font, language)
is changed through the settings dialog as a user changes it, while an entry holds
freshly typed text and the calendar shows a day with entries; the program lives on
and the text is in the journal file. The tray menu has its labels when the reminder
is on at start, with an XEmbed tray on the display.
Usage: window_rebuild_test.py BIN_DIR
"""
import ctypes
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


def tray_owned():
    """Whether a program owns the display's system tray selection (XEmbed)."""
    x11 = wp.xlib()
    if not x11:
        return False
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        atom = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
        return x11.XGetSelectionOwner(display, atom) != 0
    finally:
        x11.XCloseDisplay(display)


class Helpers:
    """What the cases borrow from the main whole-process suite."""
    wait_state = wp.WholeProcess.wait_state
    wait_journal = wp.WholeProcess.wait_journal
    wait_settings = wp.WholeProcess.wait_settings
    wait_semantics = wp.WholeProcess.wait_semantics
    settings_file = wp.WholeProcess.settings_file
    seed = wp.WholeProcess.seed
    select_day = wp.WholeProcess.select_day
    new_entry_with_text = wp.WholeProcess.new_entry_with_text


class WindowRebuild(Helpers, unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-rebuild-")
        self.app = wp.DevBuild(self.root)
        self.app.start()

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def assert_alive(self, what):
        try:
            code = self.app.process.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            return
        self.fail("the program ended (%d) at %s: %s" % (code, what, self.app.applog()[-2000:]))

    def screen_with_content(self):
        """A day of last month with two entries selected in the calendar, and a new
        entry on it whose text was typed a moment ago. Returns the entry and its text."""
        first = (datetime.date.today().replace(day=1) - datetime.timedelta(days=1)).replace(day=1)
        tenth = first.replace(day=10)
        self.seed([(tenth.isoformat() + "T08:00", "", "morning", 3, ()),
                   (tenth.isoformat() + "T20:00", "", "evening", 4, ())])
        self.app.dev("key", key="digit1", mods="control")
        self.wait_state(lambda s: s["section"] == "calendar")
        self.app.dev("click", key="calendar-previous-month")
        self.wait_state(lambda s: s["calendar"]["month"] == first.isoformat()
                        and s["calendar"]["daysWithEntries"] == 1)
        self.select_day(tenth, 2)
        entry_id = self.new_entry_with_text("Night train to Porto")
        self.wait_state(lambda s: s["calendar"]["dayEntries"] == 3)
        # More typed just before the settings open: not yet stored when the window
        # rebuilds ("type" puts the field's whole text in).
        text = "Night train to Porto, window seat"
        _, typed = self.app.dev("type", text=text)
        self.assertEqual(typed["typed"], len(text))
        return entry_id, text

    def change_in_settings(self, pick, saved):
        """Opens the settings, makes a choice, presses Update and waits for the
        program's own state to take it."""
        self.app.dev("key", key="comma", mods="control")
        self.wait_settings(lambda r: r["open"] and r["selected"] == "appearance")
        pick()
        self.wait_settings(lambda r: r["update"] is True)
        if self.app.dev("click", check=False, key="settings-update")[0] != 0:
            self.assert_alive("Update")
        reply = self.wait_settings(lambda r: saved(r) and r["update"] is False)
        self.assert_alive("the rebuild")
        return reply

    def close_settings_and_check_the_entry(self, entry_id, text):
        self.app.dev("key", key="escape")
        deadline = time.monotonic() + 10
        while self.app.dev("settings", check=False)[0] == 0:
            self.assertLess(time.monotonic(), deadline, "the settings never closed")
            time.sleep(0.1)
        self.assert_alive("closing the settings")
        self.wait_journal("SELECT content FROM entry_model WHERE id = %d" % entry_id, [(text,)])
        state = self.wait_state(lambda s: s["calendar"]["dayEntries"] == 3)
        self.assertEqual(state["openEntryId"], entry_id)
        self.assertEqual(self.app.dev("errors")[1]["count"], 0, self.app.dev("errors")[1])
        # The editor still takes keys, and quitting keeps all of it.
        self.assertEqual(self.app.dev("click", check=False, key="editor-content")[0], 0)
        self.app.dev("type", text=text + ".")
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model WHERE id = %d" % entry_id),
                         [(text + ".",)])
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(3,)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_every_setting_that_rebuilds_the_window_keeps_the_program_and_the_text(self):
        def choose(key, value):
            return lambda: self.assertEqual(self.app.dev("choose", key=key, value=value)[0], 0)

        def click(key):
            return lambda: self.assertEqual(self.app.dev("click", key=key)[0], 0)

        cases = [
            ("theme", [(choose("settings-theme", "dark"),
                        lambda r: r["app"]["theme"] == "QnThemeMode.dark")], {"theme_mode": "dark"}),
            ("light variant", [(click("settings-variant-light-ocean"),
                                lambda r: r["app"]["light"] == "QnThemeVariant.ocean")],
             {"light_theme_variant": "ocean"}),
            # The dark tiles are the ones in force once the theme is dark.
            ("dark variant", [(choose("settings-theme", "dark"),
                               lambda r: r["app"]["theme"] == "QnThemeMode.dark"),
                              (click("settings-variant-dark-midnight"),
                               lambda r: r["app"]["dark"] == "QnThemeVariant.midnight")],
             {"dark_theme_variant": "midnight"}),
            ("font", [(choose("settings-font", "manrope"),
                       lambda r: r["app"]["font"] == "QnFontFamily.manrope"
                       and r["fontInUse"] == "QnFontFamily.manrope")], {"font_family": "manrope"}),
            ("language", [(choose("settings-language", "deutsch"),
                           lambda r: r["locale"] == "de" and r["title"] == "Einstellungen")],
             {"app_language": "deutsch"}),
        ]
        for name, steps, stored in cases:
            with self.subTest(name):
                try:
                    entry_id, text = self.screen_with_content()
                    for pick, saved in steps:
                        self.change_in_settings(pick, saved)
                    settings = self.settings_file()
                    for key, value in stored.items():
                        self.assertEqual(settings.get(key), value, settings)
                    self.close_settings_and_check_the_entry(entry_id, text)
                finally:
                    # The next case starts afresh.
                    self.tearDown()
                    self.setUp()


class TrayMenu(Helpers, unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-tray-")
        self.app = wp.DevBuild(self.root)
        self.tray = None

    def tearDown(self):
        self.app.stop()
        if self.tray and self.tray.poll() is None:
            self.tray.terminate()
            self.tray.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def start_tray(self):
        trayer = shutil.which("trayer")
        if not trayer:
            self.skipTest("no trayer on this machine")
        wp.wait_for_display()
        # Under a burst of test starts the X server can refuse a new client for a moment
        # (GTK then says "cannot open display" and trayer ends): a few tries, and what
        # trayer said in the failure.
        said = os.path.join(self.root, "trayer.log")
        for attempt in range(3):
            with open(said, "wb") as log:
                self.tray = subprocess.Popen([trayer, "--edge", "top", "--align", "right", "--widthtype",
                                              "request", "--height", "24", "--SetDockType", "true"],
                                             stdout=subprocess.DEVNULL, stderr=log)
            deadline = time.monotonic() + 10
            while not tray_owned() and self.tray.poll() is None:
                self.assertLess(time.monotonic(), deadline, "trayer never took the tray")
                time.sleep(0.1)
            if self.tray.poll() is None:
                return
            time.sleep(0.5)
        with open(said, "rb") as log:
            self.fail("trayer ended: " + log.read().decode("utf-8", "replace"))

    def test_the_tray_menu_has_its_labels_when_the_reminder_is_on_at_start(self):
        self.start_tray()
        for language, labels in (("english", ["Show Quillnest", "Quit Quillnest"]),
                                 ("deutsch", ["Quillnest anzeigen", "Quillnest beenden"])):
            with self.subTest(language):
                config = os.path.join(self.root, "config", "Quillnest")
                os.makedirs(config, exist_ok=True)
                with open(os.path.join(config, "Quillnest.conf"), "w", encoding="utf-8") as f:
                    f.write("[General]\nreminder_enabled=true\napp_language=%s\n" % language)
                self.app.start()
                _, tray = self.app.dev("tray")
                self.assertTrue(tray["available"])
                self.assertEqual([(i["key"], i["label"]) for i in tray["items"]],
                                 list(zip(["reminder-tray-show", "reminder-tray-quit"], labels)))
                # Closing the window keeps the program in the tray; the menu still reads right.
                self.app.dev("close", check=False)
                time.sleep(0.5)
                self.assertIsNone(self.app.process.poll(), self.app.applog())
                _, tray = self.app.dev("tray")
                self.assertEqual([i["label"] for i in tray["items"]], labels)
                self.app.stop()


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
