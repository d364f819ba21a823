#!/usr/bin/env python3
"""Starts the developer build on a copy of a journal, runs "bench" and prints its figures.

bench_run.py BIN_DIR JOURNAL.sqlite SIZE WORK_DIR
Also starts it five times more and prints process start → first full frame (the
timeline's rows drawn, when the metrics file gets openToFirstPageMs).
"""
import json
import os
import shutil
import subprocess
import sys
import time

BIN, JOURNAL, SIZE, WORK = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]


class Run:
    def __init__(self, root):
        self.root = root
        run = os.path.join(root, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, TMPDIR=root, HOME=root, XDG_RUNTIME_DIR=run,
                        XDG_CONFIG_HOME=os.path.join(root, "config"),
                        XDG_DATA_HOME=os.path.join(root, "data"))
        self.env.pop("QT_QPA_PLATFORM", None)
        # A scenario over 100,000 entries runs for minutes.
        self.env["QN_DEV_TIMEOUT_MS"] = "1800000"
        self.data = os.path.join(root, "quillnest-test")
        os.makedirs(self.data, exist_ok=True)
        shutil.copy(JOURNAL, os.path.join(self.data, "quillnest.sqlite"))
        self.metrics = os.path.join(self.data, "metrics.json")

    def start(self):
        self.log = open(os.path.join(self.root, "app.log"), "ab")
        self.started = time.time_ns()
        self.process = subprocess.Popen([os.path.join(BIN, "quillnest")], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def first_page(self, seconds=120):
        """Milliseconds from process start to the metrics file's first page, and the
        app's own openToFirstPageMs."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SystemExit("bench: the program ended: " + open(self.log.name).read())
            try:
                with open(self.metrics) as f:
                    values = json.load(f)
                if "openToFirstPageMs" in values:
                    wall = (os.stat(self.metrics).st_mtime_ns - self.started) / 1e6
                    return wall, values["openToFirstPageMs"]
            except (OSError, ValueError):
                pass
            time.sleep(0.005)
        raise SystemExit("bench: no first page within %d s" % seconds)

    def dev(self, command, timeout=1800, **args):
        words = [os.path.join(BIN, "qn-dev"), command] + ["%s=%s" % kv for kv in args.items()]
        done = subprocess.run(words, env=self.env, capture_output=True, text=True,
                              timeout=timeout)
        if done.returncode != 0:
            raise SystemExit("bench: %s failed: %s %s" % (command, done.stdout, done.stderr))
        return json.loads(done.stdout)

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.log.close()


def summary(s):
    if not s or s.get("n", 0) == 0:
        return "none"
    return "median %d ms (min %d, max %d, n %d)" % (s["medianMs"], s["minMs"], s["maxMs"], s["n"])


def frames(f):
    if "error" in f:
        return f["error"]
    return ("%d frames, build p99 %.1f ms max %.1f ms, raster p99 %.1f ms max %.1f ms, "
            "%d over 16.7 ms" % (f["frames"], f["buildP99Us"] / 1000, f["buildMaxUs"] / 1000,
                                 f["rasterP99Us"] / 1000, f["rasterMaxUs"] / 1000,
                                 f["overBudget"]))


def mib(n):
    return "%.0f MiB" % (n / 1048576)


os.makedirs(WORK, exist_ok=True)
run = Run(os.path.join(WORK, "bench"))
run.start()
run.first_page()
report = run.dev("bench", what="all")
typing = run.dev("bench", what="type")["type"]
common = run.dev("bench", what="search", q="café|manhã|casa|noite|vento")["search"]
run.stop()

print("== %d entries ==" % SIZE)
print("memory: %s before, %s after, peak %s; pixmap cache %s" % (
    mib(report["rssBytes"]), mib(report["rssBytesAfter"]), mib(report["maxRssBytes"]),
    mib(report["imageCacheBytes"])))
print("month change: " + summary(report["month"]))
print("open entry: " + summary(report["open"]))
s = report["search"]
print("first search of each of five queries never searched before (up to %d words, %d found): "
      "rows %s; counted %s" % (s.get("words", 0), s.get("found", 0), summary(s),
                               summary(s["counted"])))
print("first search of five common words (%d found): rows %s; counted %s" % (
    common.get("found", 0), summary(common), summary(common["counted"])))
sc = report["scroll"]
print("scroll: %s; %d moves in %d ms, %d loaded, reached end: %s" % (
    frames(sc), sc.get("moves", 0), sc.get("ms", 0), sc.get("loaded", 0), sc.get("reachedEnd")))
if "error" in typing:
    print("typing: " + typing["error"])
else:
    print("typing: %s; %d chars in %d ms into a text of %d, %d saves" % (
        frames(typing), typing["chars"], typing["ms"], typing["lengthBefore"], typing["saves"]))
print("openToFirstPageMs of that run: %s" % report.get("openToFirstPageMs"))

walls, own = [], []
for i in range(5):
    r = Run(os.path.join(WORK, "start-%d" % i))
    r.start()
    wall, first = r.first_page()
    r.stop()
    walls.append(wall)
    own.append(first)
walls.sort()
own.sort()
print("process start to first full frame (median of 5): %.0f ms (start-up to first page %d ms)"
      % (walls[2], own[2]))
