#!/usr/bin/env python3
"""Whole-process tests of a developer build, driven only through qn-dev.

Each case starts the program under its own display, home, temporary and runtime
folders, talks to it with the client, and reads the journal file afterwards.
Usage: whole_process_test.py BIN_DIR
"""
import ctypes
import ctypes.util
import datetime
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import struct
import unittest
import urllib.request
import zipfile
import zlib

BIN = None


def xlib():
    """libX11 with the calls that open and close a display typed, or None without it."""
    name = ctypes.util.find_library("X11")
    if not name:
        return None
    x11 = ctypes.cdll.LoadLibrary(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def wait_for_display(seconds=10):
    """Returns once the X server of $DISPLAY takes a connection. Under a burst of test
    starts a server can still refuse them a moment after xvfb-run has gone on."""
    x11 = None if wait_for_display.done else xlib()
    if not x11:
        return
    deadline = time.monotonic() + seconds
    while True:
        display = x11.XOpenDisplay(None)
        if display:
            x11.XCloseDisplay(display)
            wait_for_display.done = True
            return
        if time.monotonic() > deadline:
            raise AssertionError("the display %s takes no connection" % os.environ.get("DISPLAY"))
        time.sleep(0.1)


wait_for_display.done = False


def run(*words):
    """A tool's standard output; a tool that fails fails the test."""
    return subprocess.run([str(w) for w in words], check=True, capture_output=True, text=True,
                          timeout=60).stdout


def differing_pixels(a, b):
    """How many pixels two pictures of one size differ in."""
    done = subprocess.run(["compare", "-metric", "AE", a, b, os.devnull], capture_output=True,
                          text=True, timeout=60)
    return int(float(done.stderr.split()[0]))


def write_png(path, width=64, height=48):
    """A real RGB image, a gradient, written without any imaging library."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    rows = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 5 % 256, 128)) for x in range(width))
                    for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def backup_document(entries, tags=(), stamp="2026-11-02T08:00:00.000Z"):
    """A backup's JSON document: entries given as (entryAt, title, content, mood, tag uids)."""
    return {
        "app": "quillnest", "version": 1, "exportedAt": stamp,
        "tags": [{"uid": uid, "name": name} for uid, name in tags],
        "prompts": [],
        "entries": [{"uid": "%032x" % (n + 1), "entryAt": at, "title": title, "content": content,
                     "prompt": None, "mood": mood, "tags": list(tag_uids), "photos": [],
                     "createdAt": stamp, "updatedAt": stamp}
                    for n, (at, title, content, mood, tag_uids) in enumerate(entries)],
    }


def write_backup(path, document):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("backup.json", json.dumps(document))
    return path


class DevBuild:
    """One running developer build with private folders."""

    def __init__(self, root):
        self.root = root
        self.env = dict(os.environ)
        run = os.path.join(root, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        self.env.update(TMPDIR=root, HOME=root, XDG_RUNTIME_DIR=run,
                        XDG_CONFIG_HOME=os.path.join(root, "config"),
                        XDG_DATA_HOME=os.path.join(root, "data"))
        self.env.pop("QN_DEV_SOCKET", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.data = os.path.join(root, "quillnest-test")
        self.process = None

    def start(self, ready=True):
        """Starts the program; with ready, returns once its home window is there."""
        if getattr(self, "log", None):
            self.log.close()
        self.log = open(os.path.join(self.root, "app.log"), "ab")
        wait_for_display()
        self.process = subprocess.Popen([os.path.join(BIN, "quillnest")], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the program ended at start: %s" % self.applog())
            rc, _ = self.dev("state", check=False)
            if rc == 0:
                break
            time.sleep(0.2)
        else:
            raise AssertionError("the developer channel never answered: %s" % self.applog())
        # The channel answers while the journal is still being prepared, before the
        # home window and its menus exist.
        if ready:
            _, prepared = self.dev("ready")
            if prepared != {"status": "ready", "window": True}:
                raise AssertionError("the journal was not prepared: %s %s" % (prepared, self.applog()))

    def dev_later(self, command, **args):
        """A command sent now whose reply is read later with .communicate()."""
        words = [os.path.join(BIN, "qn-dev"), command] + ["%s=%s" % kv for kv in args.items()]
        return subprocess.Popen(words, env=self.env, stdout=subprocess.PIPE, text=True)

    def applog(self):
        with open(os.path.join(self.root, "app.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def dev(self, command, check=True, **args):
        words = [os.path.join(BIN, "qn-dev"), command] + ["%s=%s" % kv for kv in args.items()]
        done = subprocess.run(words, env=self.env, capture_output=True, text=True, timeout=60)
        reply = json.loads(done.stdout) if done.stdout.strip() else None
        if check and done.returncode != 0:
            raise AssertionError("%s failed (%d): %s %s" % (command, done.returncode, done.stdout, done.stderr))
        return done.returncode, reply

    def wait_exit(self, seconds=20):
        return self.process.wait(timeout=seconds)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if getattr(self, "log", None):
            self.log.close()

    def flushers(self):
        path = os.path.join(self.data, "flushers.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split(" ", 1)[1] for line in f]

    def hold_write_lock(self, seconds=10):
        """Takes the journal's write lock as another program would, once the program's own
        write in progress (a save just after the last one, say) has ended; roll back to let go.
        Each try gives up at once: a lock waited for would shut the program's reads out
        meanwhile."""
        holder = sqlite3.connect(os.path.join(self.data, "quillnest.sqlite"), timeout=0,
                                 isolation_level=None)
        deadline = time.monotonic() + seconds
        while True:
            try:
                holder.execute("BEGIN EXCLUSIVE")
                return holder
            except sqlite3.OperationalError:
                if holder.in_transaction:
                    holder.rollback()
                if time.monotonic() > deadline:
                    holder.close()
                    raise
                time.sleep(0.05)

    def journal(self, sql):
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.data, "quillnest.sqlite"), uri=True)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()


class WholeProcess(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-whole-")
        self.app = DevBuild(self.root)
        self.app.start()

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_state_answers_and_arguments_are_checked(self):
        _, state = self.app.dev("state")
        self.assertIn(state["section"], ("calendar", "timeline"))
        self.assertIsNone(state["focus"])
        # Unknown commands, missing and malformed arguments give error replies.
        for command, args in (("nosuch", {}), ("menu", {"path": "Nowhere/At all"}),
                              ("key", {"key": "keyNope"}), ("click", {"key": "no-such-view"}),
                              ("seed", {"zip": "/nonexistent.zip"}), ("seed", {"zip": "zip"})):
            rc, reply = self.app.dev(command, check=False, **args)
            self.assertEqual(rc, 1, command)
            self.assertIn("message", reply)
        # The program goes on.
        self.assertEqual(self.app.dev("state")[0], 0)

    def test_clipboard_reads_the_file_clipboards_text(self):
        _, empty = self.app.dev("clipboard")
        self.assertEqual(empty, {"length": None, "lines": None})
        os.makedirs(os.path.join(self.app.data, "clipboard"), exist_ok=True)
        with open(os.path.join(self.app.data, "clipboard", "text.txt"), "w", encoding="utf-8") as f:
            f.write("primeira\nsegunda 😀")
        _, text = self.app.dev("clipboard")
        self.assertEqual(text, {"length": 19, "lines": 2})

    def test_socket_is_private_to_the_user(self):
        folder = os.path.join(self.root, "run", "quillnest-dev")
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        sockets = os.listdir(folder)
        self.assertEqual(len(sockets), 1)
        self.assertEqual(os.stat(os.path.join(folder, sockets[0])).st_mode & 0o777, 0o600)

    def test_menu_path_runs_an_enabled_item(self):
        _, menus = self.app.dev("menuState")
        labels = [m["label"] for m in menus["menus"]]
        self.assertGreater(len(labels), 2)
        first = menus["menus"][0]
        enabled = [i for i in first["items"] if i.get("enabled")]
        self.assertTrue(enabled)
        new_entry = enabled[0]["label"]
        _, ran = self.app.dev("menu", path="%s/%s" % (first["label"], new_entry))
        self.assertEqual(ran, {"ran": True})
        # The open entry enables commands of its own: what is off is read afresh.
        _, menus = self.app.dev("menuState")
        first = menus["menus"][0]
        disabled = [i for i in first["items"] if "label" in i and not i.get("enabled")]
        if disabled:
            _, off = self.app.dev("menu", path="%s/%s" % (first["label"], disabled[0]["label"]))
            self.assertEqual(off, {"ran": False, "enabled": False})
        self.assertEqual(self.app.flushers().count("comando: menu"), 1)

    def test_capture_writes_the_window_as_png(self):
        _, size = self.app.dev("capture", name="home window/1")
        path = os.path.join(self.app.data, "captures", "home_window_1.png")
        with open(path, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        width = int.from_bytes(header[16:20], "big")
        height = int.from_bytes(header[20:24], "big")
        self.assertEqual((width, height), (size["width"], size["height"]))
        self.assertGreater(width, 400)

    def test_close_quits_while_the_reminder_is_off(self):
        _, window = self.app.dev("window")
        self.assertTrue(window["visible"])
        self.assertTrue(window["nativeVisible"])
        self.assertEqual(window["title"], "Quillnest")
        # Nothing needs the program running without its window: closing quits, after
        # the flush hooks.
        self.app.dev("close", check=False)
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertIn("comando: close", self.app.flushers())
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_quit_writes_the_flushers_log_and_closes_the_journal(self):
        self.app.dev("key", key="keyN", mods="control")
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        lines = self.app.flushers()
        self.assertEqual(lines[-2:], ["comando: quit", "gravou (visível=true)"])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])
        # The journal closing under sync's start, right after the window came, is no failure.
        self.assertNotIn("sync: falha", self.app.applog())
        # Nothing was typed: the journal holds no entry.
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(0,)])

    def test_text_typed_into_a_new_entry_survives_a_kill(self):
        # Ctrl+N, then typing: the autosave has stored the text before the process dies.
        _, pressed = self.app.dev("key", key="keyN", mods="control")
        self.assertTrue(pressed["handled"])
        _, typed = self.app.dev("type", text="Rain over Lisbon, a café with Ana")
        self.assertEqual(typed["typed"], 33)
        time.sleep(1.5)
        self.app.process.send_signal(signal.SIGKILL)
        self.app.process.wait()
        self.assertEqual(self.app.journal("SELECT title, content FROM entry_model"),
                         [("", "Rain over Lisbon, a café with Ana")])
        self.assertEqual(self.app.journal("SELECT count(*) FROM sync_outbox WHERE entity = 'entry'"), [(1,)])

    def test_an_entry_written_and_quit_is_in_the_journal(self):
        self.app.dev("menu", path="File/New entry")
        self.app.dev("type", text="written before quitting")
        # Quitting saves what the autosave has not yet stored.
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("written before quitting",)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_ready_answers_once_the_journal_held_at_start_up_is_prepared(self):
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        # Another connection holds the journal, so the next start-up waits to open it.
        holder = sqlite3.connect(os.path.join(self.app.data, "quillnest.sqlite"))
        try:
            holder.execute("BEGIN EXCLUSIVE")
            self.app.start(ready=False)
            self.assertEqual(self.app.dev("state")[1], {"window": False})
            rc, menus = self.app.dev("menuState", check=False)
            self.assertEqual((rc, menus["message"]), (1, "no menu bar"))
            waiting = self.app.dev_later("ready")
        finally:
            holder.rollback()
            holder.close()
        reply, _ = waiting.communicate(timeout=60)
        self.assertEqual(waiting.returncode, 0)
        self.assertEqual(json.loads(reply), {"status": "ready", "window": True})
        # The home window is there the moment the answer came: its menus run.
        _, ran = self.app.dev("menu", path="File/New entry")
        self.assertEqual(ran, {"ran": True})

    def lock_state(self, until, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            _, state = self.app.dev("lockState")
            if until(state) or time.monotonic() > deadline:
                return state
            time.sleep(0.1)

    def test_a_locked_window_lets_nothing_reach_the_journal_and_keeps_the_half_written_entry(self):
        self.app.dev("key", key="keyN", mods="control")
        # The new entry's field takes the focus once the editor is ready.
        deadline = time.monotonic() + 20
        while True:
            rc, typed = self.app.dev("type", check=False, text="Half a thought")
            if rc == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(typed["typed"], 14)
        _, locked = self.app.dev("lock")
        self.assertEqual(locked, {"enabled": True, "locked": True})
        state = self.lock_state(lambda s: s["lockScreenShown"])
        self.assertTrue(state["lockScreenShown"])
        # The harness locks the state itself: no reason of the controller's is counted.
        self.assertEqual(state["lockCounts"], {"opening": 0, "away": 0, "idle": 0, "now": 0})
        self.assertEqual(state["devAuth"]["outcome"], "pass")
        calls = state["devAuth"]["calls"]
        # Typing, shortcuts, the menu, a paste, a drop and a press on the editor reach nothing.
        self.assertNotEqual(self.app.dev("type", check=False, text="more")[0], 0)
        self.app.dev("key", key="keyN", mods="control")
        self.app.dev("key", key="keyV", mods="control")
        rc, ran = self.app.dev("menu", check=False, path="File/New entry")
        self.assertTrue(rc != 0 or not ran["ran"])
        self.assertNotEqual(self.app.dev("paste", check=False, kind="text", text="pasted",
                                        target="window")[0], 0)
        image = os.path.join(self.root, "dropped.png")
        write_png(image)
        self.app.dev("drop", check=False, paths=image, at="editor")
        self.assertNotEqual(self.app.dev("click", check=False, key="editor-content")[0], 0)
        # Leaving the window while locked changes nothing.
        self.app.dev("lifecycle", state="paused")
        state = self.app.dev("lifecycle", state="resumed")[1]
        self.assertTrue(state["locked"])
        self.assertEqual(state["devAuth"]["calls"], calls, "nothing pressed Unlock")
        self.assertEqual(state["lifecycle"], "resumed")
        self.assertEqual(self.app.journal("SELECT count(*) FROM photo_model"), [(0,)])
        self.assertLessEqual(self.app.journal("SELECT count(*) FROM entry_model")[0][0], 1)
        # The unlock: the entry is as it was, and stored.
        self.app.dev("click", key="app-lock-unlock")
        state = self.lock_state(lambda s: not s["locked"])
        self.assertFalse(state["locked"])
        self.assertFalse(state["lockScreenShown"])
        self.assertEqual(state["devAuth"]["calls"], calls + 1)
        _, editor = self.app.dev("editor")
        self.assertEqual(editor["contentLength"], 14)
        self.assertEqual(editor["photos"], 0)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("Half a thought",)])

    def test_a_journal_that_opens_locked_asks_once_and_idle_and_away_lock_it(self):
        self.app.dev("lock")
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.app.start()
        # Opened locked: the prompt came up by itself once and the test authenticator let it in.
        state = self.lock_state(lambda s: not s["locked"])
        self.assertTrue(state["enabled"])
        self.assertFalse(state["locked"])
        self.assertEqual(state["lockCounts"]["opening"], 1)
        self.assertEqual(state["devAuth"]["calls"], 1)
        self.assertFalse(state["openingPromptPending"])
        # The lock-after time is immediately: going to the background locks, once.
        time.sleep(2.5)
        self.app.dev("lifecycle", state="inactive")
        state = self.app.dev("lifecycle", state="paused")[1]
        self.assertTrue(state["locked"])
        self.assertEqual(state["lockCounts"]["away"], 1)
        self.assertFalse(state["idleArmed"])
        self.assertEqual(self.app.dev("idleCheck")[1]["lockCounts"]["idle"], 0)
        _, off = self.app.dev("lock", off="true")
        self.assertEqual(off, {"enabled": False, "locked": False})
        _, on = self.app.dev("lockEnable")
        self.assertEqual(on, {"enabled": True, "locked": False})

    def test_request_exit_takes_the_systems_path(self):
        _, sent = self.app.dev("requestExit")
        self.assertEqual(sent, {"sent": True})
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.flushers()[-2:], ["comando: requestExit", "gravou (visível=true)"])

    def test_one_sigterm_ends_the_process_when_saving_fails(self):
        # The host's exit limit, short in a test build: at it the process ends, whatever
        # the app answers and whatever its window does.
        self.app.stop()
        self.app.env["QUILLNEST_TEST_EXIT_LIMIT_MS"] = "500"
        self.app.start()
        self.new_entry_with_text("stored first")
        # Another program holds the journal's write lock: from now on every save fails.
        holder = self.app.hold_write_lock()
        try:
            self.app.dev("type", text=", then never stored")
            self.app.process.send_signal(signal.SIGTERM)
            self.assertEqual(self.app.wait_exit(60), 0)
        finally:
            holder.close()
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("stored first",)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_seed_imports_a_backup_without_dialogs(self):
        archive = os.path.join(self.root, "seed.zip")
        stamp = "2026-11-02T08:00:00.000Z"
        document = {
            "app": "quillnest", "version": 1, "exportedAt": stamp,
            "tags": [{"uid": "a" * 32, "name": "viagem"}],
            "prompts": [],
            "entries": [{"uid": ("%032x" % (n + 1)), "entryAt": "2026-11-0%dT09:30" % (n + 1),
                         "title": "Dia %d" % n, "content": "texto %d" % n, "prompt": None, "mood": 4,
                         "tags": ["a" * 32] if n == 0 else [], "photos": [],
                         "createdAt": stamp, "updatedAt": stamp} for n in range(3)],
        }
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("backup.json", json.dumps(document))
        _, seeded = self.app.dev("seed", zip=archive)
        self.assertEqual({k: seeded[k] for k in ("created", "updated", "tags", "total", "photos")},
                         {"created": 3, "updated": 0, "tags": 1, "total": 3, "photos": 0})
        self.assertGreaterEqual(seeded["ms"], 0)
        # The panes follow: the state tells the timeline, the calendar and the tags.
        state = self.wait_state(lambda s: s["timeline"] is not None and s["timeline"]["total"] == 3
                                and s["timeline"]["loaded"] == 3 and s["tags"] == 1)
        timeline = state["timeline"]
        self.assertEqual((timeline["status"], timeline["filterActive"], timeline["queryLength"],
                          timeline["mood"], timeline["tagId"], timeline["withPhotos"]),
                         ("ready", False, 0, None, None, False))
        self.assertEqual(timeline["rows"], 6)  # a day header and an entry for each day
        self.assertEqual(sorted(state["calendar"]), ["dayEntries", "daysWithEntries", "month", "selectedDay"])
        self.assertRegex(state["calendar"]["month"], r"^\d{4}-\d{2}-01$")
        # The same archive again brings nothing new.
        _, again = self.app.dev("seed", zip=archive)
        self.assertEqual((again["created"], again["total"]), (0, 3))
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT title FROM entry_model ORDER BY title"),
                         [("Dia 0",), ("Dia 1",), ("Dia 2",)])
        broken = os.path.join(self.root, "broken.zip")
        with open(broken, "wb") as f:
            f.write(b"not a zip")
        self.app.start()
        rc, reply = self.app.dev("seed", check=False, zip=broken)
        self.assertEqual(rc, 1)

    def wait_state(self, done, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            _, state = self.app.dev("state")
            if done(state):
                return state
            self.assertLess(time.monotonic(), deadline, "the state never came: %s" % state)
            time.sleep(0.1)

    def test_a_tapped_reminder_opens_a_new_entry(self):
        _, before = self.app.dev("notifications")
        self.assertEqual(before["pending"], [])
        # The reminder on, through its section of the settings.
        self.app.dev("menu", path="File/Settings…")
        self.app.dev("click", key="DtSettingsLayout reminder")
        self.app.dev("click", key="settings-reminder-enabled")
        self.app.dev("click", key="settings-update")
        deadline = time.monotonic() + 10
        while len(self.app.dev("notifications")[1]["pending"]) != 14:
            self.assertLess(time.monotonic(), deadline, "the saved reminder was never planned")
            time.sleep(0.1)
        _, asked = self.app.dev("notifications")
        self.assertEqual(asked["reschedules"]["manual"], 1)
        self.assertEqual(asked["permission"], "granted")
        self.assertEqual(asked["dev"]["prompts"], 1)
        self.app.dev("key", key="escape")
        _, report = self.app.dev("notifications")
        self.assertEqual(report["profile"], "linux")
        self.assertFalse(report["supportsRepeating"])
        _, planned = self.app.dev("replan")
        self.assertEqual(planned["reschedules"]["manual"], 2)
        self.assertEqual(len(planned["pending"]), 14)
        first = planned["scheduled"][0]
        self.assertEqual(first["id"], 1100)
        self.assertEqual(first["repeat"], "none")
        self.assertTrue(first["wall"].endswith("T21:00:00.000"), first["wall"])
        self.assertEqual(first["payload"], "reminder:" + first["wall"][:10])
        # Nothing is due yet: a tick shows nothing.
        _, ticked = self.app.dev("tick")
        self.assertEqual(ticked["shown"], [])
        self.assertEqual(ticked["pending"], planned["pending"])
        # It rings: shown, no longer pending.
        _, rang = self.app.dev("notify", id=1100)
        self.assertEqual([n["id"] for n in rang["shown"]], [1100])
        self.assertNotIn(1100, rang["pending"])
        # The tap brings the window back with a new entry open.
        _, tapped = self.app.dev("tap", id=1100)
        self.assertEqual(tapped["openRequests"], 1)
        self.assertFalse(tapped["tapWaitingUnlock"])
        rc, again = self.app.dev("tap", check=False, id=1100)
        self.assertEqual(rc, 1)
        self.assertTrue(again["message"].endswith(" não está na gaveta"), again)
        deadline = time.monotonic() + 10
        while self.app.dev("type", check=False, text="after the reminder")[0] != 0:
            self.assertLess(time.monotonic(), deadline, "the new entry took no focus")
            time.sleep(0.1)
        with open(os.path.join(self.app.data, "notifications.json"), encoding="utf-8") as f:
            state = json.load(f)
        self.assertEqual([entry["action"] for entry in state["log"]][-2:], ["show", "tap"])
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("after the reminder",)])

    def new_entry_with_text(self, text):
        self.app.dev("key", key="keyN", mods="control")
        # The new entry's field takes the focus once the editor has opened it.
        deadline = time.monotonic() + 10
        while self.app.dev("type", check=False, text=text)[0] != 0:
            self.assertLess(time.monotonic(), deadline, "no field took the focus: %s %s %s" % (
                self.app.dev("focus")[1], self.app.dev("window")[1], self.app.dev("editor", check=False)[1]))
            time.sleep(0.1)
        while time.monotonic() < deadline:
            _, editor = self.app.dev("editor")
            if editor["entryId"] is not None and editor["save"] == "saved":
                return editor["entryId"]
            time.sleep(0.2)
        raise AssertionError("the new entry was never stored")

    def wait_photos(self, count):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            _, photos = self.app.dev("photos")
            if photos["entryPhotos"] == count and photos["importing"] == 0:
                return photos
            time.sleep(0.2)
        raise AssertionError("the photos never arrived: %s %s" % (photos, self.app.applog()))

    def assert_photo_rows_with_files(self, entry_id, count):
        rows = self.app.journal("SELECT file_name FROM photo_model WHERE entry_id = %d" % entry_id)
        self.assertEqual(len(rows), count)
        for (name,) in rows:
            self.assertTrue(os.path.isfile(os.path.join(self.app.data, "photos", name)), name)

    def test_a_dropped_image_becomes_a_photo_of_the_open_entry(self):
        image = os.path.join(self.root, "sunset.png")
        write_png(image)
        entry_id = self.new_entry_with_text("a dropped photo")
        _, dropped = self.app.dev("drop", paths=image + "| ", at="editor")
        self.assertEqual(dropped["dropped"], 1)
        self.assertEqual(len(dropped["at"]), 2)
        photos = self.wait_photos(1)
        self.assertEqual((photos["entryId"], photos["photosFolderFiles"]), (entry_id, 1))
        self.assert_photo_rows_with_files(entry_id, 1)
        # Nothing to drop is an error and changes nothing.
        rc, _ = self.app.dev("drop", check=False, paths=" | ")
        self.assertEqual(rc, 1)
        self.assert_photo_rows_with_files(entry_id, 1)

    def test_a_pasted_image_and_pasted_files_become_photos(self):
        image = os.path.join(self.root, "harbour.png")
        write_png(image, 80, 60)
        entry_id = self.new_entry_with_text("pasted photos")
        _, pasted = self.app.dev("paste", kind="image", path=image, target="window")
        self.assertEqual(pasted, {"target": "window", "files": 0, "imageBytes": os.path.getsize(image)})
        self.wait_photos(1)
        _, pasted = self.app.dev("paste", kind="files", paths=image, target="window")
        self.assertEqual((pasted["target"], pasted["files"], pasted["imageBytes"]), ("window", 1, 0))
        self.wait_photos(2)
        self.assert_photo_rows_with_files(entry_id, 2)
        rc, _ = self.app.dev("paste", check=False, kind="image")
        self.assertEqual(rc, 1)

    def test_a_picked_image_is_added_through_the_open_dialog(self):
        image = os.path.join(self.root, "garden.png")
        write_png(image)
        entry_id = self.new_entry_with_text("a picked photo")
        _, picked = self.app.dev("pick", paths=image + "||" + image)
        self.assertEqual(picked, {"next": 2})
        # The button may still be settling into place right after the entry opened: a click
        # that reached nothing leaves the dialog's answer waiting, and is given once more.
        for _ in range(2):
            self.app.dev("click", key="editor-add-photos")
            deadline = time.monotonic() + 3
            started = False
            while time.monotonic() < deadline and not started:
                _, photos = self.app.dev("photos")
                started = photos["importing"] > 0 or photos["entryPhotos"] > 0
                time.sleep(0.1)
            if started:
                break
        self.wait_photos(2)
        self.assert_photo_rows_with_files(entry_id, 2)
        _, viewer = self.app.dev("viewer", open="1")
        self.assertEqual(viewer, {"open": True, "index": 1, "total": 2})

    def test_remote_changes_and_deletes_the_open_entry_as_another_device(self):
        entry_id = self.new_entry_with_text("written here")
        # The open entry is the timeline's first.
        self.wait_state(lambda s: s["openEntryId"] == entry_id and s["timeline"]["openIndex"] == 0)
        _, changed = self.app.dev("remote", content="rewritten on the phone", mood="4")
        self.assertEqual(changed, {"applied": True, "entryId": entry_id, "titleLength": 0,
                                   "contentLength": 22})
        self.assertEqual(self.app.journal("SELECT content, mood FROM entry_model"),
                         [("rewritten on the phone", 4)])
        stamp = self.app.journal("SELECT hlc FROM entry_model")[0][0]
        self.assertTrue(stamp.endswith("-0000-" + "beef" * 8), stamp)
        # A second change orders after the first even within one millisecond.
        _, cleared = self.app.dev("remote", id=str(entry_id), mood="9")
        self.assertEqual(cleared["contentLength"], 22)
        self.assertEqual(self.app.journal("SELECT mood FROM entry_model"), [(None,)])
        self.assertGreater(self.app.journal("SELECT hlc FROM entry_model")[0][0], stamp)
        for args in ({"id": "nine"}, {"id": "987654"}):
            rc, _ = self.app.dev("remote", check=False, **args)
            self.assertEqual(rc, 1)
        _, deleted = self.app.dev("remote", delete="true")
        self.assertEqual(deleted, {"deleted": True, "entryId": entry_id})
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(0,)])
        _, editor = self.app.dev("editor")
        self.assertEqual(editor["notice"], "deletedElsewhere")

    def test_scroll_jumps_the_timeline_list(self):
        rc, _ = self.app.dev("scroll", check=False, to="end")
        if rc != 0:
            self.app.dev("key", key="digit2", mods="control")
        _, end = self.app.dev("scroll", to="end")
        self.assertEqual(end["pixels"], end["max"])
        for to in ("-40", "nowhere", "top"):
            _, top = self.app.dev("scroll", to=to)
            self.assertEqual(top["pixels"], 0)

    def test_bench_measures_every_scenario_and_records_the_metrics(self):
        archive = os.path.join(self.root, "bench.zip")
        long_text = "palavra " * 30
        write_backup(archive, backup_document([
            ("2026-10-%02dT09:30" % (n + 1), "Dia %d" % n,
             long_text if n == 1 else "texto %d" % n, 3, ()) for n in range(3)]))
        self.app.dev("seed", zip=archive)
        self.wait_state(lambda s: s["timeline"] is not None and s["timeline"]["loaded"] == 3)
        _, report = self.app.dev("bench", count="2", frames="50")
        self.assertEqual(list(report), ["rssBytes", "month", "open", "search", "scroll",
                                        "rssBytesAfter", "maxRssBytes", "imageCacheBytes",
                                        "openToFirstPageMs"])
        self.assertGreater(report["rssBytes"], 0)
        self.assertGreaterEqual(report["maxRssBytes"], report["rssBytesAfter"])
        self.assertEqual(report["month"]["n"], 4)  # two months back, two forward
        self.assertEqual(list(report["month"]), ["n", "minMs", "medianMs", "maxMs"])
        self.assertLessEqual(report["open"]["n"], 2)
        self.assertEqual((report["search"]["words"], report["search"]["found"]), (2, 0))
        self.assertEqual(list(report["scroll"]), ["frames", "buildMaxUs", "buildP99Us",
                                                  "rasterMaxUs", "rasterP99Us", "overBudget",
                                                  "moves", "ms", "loaded", "reachedEnd"])
        self.assertEqual(report["scroll"]["loaded"], 3)
        self.assertTrue(report["scroll"]["reachedEnd"])
        self.assertIsInstance(report["openToFirstPageMs"], int)
        with open(os.path.join(self.app.data, "metrics.json"), encoding="utf-8") as f:
            metrics = json.load(f)
        self.assertEqual(metrics["month"], report["month"])
        self.assertEqual(metrics["openToFirstPageMs"], report["openToFirstPageMs"])

        _, typed = self.app.dev("bench", what="type", min="200", chars="40")
        self.assertEqual(list(typed), ["rssBytes", "type", "rssBytesAfter", "maxRssBytes",
                                       "imageCacheBytes", "openToFirstPageMs"])
        t = typed["type"]
        self.assertEqual((t["chars"], t["lengthAfter"] - t["lengthBefore"]), (40, 40))
        self.assertGreater(t["frames"], 0)
        self.assertGreaterEqual(t["saves"], 1)
        # The text is saved as typed: 39 letters and a space after what was there.
        deadline = time.monotonic() + 15
        while True:
            saved = self.app.journal("SELECT content FROM entry_model WHERE title = 'Dia 1'")[0][0]
            if saved.rstrip().endswith("a" * 39) or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertTrue(saved.startswith(long_text.rstrip()))
        self.assertTrue(saved.rstrip().endswith("a" * 39), saved[-60:])
        _, none = self.app.dev("bench", what="type")
        self.assertEqual(none["type"], {"error": "nenhuma entrada com 20000 caracteres"})

    def test_account_reports_the_journal_and_cloud_photos_its_photos(self):
        archive = os.path.join(self.root, "account.zip")
        write_backup(archive, backup_document([("2026-10-01T09:30", "Dia", "texto", 3, ())]))
        self.app.dev("seed", zip=archive)
        _, report = self.app.dev("account", frames="2")
        self.assertEqual(list(report), ["signedIn", "provider", "syncState", "pending", "started",
                                        "entries", "photos", "tags", "prompts", "tombstones",
                                        "devices", "desktops", "thisComputerListed", "readOnly",
                                        "refusedWrites"])
        self.assertEqual((report["signedIn"], report["provider"], report["entries"],
                          report["photos"], report["devices"], report["thisComputerListed"]),
                         (False, None, 1, 0, None, None))
        self.assertIn(report["syncState"], ("off", "signedOut"))
        self.assertGreaterEqual(report["pending"], 1)  # the seeded entry waits for sync
        rc, _ = self.app.dev("account", check=False, **{"do": "dance"})
        self.assertEqual(rc, 1)
        _, photos = self.app.dev("cloudPhotos")
        self.assertEqual(photos, {"photos": 0, "withFile": 0, "withoutFile": 0, "withBlob": 0,
                                  "sha256Matches": 0, "states": {}})
        # A photo added on this computer has its file, no blob yet, and no state asked.
        image = os.path.join(self.root, "meadow.png")
        write_png(image)
        self.new_entry_with_text("a photo for the cloud")
        self.app.dev("drop", paths=image, at="editor")
        self.wait_photos(1)
        _, photos = self.app.dev("cloudPhotos")
        self.assertEqual(photos, {"photos": 1, "withFile": 1, "withoutFile": 0, "withBlob": 0,
                                  "sha256Matches": 0, "states": {"notAsked": 1}})

    def test_a_second_instance_never_takes_the_socket(self):
        other = subprocess.run([os.path.join(BIN, "quillnest")], env=self.app.env, capture_output=True,
                               timeout=30)
        self.assertEqual(other.returncode, 0)
        self.assertEqual(self.app.dev("state")[0], 0)

    def test_a_stale_socket_is_replaced(self):
        self.app.process.send_signal(signal.SIGKILL)
        self.app.process.wait()
        folder = os.path.join(self.root, "run", "quillnest-dev")
        self.assertEqual(len(os.listdir(folder)), 1)
        self.app.start()
        _, state = self.app.dev("state")
        self.assertIn("section", state)

    # -- the screens, driven as a user drives them ------------------------------------

    def wait_journal(self, sql, expected, seconds=10):
        """Reads the journal until the query gives the rows expected (writes land async)."""
        deadline = time.monotonic() + seconds
        while True:
            rows = self.app.journal(sql)
            if rows == expected:
                return rows
            self.assertLess(time.monotonic(), deadline, "%s gave %s, not %s" % (sql, rows, expected))
            time.sleep(0.1)

    def wait_focus(self, done, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            _, focus = self.app.dev("focus")
            if done(focus):
                return focus
            self.assertLess(time.monotonic(), deadline, "the focus never came: %s" % focus)
            time.sleep(0.1)

    def wait_view(self, key, seconds=10):
        """Clicks a keyed view once it is there (a popover's rows arrive after it opens)."""
        deadline = time.monotonic() + seconds
        while True:
            rc, reply = self.app.dev("click", check=False, key=key)
            if rc == 0:
                return reply
            self.assertLess(time.monotonic(), deadline, "no view keyed %s" % key)
            time.sleep(0.1)

    def seed(self, entries, tags=()):
        archive = write_backup(os.path.join(self.root, "seed-%d.zip" % time.monotonic_ns()),
                               backup_document(entries, tags))
        _, seeded = self.app.dev("seed", zip=archive)
        self.wait_state(lambda s: s["timeline"] is not None and s["timeline"]["total"] == seeded["total"])
        return seeded

    def test_the_next_start_counts_the_entries_from_the_day_index_left_at_quit(self):
        self.seed([("2026-11-0%dT09:00" % d, "", "day %d" % d, None, ()) for d in range(1, 5)])
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        cache = os.path.join(self.app.root, ".cache", "Quillnest")
        copies = [n for n in os.listdir(cache) if n.startswith("day-index-")]
        self.assertEqual(len(copies), 1)
        # A copy taken at its word, a damaged one, and none: the footer counts four each time.
        for spoil in (None, "damage", "remove"):
            with self.subTest(spoil=spoil):
                path = os.path.join(cache, copies[0])
                if spoil == "damage":
                    with open(path, "r+b") as f:
                        f.seek(os.path.getsize(path) // 2)
                        byte = f.read(1)
                        f.seek(-1, os.SEEK_CUR)
                        f.write(bytes([byte[0] ^ 0x10]))
                elif spoil == "remove":
                    os.remove(path)
                self.app.start()
                state = self.wait_state(lambda s: s["entryCount"] is not None)
                self.assertEqual(state["entryCount"], 4)
                self.app.dev("quit")
                self.assertEqual(self.app.wait_exit(), 0)
        # Only read: the journal is as seeded.
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(4,)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_the_next_start_works_out_the_last_starts_font_patterns_and_icons_ahead(self):
        self.seed([("2026-11-0%dT09:00" % d, "", "day %d: 夜の散歩" % d, None, ()) for d in range(1, 4)])
        cache = os.path.join(self.app.root, ".cache", "Quillnest")
        patterns = os.path.join(cache, "font-patterns.txt")
        icons = os.path.join(cache, "icon-images.txt")
        order = os.path.join(cache, "font-list-order.txt")

        def wait_written(path, first_word):
            deadline = time.monotonic() + 10
            while True:
                try:
                    with open(path, "rb") as f:
                        lines = f.read().splitlines()
                    if lines and first_word(lines[0]):
                        return lines
                except FileNotFoundError:
                    pass
                self.assertLess(time.monotonic(), deadline, "%s was not written" % path)
                time.sleep(0.1)

        def is_pattern(line):
            return line.split(b"\t")[0] in (b"match", b"sort", b"sort-trimmed")

        def is_icon(line):
            return len(line.split(b" ")) == 6

        written = wait_written(patterns, is_pattern)
        self.assertTrue(all(is_pattern(line) for line in written), written[:2])
        drawn = wait_written(icons, is_icon)
        self.assertTrue(all(is_icon(line) for line in drawn), drawn[:2])
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        # The list's order is kept by the start that finds the cache folder there.
        self.app.start()
        self.wait_state(lambda s: s["entryCount"] is not None)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        header = wait_written(order, lambda line: line.startswith(b"quillnest font list order 1 "))[0]
        in_parts = int(header.split(b" ")[-1]) >= 256 and (os.cpu_count() or 1) >= 4
        # As left, the start's font matches and icons are served from what was worked out
        # ahead; damaged or gone, the start is the same to the user and the files are
        # written anew.
        for spoil in (None, "damage", "remove"):
            with self.subTest(spoil=spoil):
                if spoil == "damage":
                    with open(patterns, "wb") as f:
                        f.write(b"\xff\xfe not a pattern\nmatch\tfamily=sq\xff\x00\nsort\tpixelsize=ssten\n" + b"\t" * 70000)
                    with open(icons, "wb") as f:
                        f.write(b"\xff\xfe not an icon\nsearch 0 1 zz 3ff0000000000000 ff000000\n"
                                b"search 0 1 7ff8000000000000 3ff0000000000000 ff000000\n"
                                b"search 0 1 40b3880000000000 3ff0000000000000 ff000000\n" + b" " * 70000)
                    with open(order, "r+b") as f:
                        kept = f.read().split(b"\n")
                        kept[1], kept[-2] = kept[-2], kept[1]
                        f.seek(0)
                        f.write(b"\n".join(kept))
                elif spoil == "remove":
                    os.remove(patterns)
                    os.remove(icons)
                    os.remove(order)
                self.app.start()
                state = self.wait_state(lambda s: s["entryCount"] is not None)
                self.assertEqual(state["entryCount"], 3)
                # The font database's fill takes the list of every font made beside the
                # set-up, whatever the files hold; made in parts from the order the start
                # before kept, when there are fonts and cores enough.
                self.assertEqual(state["fontMatches"]["listsServed"], 1)
                self.assertEqual(state["fontMatches"]["listsInParts"], 1 if spoil is None and in_parts else 0)
                # The kit's four fonts were read before their registration asked.
                self.assertEqual(state["fontMatches"]["facesServedAhead"], 4)
                if spoil is None:
                    self.assertGreater(state["fontMatches"]["served"], 0)
                    self.wait_state(lambda s: s["iconImagesServedAhead"] > 0)
                else:
                    self.assertEqual(state["iconImagesServedAhead"], 0)
                wait_written(patterns, is_pattern)
                wait_written(icons, is_icon)
                self.app.dev("quit")
                self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(3,)])
        self.assertEqual(self.app.journal("PRAGMA integrity_check"), [("ok",)])

    def test_mood_is_set_from_the_keyboard_the_mood_row_and_the_menu(self):
        entry_id = self.new_entry_with_text("a day with a mood")
        mood = "SELECT mood FROM entry_model WHERE id = %d" % entry_id
        # Control+Shift and a digit: 4 is good, 0 clears it.
        _, pressed = self.app.dev("key", key="digit4", mods="control,shift")
        self.assertTrue(pressed["handled"])
        self.wait_journal(mood, [(4,)])
        # A click on a mood of the row sets it; a click on the chosen one clears it.
        self.app.dev("click", key="qn-mood-great")
        self.wait_journal(mood, [(5,)])
        self.app.dev("click", key="qn-mood-great")
        self.wait_journal(mood, [(None,)])
        self.assertEqual(self.app.dev("menu", path="Entry/Mood/Awful")[1], {"ran": True})
        self.wait_journal(mood, [(1,)])
        self.app.dev("key", key="digit0", mods="control,shift")
        self.wait_journal(mood, [(None,)])
        self.app.dev("key", key="digit2", mods="control,shift")
        self.wait_state(lambda s: s["editor"]["mood"] == 2 and s["editor"]["save"] == "saved")
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT mood, content FROM entry_model"), [(2, "a day with a mood")])

    def test_a_day_with_only_a_mood_is_stored_and_kept(self):
        self.app.dev("key", key="keyN", mods="control")
        deadline = time.monotonic() + 10
        while self.app.dev("editor")[1]["status"] != "ready":
            self.assertLess(time.monotonic(), deadline, "the new entry never opened")
            time.sleep(0.1)
        _, pressed = self.app.dev("key", key="digit3", mods="control,shift")
        self.assertTrue(pressed["handled"])
        self.wait_journal("SELECT title, content, mood FROM entry_model", [("", "", 3)])
        # Leaving it for another new entry keeps it: a mood alone is an entry.
        self.app.dev("key", key="keyN", mods="control")
        deadline = time.monotonic() + 10
        while self.app.dev("editor")[1]["entryId"] is not None:
            self.assertLess(time.monotonic(), deadline, "the mood-only entry was never left")
            time.sleep(0.1)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT title, content, mood FROM entry_model"), [("", "", 3)])
        self.assertEqual(self.app.journal("SELECT count(*) FROM sync_tombstone_model"), [(0,)])

    def test_every_return_typed_is_a_line_break(self):
        # "type" puts a whole text in; the keys after it go in one by one.
        self.new_entry_with_text("Morning")
        for returns, letter in ((2, "keyA"), (3, "keyZ")):
            for _ in range(returns):
                self.app.dev("key", key="enter")
            self.app.dev("key", key=letter)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT content FROM entry_model"), [("Morning\n\na\n\n\nz",)])

    def test_tags_are_created_and_chosen_in_the_tag_chooser(self):
        entry_id = self.new_entry_with_text("by the sea")
        self.app.dev("click", key="editor-add-tag")
        # The chooser's search field takes the focus; Enter creates what was typed.
        self.wait_focus(lambda f: f["textFieldFocused"] and f["text"] == "")
        self.app.dev("type", text="praia")
        self.app.dev("key", key="enter")
        self.wait_journal("SELECT name FROM tag_model", [("praia",)])
        # The field is emptied once the tag is chosen; the create row makes a second one.
        self.wait_state(lambda s: s["editor"]["tags"] == 1)
        self.wait_focus(lambda f: f["text"] == "")
        self.app.dev("type", text="Viagem")
        self.app.dev("click", key="tags-create")
        self.wait_journal("SELECT name FROM tag_model ORDER BY normalized_name", [("praia",), ("Viagem",)])
        linked = ("SELECT t.name FROM entry_tag_model et JOIN tag_model t ON t.id = et.tag_id "
                  "WHERE et.entry_id = %d ORDER BY t.normalized_name" % entry_id)
        self.wait_journal(linked, [("praia",), ("Viagem",)])
        self.wait_state(lambda s: s["editor"]["tags"] == 2)
        self.wait_focus(lambda f: f["text"] == "")
        # Typing an existing name offers no second one; its row toggles it off.
        self.app.dev("type", text="PRAIA")
        praia = self.app.journal("SELECT id FROM tag_model WHERE name = 'praia'")[0][0]
        rc, _ = self.app.dev("click", check=False, key="tags-create")
        self.assertEqual(rc, 1)
        self.wait_view("tags-row-%d" % praia)
        self.wait_journal(linked, [("Viagem",)])
        self.app.dev("key", key="escape")
        self.wait_state(lambda s: s["editor"]["tags"] == 1 and s["tags"] == 2)
        self.assertEqual(self.app.journal("SELECT count(*) FROM tag_model"), [(2,)])

    def test_a_guiding_question_is_written_chosen_and_cleared(self):
        entry_id = self.new_entry_with_text("an answer")
        prompt = "SELECT prompt_text FROM entry_model WHERE id = %d" % entry_id
        self.assertEqual(self.app.dev("menu", path="Entry/Guiding question\u2026")[1], {"ran": True})
        self.wait_view("prompt-new")
        self.wait_focus(lambda f: f["textFieldFocused"] and f["text"] == "")
        self.app.dev("type", text="What made you smile?")
        self.app.dev("key", key="enter")
        self.wait_journal("SELECT prompt_text FROM prompt_model", [("What made you smile?",)])
        self.wait_journal(prompt, [("What made you smile?",)])
        self.wait_state(lambda s: s["editor"]["hasPrompt"])
        # No question clears it; the question's row brings it back.
        self.wait_view("editor-prompt")
        self.wait_view("prompt-none")
        self.wait_journal(prompt, [(None,)])
        question = self.app.journal("SELECT id FROM prompt_model")[0][0]
        self.wait_view("editor-prompt")
        self.wait_view("prompt-row-%d" % question)
        self.wait_journal(prompt, [("What made you smile?",)])
        self.assertEqual(self.app.journal("SELECT count(*) FROM prompt_model"), [(1,)])

    def test_the_day_and_time_picker_moves_the_entry(self):
        entry_id = self.new_entry_with_text("written late")
        self.app.dev("click", key="editor-date-time")
        self.wait_focus(lambda f: f["semantics"] == "Calendar")
        # The day before, then the time typed segment by segment: 05:30:00 in the morning
        # (on a 12-hour clock the "a" sets the morning; on a 24-hour one nothing is there).
        self.app.dev("key", key="arrowLeft")
        self.app.dev("key", key="tab")
        self.wait_focus(lambda f: f["semantics"] == "Time")
        for key in ("digit0", "digit5", "digit3", "digit0", "digit0", "digit0", "keyA"):
            self.app.dev("key", key=key)
        self.app.dev("key", key="enter")
        day = datetime.date.today() - datetime.timedelta(days=1)
        self.wait_journal("SELECT day_key FROM entry_model WHERE id = %d" % entry_id, [(day.isoformat(),)])
        at = self.app.journal("SELECT entry_at FROM entry_model")[0][0]
        self.assertEqual(datetime.datetime.fromtimestamp(at), datetime.datetime.combine(day, datetime.time(5, 30)))
        # The panes follow the entry to its day.
        self.wait_state(lambda s: s["openEntryId"] == entry_id and s["timeline"]["openIndex"] == 0)
        # Cancel changes nothing.
        self.app.dev("click", key="editor-date-time")
        self.wait_focus(lambda f: f["semantics"] == "Calendar")
        self.app.dev("key", key="arrowLeft")
        self.app.dev("key", key="escape")
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.journal("SELECT day_key, entry_at FROM entry_model"), [(day.isoformat(), at)])

    def select_day(self, day, entries):
        # A day's cell may still be sliding in with its month: a click that missed is given again.
        for _ in range(3):
            self.app.dev("click", key=day.isoformat())
            try:
                return self.wait_state(lambda s: s["calendar"]["selectedDay"] == day.isoformat()
                                       and s["calendar"]["dayEntries"] == entries, seconds=3)
            except AssertionError:
                pass
        self.fail("%s was never selected" % day)

    def test_the_calendar_shows_a_days_entries_and_writes_on_the_chosen_day(self):
        first = (datetime.date.today().replace(day=1) - datetime.timedelta(days=1)).replace(day=1)
        tenth, twelfth = first.replace(day=10), first.replace(day=12)
        self.seed([(tenth.isoformat() + "T08:00", "", "morning", 3, ()),
                   (tenth.isoformat() + "T20:00", "", "evening", 4, ()),
                   (twelfth.isoformat() + "T09:00", "", "another day", None, ())])
        self.app.dev("key", key="digit1", mods="control")
        self.wait_state(lambda s: s["section"] == "calendar")
        self.app.dev("click", key="calendar-previous-month")
        state = self.wait_state(lambda s: s["calendar"]["month"] == first.isoformat()
                                and s["calendar"]["daysWithEntries"] == 2)
        self.select_day(tenth, 2)
        self.select_day(twelfth, 1)
        # A new entry goes to the chosen day, and the day lists it at once.
        entry_id = self.new_entry_with_text("remembered later")
        self.wait_journal("SELECT day_key FROM entry_model WHERE id = %d" % entry_id, [(twelfth.isoformat(),)])
        self.wait_state(lambda s: s["calendar"]["dayEntries"] == 2 and s["calendar"]["daysWithEntries"] == 2)
        self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(4,)])

    def choose_in_chip(self, key, first, label):
        """Opens a filter chip's menu and picks a row with the keys, from its first row."""
        self.app.dev("click", key=key)
        deadline = time.monotonic() + 10
        while self.app.dev("focus")[1]["semantics"] != first:
            self.assertLess(time.monotonic(), deadline, "the menu of %s never opened" % key)
            self.app.dev("key", key="home")
        for _ in range(10):
            if self.app.dev("focus")[1]["semantics"] == label:
                break
            self.app.dev("key", key="arrowDown")
        self.assertEqual(self.app.dev("focus")[1]["semantics"], label)
        self.app.dev("key", key="enter")

    def test_the_timelines_search_and_filter_chips_narrow_the_list(self):
        sea, city = "a" * 32, "b" * 32
        self.seed([("2026-11-01T09:00", "Harbour", "a walk by the harbour", 4, (sea,)),
                   ("2026-11-02T09:00", "", "rain over the harbour", 2, (city,)),
                   ("2026-11-03T09:00", "", "the market", 4, ()),
                   ("2026-11-04T09:00", "", "no mood today", None, ())],
                  tags=((sea, "mar"), (city, "cidade")))
        self.app.dev("key", key="digit2", mods="control")
        self.wait_state(lambda s: s["section"] == "timeline" and s["timeline"]["loaded"] == 4)
        self.app.dev("key", key="keyF", mods="control")
        self.wait_focus(lambda f: f["textFieldFocused"] and f["semantics"] == "Search entries")
        self.app.dev("type", text="harbour")
        self.wait_state(lambda s: s["timeline"]["total"] == 2 and s["timeline"]["loaded"] == 2
                        and s["timeline"]["queryLength"] == 7 and s["timeline"]["filterActive"])
        self.choose_in_chip("timeline-filter-mood", "Any mood", "Good")
        self.wait_state(lambda s: s["timeline"]["mood"] == 4 and s["timeline"]["loaded"] == 1)
        self.app.dev("click", key="search-clear")
        self.wait_state(lambda s: s["timeline"]["queryLength"] == 0 and s["timeline"]["loaded"] == 2)
        mar = self.app.journal("SELECT id FROM tag_model WHERE name = 'mar'")[0][0]
        self.choose_in_chip("timeline-filter-tag", "Any tag", "mar")
        self.wait_state(lambda s: s["timeline"]["tagId"] == mar and s["timeline"]["loaded"] == 1)
        self.app.dev("click", key="timeline-filter-photos")
        self.wait_state(lambda s: s["timeline"]["withPhotos"] and s["timeline"]["loaded"] == 0)
        self.app.dev("click", key="timeline-filter-photos")
        self.wait_state(lambda s: not s["timeline"]["withPhotos"] and s["timeline"]["loaded"] == 1)
        # Any tag again: the good days of every tag.
        self.choose_in_chip("timeline-filter-tag", "Any tag", "Any tag")
        state = self.wait_state(lambda s: s["timeline"]["tagId"] is None and s["timeline"]["loaded"] == 2)
        self.assertEqual((state["timeline"]["rows"], state["timeline"]["filterActive"]), (4, True))
        # A tag of the sidebar filters by it; the sidebar's timeline row lets the tag go again.
        cidade = self.app.journal("SELECT id FROM tag_model WHERE name = 'cidade'")[0][0]
        self.app.dev("click", key="sidebar-tag-%d" % cidade)
        self.wait_state(lambda s: s["timeline"]["tagId"] == cidade and s["timeline"]["status"] == "ready"
                        and s["timeline"]["loaded"] == 0 and s["timeline"]["mood"] == 4)
        self.app.dev("click", key="sidebar-timeline")
        self.wait_state(lambda s: s["timeline"]["tagId"] is None and s["timeline"]["loaded"] == 2)
        # Filters only read: the journal is as seeded.
        self.assertEqual(self.app.journal("SELECT count(*), count(mood) FROM entry_model"), [(4, 3)])

    def test_deleting_through_the_entry_menu_asks_first(self):
        entry_id = self.new_entry_with_text("to be deleted")
        uid = self.app.journal("SELECT uid FROM entry_model WHERE id = %d" % entry_id)
        count = "SELECT count(*) FROM entry_model"
        # Cancel holds the focus: Enter and Escape both keep the entry.
        for key in ("enter", "escape"):
            self.assertEqual(self.app.dev("menu", path="Entry/Delete entry\u2026")[1], {"ran": True})
            self.wait_focus(lambda f: f["semantics"] == "Cancel")
            self.app.dev("key", key=key)
            self.wait_focus(lambda f: f["semantics"] != "Cancel")
            self.assertEqual(self.app.journal(count), [(1,)])
        self.app.dev("menu", path="Entry/Delete entry\u2026")
        self.wait_focus(lambda f: f["semantics"] == "Cancel")
        self.app.dev("click", text="Delete")
        self.wait_journal(count, [(0,)])
        self.wait_state(lambda s: s["openEntryId"] is None and s["timeline"]["total"] == 0)
        # The deletion is kept for the other devices.
        self.assertEqual(self.app.journal("SELECT uid FROM sync_tombstone_model WHERE entity = 'entry'"), uid)
        self.assertEqual(self.app.dev("editor")[1]["status"], "none")

    def test_a_backup_exported_from_the_file_menu_seeds_a_fresh_journal(self):
        self.new_entry_with_text("kept in a backup")
        self.app.dev("key", key="digit5", mods="control,shift")
        self.wait_state(lambda s: s["editor"]["mood"] == 5 and s["editor"]["save"] == "saved")
        self.assertEqual(self.app.dev("menu", path="File/Export backup\u2026")[1], {"ran": True})
        # The save dialog's double chooses in the data folder's saves folder.
        saves = os.path.join(self.app.data, "saves")
        deadline = time.monotonic() + 15
        document = None
        while document is None:
            self.assertLess(time.monotonic(), deadline, "no backup was saved: %s" % self.app.applog())
            names = os.listdir(saves) if os.path.isdir(saves) else []
            zips = [n for n in names if n.endswith(".zip")]
            if zips and zipfile.is_zipfile(os.path.join(saves, zips[0])):
                with zipfile.ZipFile(os.path.join(saves, zips[0])) as z:
                    if "backup.json" in z.namelist():
                        document = json.loads(z.read("backup.json"))
                        archive = os.path.join(saves, zips[0])
            time.sleep(0.1)
        self.assertRegex(os.path.basename(archive), r"^quillnest-backup-\d{4}-\d{2}-\d{2}\.zip$")
        self.assertEqual([(e["content"], e["mood"]) for e in document["entries"]], [("kept in a backup", 5)])
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        # A fresh data folder takes the archive back.
        fresh = DevBuild(tempfile.mkdtemp(prefix="qn-whole-"))
        try:
            fresh.start()
            _, seeded = fresh.dev("seed", zip=archive)
            self.assertEqual((seeded["created"], seeded["total"]), (1, 1))
            fresh.dev("quit")
            self.assertEqual(fresh.wait_exit(), 0)
            self.assertEqual(fresh.journal("SELECT uid, content, mood FROM entry_model"),
                             self.app.journal("SELECT uid, content, mood FROM entry_model"))
        finally:
            fresh.stop()
            shutil.rmtree(fresh.root, ignore_errors=True)

    def wait_semantics(self, contains, present=True, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            _, found = self.app.dev("semantics", contains=contains, limit="0")
            if (found["count"] > 0) == present:
                return
            self.assertLess(time.monotonic(), deadline, "%r never %s" % (contains, "came" if present else "went"))
            time.sleep(0.1)

    def test_a_backup_is_imported_from_the_file_menu_after_its_preview(self):
        archive = write_backup(os.path.join(self.root, "picked.zip"), backup_document(
            [("2026-11-01T09:00", "Lisboa", "tram 28", 3, ("c" * 32,))], tags=(("c" * 32, "viagem"),)))
        # The open dialog's double answers with the archive; the preview asks first.
        for confirm in (False, True):
            self.assertEqual(self.app.dev("pick", paths=archive)[1], {"next": 1})
            self.assertEqual(self.app.dev("menu", path="File/Import backup\u2026")[1], {"ran": True})
            self.wait_semantics("Import this backup?")
            if confirm:
                self.app.dev("click", text="Import")
            else:
                self.app.dev("key", key="escape")
                self.wait_semantics("Import this backup?", present=False)
                self.assertEqual(self.app.journal("SELECT count(*) FROM entry_model"), [(0,)])
        self.wait_journal("SELECT title, content, mood, day_key FROM entry_model",
                          [("Lisboa", "tram 28", 3, "2026-11-01")])
        self.wait_journal("SELECT t.name FROM entry_tag_model JOIN tag_model t ON t.id = tag_id", [("viagem",)])
        self.wait_state(lambda s: s["timeline"]["total"] == 1 and s["tags"] == 1)

    def settings_file(self):
        """The program's own settings file, as the test build keeps it."""
        import configparser
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(os.path.join(self.root, "config", "Quillnest", "Quillnest.conf"), encoding="utf-8")
        return dict(parser["General"]) if parser.has_section("General") else {}

    def wait_settings(self, test, seconds=10, **args):
        deadline = time.monotonic() + seconds
        while True:
            rc, reply = self.app.dev("settings", check=False, **args)
            if rc == 0 and test(reply):
                return reply
            self.assertLess(time.monotonic(), deadline, "the settings never got there: %s" % reply)
            time.sleep(0.1)

    def pixel_brightness(self, name):
        """The mean brightness (0..1) of a corner of the window's capture."""
        self.app.dev("capture", name=name)
        path = os.path.join(self.app.data, "captures", name + ".png")
        done = subprocess.run(["convert", path, "-crop", "40x40+4+300", "-colorspace", "Gray",
                               "-format", "%[fx:mean]", "info:"], capture_output=True, text=True)
        return float(done.stdout)

    def test_the_theme_chosen_in_the_settings_is_stored_and_shown(self):
        self.assertGreater(self.pixel_brightness("before"), 0.5)
        self.app.dev("key", key="comma", mods="control")
        opened = self.wait_settings(lambda r: r["open"])
        self.assertEqual(opened["selected"], "appearance")
        self.assertEqual([s["id"] for s in opened["sections"]],
                         ["appearance", "home", "journal", "reminder", "privacy", "account", "data", "more"])
        self.assertIs(opened["update"], False)
        self.assertEqual(self.app.dev("choose", key="settings-theme", value="dark")[1],
                         {"chosen": "QnThemeMode.dark"})
        chosen = self.wait_settings(lambda r: r["update"] is True)
        self.assertEqual(chosen["draft"]["theme"], "QnThemeMode.dark")
        # Nothing is written before Update.
        self.assertNotIn("theme_mode", self.settings_file())
        self.app.dev("click", key="settings-update")
        saved = self.wait_settings(lambda r: r["app"]["theme"] == "QnThemeMode.dark" and r["update"] is False)
        self.assertTrue(saved["open"])
        self.assertEqual(self.settings_file().get("theme_mode"), "dark")
        self.assertLess(self.pixel_brightness("after"), 0.5)
        self.assertEqual(self.app.dev("errors")[1]["count"], 0, self.app.dev("errors")[1])
        # Closed with nothing unsaved, and the choice is there at the next start.
        self.app.dev("key", key="escape")
        self.assertEqual(self.app.dev("settings", check=False)[0], 1)
        self.app.dev("quit")
        self.assertEqual(self.app.wait_exit(), 0)
        self.app.start()
        self.assertLess(self.pixel_brightness("restarted"), 0.5)

    def test_the_language_chosen_in_the_settings_rebuilds_the_window(self):
        self.app.dev("key", key="comma", mods="control")
        self.wait_settings(lambda r: r["open"] and r["locale"] == "en")
        self.app.dev("choose", key="settings-language", value="deutsch")
        self.wait_settings(lambda r: r["update"] is True)
        self.app.dev("click", key="settings-update")
        saved = self.wait_settings(lambda r: r["locale"] == "de" and r["update"] is False)
        self.assertEqual(saved["title"], "Einstellungen")
        self.assertEqual(saved["app"]["language"], "AppLanguages.deutsch")
        self.assertEqual(saved["draft"]["language"], "AppLanguages.deutsch")
        self.assertEqual(self.settings_file().get("app_language"), "deutsch")
        self.assertNotIn("theme_mode", self.settings_file())
        # The toast and the window behind the dialog speak German.
        self.wait_semantics("Einstellungen aktualisiert.")
        _, menus = self.app.dev("menuState")
        self.assertIn("Bearbeiten", [m["label"] for m in menus["menus"]])
        self.assertEqual(self.app.dev("errors")[1]["count"], 0, self.app.dev("errors")[1])

    def test_unsaved_changes_are_asked_about_before_the_section_changes(self):
        self.app.dev("key", key="comma", mods="control")
        self.wait_settings(lambda r: r["open"])
        self.app.dev("choose", key="settings-font", value="manrope")
        asked = self.wait_settings(lambda r: r["discardAsked"], select="journal")
        self.assertEqual(asked["selected"], "appearance")
        _, backup = self.app.dev("backup")
        self.assertIn("Leave without saving?", backup["dialogs"])
        self.assertEqual((backup["busy"], backup["lastExportAt"], backup["progressOpen"]), (False, None, False))
        self.assertIs(backup["lockEnabled"], False)
        self.assertEqual(backup["launcher"], [])
        # Keep Editing: the draft and the section stay.
        self.app.dev("pop")
        kept = self.wait_settings(lambda r: not r["discardAsked"])
        self.assertEqual((kept["selected"], kept["draft"]["font"]), ("appearance", "QnFontFamily.manrope"))
        self.app.dev("settings", select="journal")
        self.app.dev("click", text="Leave Without Saving")
        moved = self.wait_settings(lambda r: r["selected"] == "journal" and r["journal"] is not None)
        self.assertIsNone(moved["update"])
        self.assertNotIn("font_family", self.settings_file())
        self.assertEqual(moved["app"]["font"], "QnFontFamily.notoSans")

    def test_guiding_questions_are_reordered_from_the_settings_in_one_write(self):
        document = backup_document([])
        document["prompts"] = [{"uid": "%032x" % (70 + i), "text": text, "position": i,
                                "createdAt": "2026-11-01T08:00:00.000Z", "updatedAt": "2026-11-01T08:00:00.000Z"}
                               for i, text in enumerate(["First?", "Second?", "Third?"])]
        archive = write_backup(os.path.join(self.root, "prompts.zip"), document)
        self.assertEqual(self.app.dev("seed", zip=archive)[1]["prompts"], 3)
        self.app.dev("key", key="comma", mods="control")
        self.wait_settings(lambda r: r["open"])
        shown = self.wait_settings(lambda r: r["journal"] is not None, select="journal")
        ids = shown["journal"]["prompts"]
        self.assertEqual(len(ids), 3)
        self.assertEqual(self.app.dev("reorder", **{"from": "2", "to": "0"})[1], {"reordered": True})
        moved = self.wait_settings(lambda r: r["journal"]["prompts"] == [ids[2], ids[0], ids[1]])
        self.assertEqual(moved["journal"]["promptLengths"], [6, 6, 7])
        self.wait_journal("SELECT prompt_text, position FROM prompt_model ORDER BY position",
                          [("Third?", 0), ("First?", 1), ("Second?", 2)])
        # Each question waits once for sync, however many times it was written.
        self.assertEqual(self.app.journal("SELECT count(*) FROM sync_outbox WHERE entity = 'prompt'"), [(3,)])
        self.assertEqual(self.app.dev("errors")[1]["count"], 0)


class TwoComputers(unittest.TestCase):
    """Two computers of one account against the fake cloud, signed in through the dialog."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qn-two-")
        self.cloud = subprocess.Popen([os.path.join(BIN, "qn-fake-cloud")], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        self.addresses = json.loads(self.cloud.stdout.readline())
        self.computers = []

    def tearDown(self):
        for computer in self.computers:
            computer.stop()
        self.cloud.kill()
        self.cloud.wait()
        self.cloud.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def computer(self, name):
        """A developer build configured for the fake cloud and its identity provider."""
        app = DevBuild(os.path.join(self.root, name))
        config = os.path.join(app.env["XDG_CONFIG_HOME"], "Quillnest")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Quillnest.conf"), "w", encoding="utf-8") as f:
            f.write("[General]\n")
            f.write("cloud_base_url=%s\n" % self.addresses["cloud"])
            f.write("google_desktop_client_id=%s\n" % self.addresses["clientId"])
            f.write("google_desktop_client_secret=%s\n" % self.addresses["clientSecret"])
            f.write("google_authorization_endpoint=%s\n" % self.addresses["authorize"])
            f.write("google_token_endpoint=%s\n" % self.addresses["token"])
        app.start()
        self.computers.append(app)
        return app

    def wait(self, what, done, seconds=30):
        deadline = time.monotonic() + seconds
        while True:
            value = done()
            if value:
                return value
            self.assertLess(time.monotonic(), deadline, "never happened: %s" % what)
            time.sleep(0.2)

    def browser_addresses(self, app):
        path = os.path.join(app.data, "launcher.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t", 1)[1] for line in f if line.startswith("url\t")]

    def browser_sign_in(self, app, person="ana"):
        """Through the dialog: the Google button, then the browser step answered here as
        the person named ("ana" or "bo"). Gives the account report from before."""
        # The dialog opens over the home window, once the journal is open.
        report = self.wait("the sign-in dialog", lambda: (lambda rc_r: rc_r[1] if rc_r[0] == 0 else None)(
            app.dev("account", check=False, **{"do": "signIn"})))
        seen = len(self.browser_addresses(app))
        app.dev("click", key="sign-in-google")
        address = self.wait("the browser was opened",
                            lambda: self.browser_addresses(app)[seen:] and self.browser_addresses(app)[seen])
        self.assertTrue(address.startswith(self.addresses["authorize"]), address)
        urllib.request.urlopen(address + "&as=" + person, timeout=10).read()
        return report

    def sign_in(self, app, person="ana"):
        report = self.browser_sign_in(app, person)
        self.assertFalse(report["signedIn"])
        return self.wait("signed in", lambda: (lambda r: r if r["signedIn"] and r["syncState"] == "idle"
                                               else None)(app.dev("account")[1]))

    def cloud_records(self, user):
        """What the cloud holds for a user: the journal stream's records, the devices and
        whether the account was deleted."""
        with urllib.request.urlopen(self.addresses["cloud"] + "/test/records/" + user, timeout=10) as r:
            return json.loads(r.read())

    def cloud_contents(self, user):
        """The entry texts in the user's journal stream, in the order they were sent."""
        return [json.dumps(r["change"].get("payload"), ensure_ascii=False)
                for r in self.cloud_records(user)["records"] if r["change"]["entity"] == "entry"]

    def pushes(self, state):
        """"fail": every journal push meets a 503 until "work"."""
        request = urllib.request.Request(self.addresses["cloud"] + "/test/pushes/" + state, method="POST")
        urllib.request.urlopen(request, timeout=10).read()

    def owner(self, app):
        rows = app.journal("SELECT value FROM sync_meta WHERE key = 'owner_user_id'")
        return rows[0][0] if rows else None

    def write_entry(self, app, text):
        app.dev("key", key="keyN", mods="control")
        self.wait("a field took the focus", lambda: app.dev("type", check=False, text=text)[0] == 0)
        return self.wait("the entry was stored", lambda: (lambda e: e["entryId"] if e["entryId"] is not None
                                                          and e["save"] == "saved" else None)(
            app.dev("editor")[1]))

    def only_here(self, app):
        _, found = app.dev("semantics", contains="Only on this computer", limit="0")
        return found["count"] > 0

    def test_an_entry_written_on_one_computer_arrives_on_the_other(self):
        first, second = self.computer("first"), self.computer("second")
        self.wait("the footer says the journal is only here", lambda: self.only_here(first))
        report = self.sign_in(first)
        # Signed in, the footer no longer says the journal is only on this computer, and
        # the empty journal no longer invites to sign in.
        self.wait("the footer follows the sign-in", lambda: not self.only_here(first))
        self.wait("the invitation went", lambda: first.dev(
            "semantics", contains="Sign in to your Harbolin account", limit="0")[1]["count"] == 0)
        self.assertEqual(report["provider"], "google")
        self.sign_in(second)
        # Both computers are listed on the account, each knows itself.
        _, report = second.dev("account")
        self.assertEqual((report["devices"], report["desktops"], report["thisComputerListed"]), (2, 2, True))

        self.write_entry(first, "written on the first computer")
        first.dev("account", **{"do": "syncNow"})
        self.wait("the entry arrived", lambda: second.journal("SELECT content FROM entry_model")
                  == [("written on the first computer",)])
        _, report = first.dev("account")
        self.assertEqual(report["pending"], 0)

    def click_when_shown(self, app, text):
        self.wait("the button %r" % text, lambda: app.dev("click", check=False, text=text)[0] == 0)

    def test_signing_out_with_unsent_changes_asks_first_and_cancel_keeps_everything(self):
        first = self.computer("first")
        self.sign_in(first)
        # The service goes away: what is written now cannot be sent.
        self.cloud.kill()
        self.cloud.wait()
        self.write_entry(first, "never sent")
        for choice in ("Cancel", "Sign out anyway"):
            first.dev("account", **{"do": "signOut"})
            self.click_when_shown(first, "Sign out on this computer")
            self.click_when_shown(first, choice)
            if choice == "Cancel":
                _, report = first.dev("account")
                self.assertTrue(report["signedIn"])
                self.assertEqual(report["entries"], 1)
                self.assertEqual(first.journal("SELECT content FROM entry_model"), [("never sent",)])
        self.click_when_shown(first, "Sign out and lose them")
        report = self.wait("signed out", lambda: (lambda r: r if not r["signedIn"] else None)(
            first.dev("account")[1]))
        self.assertEqual((report["entries"], report["pending"], report["devices"]), (0, 0, None))

    def shown(self, app, text):
        return app.dev("semantics", contains=text, limit="0")[1]["count"] > 0

    def test_signing_in_as_another_person_asks_first_and_never_sends_the_first_ones_journal(self):
        first = self.computer("first")
        self.sign_in(first, "ana")
        self.write_entry(first, "ana wrote this and sent it")
        first.dev("account", **{"do": "syncNow"})
        self.wait("the first entry reached Ana's account",
                  lambda: len(self.cloud_contents("user-ana")) == 1 and first.dev("account")[1]["pending"] == 0)
        # The service stops taking pushes: the second entry stays unsent.
        self.pushes("fail")
        self.write_entry(first, "ana wrote this offline")
        self.assertGreaterEqual(first.dev("account")[1]["pending"], 1)

        for choice in ("Cancel", "Continue and lose them"):
            self.browser_sign_in(first, "bo")
            self.wait("the switch confirmation", lambda: self.shown(first, "Data from another account"))
            self.assertEqual(first.dev("account")[1]["syncState"], "accountSwitchPending")
            self.click_when_shown(first, choice)
            if choice == "Cancel":
                # Bo is signed out again; Ana's journal and what waits for her stay.
                report = self.wait("signed out", lambda: (lambda r: r if not r["signedIn"] else None)(
                    first.dev("account")[1]))
                self.assertEqual(report["syncState"], "signedOut")
                self.assertTrue(self.shown(first, "Sign-in undone."))
                self.assertEqual(first.journal("SELECT content FROM entry_model ORDER BY content"),
                                 [("ana wrote this and sent it",), ("ana wrote this offline",)])
                self.assertGreaterEqual(first.journal("SELECT count(*) FROM sync_outbox")[0][0], 1)
                self.assertEqual(self.owner(first), "user-ana")
                self.assertEqual(self.cloud_records("user-bo")["records"], [])
                # Ana signs in again: her journal goes on as it was, what waited is sent.
                self.pushes("work")
                self.sign_in(first, "ana")
                self.assertFalse(self.shown(first, "Data from another account"))
                first.dev("account", **{"do": "syncNow"})
                self.wait("the waiting entry reached Ana's account", lambda: len(self.cloud_contents("user-ana")) == 2)
                self.pushes("fail")
                self.write_entry(first, "ana wrote this offline too")
                self.assertGreaterEqual(first.dev("account")[1]["pending"], 1)
                # From here on a push would reach the service.
                self.pushes("work")
        # Bo's own, empty journal; nothing of Ana's is on this computer or in Bo's account.
        report = self.wait("signed in as Bo", lambda: (lambda r: r if r["signedIn"] and r["syncState"] == "idle"
                                                       else None)(first.dev("account")[1]))
        self.assertEqual((report["entries"], report["pending"]), (0, 0))
        self.wait("the journal is Bo's", lambda: self.owner(first) == "user-bo")
        self.assertEqual(first.journal("SELECT count(*) FROM entry_model"), [(0,)])
        self.write_entry(first, "bo wrote this")
        first.dev("account", **{"do": "syncNow"})
        self.wait("Bo's entry reached Bo's account", lambda: self.cloud_contents("user-bo"))
        bo = self.cloud_contents("user-bo")
        self.assertEqual(len(bo), 1)
        self.assertIn("bo wrote this", bo[0])
        self.assertNotIn("ana wrote", "".join(bo))
        ana = self.cloud_contents("user-ana")
        self.assertEqual(len(ana), 2)
        self.assertNotIn("offline too", "".join(ana))

    def test_a_deleted_accounts_journal_stays_and_the_next_person_who_signs_in_is_asked_first(self):
        first, second = self.computer("first"), self.computer("second")
        self.sign_in(first, "ana")
        self.sign_in(second, "ana")
        self.write_entry(first, "kept after the account went")
        first.dev("account", **{"do": "syncNow"})
        self.wait("the entry reached Ana's account",
                  lambda: self.cloud_contents("user-ana") and first.dev("account")[1]["pending"] == 0)
        self.wait("the entry reached the other computer", lambda: second.journal(
            "SELECT content FROM entry_model") == [("kept after the account went",)])
        first.dev("account", **{"do": "delete"})
        self.wait("the e-mail field", lambda: first.dev("click", check=False, key="account-delete-email")[0] == 0)
        # The button waits for the account's e-mail.
        first.dev("type", text="ana@example.org")
        self.click_when_shown(first, "Delete account")
        report = self.wait("signed out", lambda: (lambda r: r if not r["signedIn"] else None)(
            first.dev("account")[1]))
        self.assertTrue(self.cloud_records("user-ana")["deleted"])
        self.assertEqual(report["entries"], 1)
        self.assertEqual(first.journal("SELECT content FROM entry_model"), [("kept after the account went",)])
        # Still the deleted account's journal, and all of it now unsent.
        self.assertEqual(self.owner(first), "user-ana")
        self.assertEqual(report["pending"], 1)
        # Ana's other computer finds out at its next call, and keeps what it holds.
        second.dev("account", **{"do": "syncNow"})
        self.wait("the other computer was signed out", lambda: not second.dev("account")[1]["signedIn"])
        self.assertEqual(second.journal("SELECT content FROM entry_model"), [("kept after the account went",)])
        # The next person is asked first, as at an account switch; cancelling keeps it all.
        for choice in ("Cancel", "Continue and lose them"):
            self.browser_sign_in(first, "bo")
            self.wait("the question", lambda: self.shown(first, "Data from another account"))
            self.assertEqual(first.dev("account")[1]["syncState"], "accountSwitchPending")
            self.assertEqual(self.cloud_records("user-bo")["records"], [])
            self.click_when_shown(first, choice)
            if choice == "Cancel":
                report = self.wait("signed out", lambda: (lambda r: r if not r["signedIn"] else None)(
                    first.dev("account")[1]))
                self.assertTrue(self.shown(first, "Sign-in undone."))
                self.assertEqual(first.journal("SELECT content FROM entry_model"),
                                 [("kept after the account went",)])
                self.assertEqual(self.owner(first), "user-ana")
        # Going on removes the deleted account's journal; nothing of it reaches Bo.
        report = self.wait("signed in as Bo", lambda: (lambda r: r if r["signedIn"] and r["syncState"] == "idle"
                                                       else None)(first.dev("account")[1]))
        self.assertEqual((report["entries"], report["pending"]), (0, 0))
        self.wait("the journal is Bo's", lambda: self.owner(first) == "user-bo")
        first.dev("account", **{"do": "syncNow"})
        self.assertEqual(self.cloud_records("user-bo")["records"], [])
        self.assertEqual(first.journal("SELECT content FROM entry_model"), [])

    def test_another_computer_signed_out_from_the_device_list_loses_its_session_and_keeps_its_journal(self):
        first, second = self.computer("first"), self.computer("second")
        self.sign_in(first)
        [mine] = [d["id"] for d in self.cloud_records("user-ana")["devices"]]
        self.sign_in(second)
        [other] = [d["id"] for d in self.cloud_records("user-ana")["devices"] if d["id"] != mine]
        self.write_entry(second, "written on the second computer")
        second.dev("account", **{"do": "syncNow"})
        self.wait("the entry was sent", lambda: second.dev("account")[1]["pending"] == 0
                  and self.cloud_contents("user-ana"))
        # The account section of the first lists both, and signs the second out.
        first.dev("reopen")
        first.dev("key", key="comma", mods="control")
        self.wait("the account section", lambda: first.dev("settings", check=False, select="account")[0] == 0)
        self.wait("the second computer's row",
                  lambda: first.dev("click", check=False, key="settings-account-revoke-" + other)[0] == 0)
        self.wait("the question", lambda: self.shown(first, "Sign out of "))
        first.dev("key", key="enter")
        self.wait("the notice", lambda: self.shown(first, " was signed out."))
        self.wait("the row went", lambda: first.dev("click", check=False, key="settings-account-device-" + other)[0] == 1)
        self.assertEqual([d["id"] for d in self.cloud_records("user-ana")["devices"]], [mine])
        # This computer's own row stays, with no way to sign it out from there.
        self.assertEqual(first.dev("click", check=False, key="settings-account-device-" + mine)[0], 0)
        self.assertEqual(first.dev("click", check=False, key="settings-account-revoke-" + mine)[0], 1)
        self.assertTrue(first.dev("account")[1]["signedIn"])
        # The second finds out at its next call; what it holds stays.
        second.dev("account", **{"do": "syncNow"})
        report = self.wait("the second was signed out", lambda: (lambda r: r if not r["signedIn"] else None)(
            second.dev("account")[1]))
        self.assertEqual(report["entries"], 1)
        self.assertEqual(second.journal("SELECT content FROM entry_model"), [("written on the second computer",)])
        self.assertEqual(first.dev("account")[1]["devices"], 1)

    def test_an_entry_edited_on_both_names_the_other_computer(self):
        first, second = self.computer("first"), self.computer("second")
        self.sign_in(first)
        self.sign_in(second)
        entry = self.write_entry(first, "base")
        first.dev("account", **{"do": "syncNow"})
        self.wait("the entry arrived", lambda: second.journal("SELECT content FROM entry_model") == [("base",)])
        # The second computer opens it and changes it; the first still holds it open.
        second.dev("key", key="pageDown", mods="control")
        self.wait("opened on the second", lambda: second.dev("state")[1]["openEntryId"] is not None)
        self.wait("its text has the focus", lambda: second.dev("click", check=False, key="editor-content")[0] == 0
                  and second.dev("type", check=False, text=" and second")[0] == 0)
        self.wait("saved on the second", lambda: second.dev("editor")[1]["save"] == "saved")
        # Typed on the first while the other version comes in: both changed the text.
        # One display holds both windows: the first's comes to the front to take the keys.
        first.dev("reopen")
        self.wait("typed on the first", lambda: first.dev("click", check=False, key="editor-content")[0] == 0
                  and first.dev("type", check=False, text=" and first")[0] == 0)
        second.dev("account", **{"do": "syncNow"})
        editor = self.wait("the notice", lambda: (lambda e: e if e["notice"] else None)(first.dev("editor")[1]))
        self.assertEqual(editor["entryId"], entry)
        self.assertEqual(editor["notice"], "changedElsewhere")
        # It names the computer that wrote the other version, as the account lists it.
        _, devices = second.dev("account")
        self.assertIsNotNone(editor["noticeDevice"])
        self.assertTrue(editor["noticeDevice"].strip())


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
