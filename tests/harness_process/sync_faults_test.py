#!/usr/bin/env python3
"""Whole-process cases of sync faults against qn-fake-cloud: two computers of one
account, signed in through the dialog, while the service refuses the live channel,
sends stale notices, loses token replies or has its photo store down.
Usage: sync_faults_test.py BIN_DIR
"""
import json
import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process_test as wp  # noqa: E402


class SyncFaults(wp.TwoComputers):
    """The sync faults an independent implementation of the service showed."""

    def control(self, path):
        request = urllib.request.Request(self.addresses["cloud"] + "/test/" + path, method="POST")
        with urllib.request.urlopen(request, timeout=10) as r:
            body = r.read()
        return json.loads(body) if body else None

    def look(self, path):
        with urllib.request.urlopen(self.addresses["cloud"] + "/test/" + path, timeout=10) as r:
            return json.loads(r.read())

    def calls(self, method, path):
        return self.look("count/%s/%s" % (method, path.lstrip("/")))["count"]

    def sockets(self):
        return self.look("live/sockets")["sockets"]

    def synced(self, app):
        first_report = app.dev("account")[1]
        return first_report["signedIn"] and first_report["syncState"] == "idle" and first_report["pending"] == 0

    def test_a_live_channel_refused_with_401_signs_no_one_out(self):
        first, second = self.computer("first"), self.computer("second")
        self.sign_in(first)
        self.sign_in(second)
        self.wait("both live channels are open", lambda: self.sockets() == 2)
        handshakes = self.calls("GET", "/v1/sync/quillnest/ws")
        self.control("live/refuse/401")
        # Each computer tries again, more than once, and stays signed in.
        self.wait("the channels were refused again and again",
                  lambda: self.calls("GET", "/v1/sync/quillnest/ws") >= handshakes + 4, seconds=45)
        for app in (first, second):
            report = app.dev("account")[1]
            self.assertTrue(report["signedIn"])
            self.assertNotEqual(report["syncState"], "signedOut")
        # The sync calls still work: an entry goes from one to the other.
        self.write_entry(first, "written while the channel was refused")
        first.dev("account", **{"do": "syncNow"})
        self.wait("the entry reached the account", lambda: self.cloud_contents("user-ana"))
        second.dev("account", **{"do": "syncNow"})
        self.wait("the entry arrived", lambda: second.journal("SELECT content FROM entry_model") == [
            ("written while the channel was refused",)])
        # Taken again, the channels come back by themselves.
        self.control("live/refuse/none")
        self.wait("both live channels are open again", lambda: self.sockets() == 2, seconds=90)
        self.assertTrue(first.dev("account")[1]["signedIn"])
        self.assertTrue(second.dev("account")[1]["signedIn"])

    def test_a_stale_live_notice_sends_nothing_again(self):
        first = self.computer("first")
        self.sign_in(first)
        for n in range(3):
            self.write_entry(first, "entry %d" % n)
        first.dev("account", **{"do": "syncNow"})
        self.wait("the entries reached the account",
                  lambda: len(self.cloud_contents("user-ana")) >= 3 and self.synced(first))
        self.wait("the live channel is open", lambda: self.sockets() == 1)
        records = len(self.cloud_records("user-ana")["records"])
        pushes = self.calls("POST", "/v1/sync/quillnest/push")
        # Notices below what this computer read, and one repeated: nothing is sent again.
        for seq in (1, 0, records - 1, records):
            self.control("live/notice/%d" % seq)
        pulls = self.calls("GET", "/v1/sync/quillnest/pull")
        self.wait("the notices were read", lambda: self.calls("GET", "/v1/sync/quillnest/pull") > pulls
                  and self.synced(first))
        time.sleep(2)
        self.assertTrue(self.synced(first))
        self.assertEqual(len(self.cloud_records("user-ana")["records"]), records)
        self.assertEqual(self.calls("POST", "/v1/sync/quillnest/push"), pushes)

    def test_a_photo_the_photo_store_refused_goes_up_by_itself(self):
        first = self.computer("first")
        self.sign_in(first)
        self.control("blobs/unavailable")
        image = os.path.join(self.root, "harbour.png")
        wp.write_png(image)
        self.write_entry(first, "a photo while the store is down")
        first.dev("drop", paths=image, at="editor")
        self.wait("the photo was added", lambda: first.dev("cloudPhotos")[1]["photos"] == 1)
        first.dev("account", **{"do": "syncNow"})
        self.wait("the store refused the photo", lambda: self.calls("POST", "/v1/blobs/quillnest") >= 1)
        self.wait("the journal is synced", lambda: self.synced(first))
        # Until no cycle runs any more (each pulls), which would try the photo again.
        pulls = [None]

        def quiet():
            now = self.calls("GET", "/v1/sync/quillnest/pull")
            if now == pulls[0]:
                return True
            pulls[0] = now
            time.sleep(3)
            return False
        self.wait("no cycle runs", quiet)
        self.assertEqual(first.dev("cloudPhotos")[1]["withBlob"], 0)
        # No Sync now, no cycle: the photo goes up once the store is back, by itself.
        self.control("blobs/available")
        self.wait("the photo went up", lambda: first.dev("cloudPhotos")[1]["withBlob"] == 1, seconds=20)
        self.assertEqual(self.calls("GET", "/v1/sync/quillnest/pull"), pulls[0])

    def test_a_lost_token_refresh_reply_signs_no_one_out(self):
        first = self.computer("first")
        self.sign_in(first)
        refreshes = self.calls("POST", "/v1/auth/refresh")
        self.write_entry(first, "written before the lost answer")
        # The token expires; the refresh is done on the service, but its answer is lost,
        # and so is the answer to the HTTP client's own second try. The refresh is sent
        # again at once: this Sync now sends the entry, with no wait for a retry.
        self.control("refresh/lose/2")
        first.dev("account", **{"do": "syncNow"})
        report = first.dev("account")[1]
        self.assertTrue(report["signedIn"])
        self.assertEqual((report["syncState"], report["pending"]), ("idle", 0))
        self.assertTrue(self.cloud_contents("user-ana"))
        self.assertGreaterEqual(self.calls("POST", "/v1/auth/refresh"), refreshes + 3)


    def test_an_edit_that_wins_over_a_deletion_brings_the_entry_back_whole(self):
        first, second = self.computer("first"), self.computer("second")
        self.sign_in(first)
        self.sign_in(second)
        image = os.path.join(self.root, "pier.png")
        wp.write_png(image)
        self.write_entry(first, "with a photo")
        first.dev("drop", paths=image, at="editor")
        self.wait("the photo was added", lambda: first.dev("cloudPhotos")[1]["photos"] == 1)
        first.dev("account", **{"do": "syncNow"})
        self.wait("the photo went up", lambda: first.dev("cloudPhotos")[1]["withBlob"] == 1)
        first.dev("account", **{"do": "syncNow"})
        self.wait("the photo's record was sent", lambda: self.synced(first) and any(
            r["change"]["entity"] == "photo" and (r["change"].get("payload") or {}).get("blobId")
            for r in self.cloud_records("user-ana")["records"]))
        second.dev("account", **{"do": "syncNow"})
        self.wait("the entry and its photo arrived", lambda: second.journal(
            "SELECT count(*) FROM photo_model") == [(1,)] and second.journal(
            "SELECT content FROM entry_model") == [("with a photo",)])
        # No notices reach the second computer: it edits without having seen the deletion.
        self.control("live/refuse/503")
        self.wait("the live channels are closed", lambda: self.sockets() == 0)
        first.dev("menu", path="Entry/Delete entry\u2026")
        self.click_when_shown(first, "Delete")
        self.wait("deleted on the first", lambda: first.journal("SELECT count(*) FROM entry_model") == [(0,)])
        first.dev("account", **{"do": "syncNow"})
        self.wait("the deletion was sent", lambda: self.synced(first))
        time.sleep(0.05)
        # Later, the second computer edits the entry: its edit wins.
        second.dev("reopen")
        second.dev("key", key="pageDown", mods="control")
        self.wait("opened on the second", lambda: second.dev("state")[1]["openEntryId"] is not None)
        self.wait("typed on the second", lambda: second.dev("click", check=False, key="editor-content")[0] == 0
                  and second.dev("type", check=False, text=" edited later")[0] == 0)
        self.wait("saved on the second", lambda: second.dev("editor")[1]["save"] == "saved")
        for _ in range(2):
            second.dev("account", **{"do": "syncNow"})
            first.dev("account", **{"do": "syncNow"})
        for app in (first, second):
            self.wait("the entry is back, whole", lambda: app.journal(
                "SELECT count(*) FROM photo_model WHERE blob_id IS NOT NULL") == [(1,)] and app.journal(
                "SELECT count(*) FROM entry_model WHERE content LIKE '%edited later%'") == [(1,)])
        self.assertEqual(first.journal("SELECT uid FROM photo_model"), second.journal("SELECT uid FROM photo_model"))


def load_tests(loader, tests, pattern):
    # Only the cases of this file, not the ones the base class brings along.
    return unittest.TestSuite(SyncFaults(name) for name in loader.getTestCaseNames(SyncFaults)
                              if name in SyncFaults.__dict__)


if __name__ == "__main__":
    wp.BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
