/*
 * Applies received sync changes to a real journal database and checks what they leave in rows,
 * links, tombstones, parked records, the outbox, notifications and the log. Small builders make
 * payloads and stamps, Receiver wires the journal's sources to an applier, and the fixtures add a
 * journal to read the result back from. A page goes in through applyPage; the photos of removed
 * entries go later, in a separate cascadeDeletes call that relies on what the applier remembered.
 * The last part feeds the same records in different orders to separate journals and compares their
 * full state.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "app/store/day_keys.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/remote_applier.h"
#include "core/log.h"
#include "tests/store/journal_fixture.h"

namespace qn {
namespace {

using Json = SyncPayload;

// Stamps end in the node that made them, so a stamp with this node came from outside and one
// ending in clock.node() was made by the journal under test.
const QString kRemoteNode = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// Offsets are added in milliseconds, so stamp(1) to stamp(10'000) lie within ten seconds. The
// cascade tests count from the wall clock instead, because they must beat stamps made locally.
constexpr std::int64_t kBaseMs = 1'738'000'000'000; // early 2025

// The counter stays 0, so for one node the offset alone decides the order: stamp(4) is older than
// stamp(5), and two calls with the same offset give equal stamps.
QString stamp(std::int64_t offsetMs, const QString &node = kRemoteNode) {
    return formatHlc(HlcStamp{kBaseMs + offsetMs, 0, node});
}

// Repeated digits sort as the digits do, so uidOf('1') comes before uidOf('2'). Expected lists
// read back in uid order can therefore be written out by hand.
QString uidOf(char c) {
    return QString(32, QLatin1Char(c));
}

// The uid passed here is the change's own and is independent of the one inside the payload, which
// lets a test send a change whose two uids disagree.
SyncChange live(const char *entity, const QString &uid, const QString &hlc, const Json &payload) {
    return SyncChange{QString::fromLatin1(entity), uid, hlc, false, 1, payload};
}
// A deletion is the deleted flag together with an absent payload. A change with no payload but the
// flag unset is not a deletion; the hostile page below sends one.
SyncChange gone(const char *entity, const QString &uid, const QString &hlc) {
    return SyncChange{QString::fromLatin1(entity), uid, hlc, true, 1, std::nullopt};
}

// The creation time is fixed, so two versions of the same tag built here differ in nothing but the
// name.
Json tagJson(const QString &uid, const char *name) {
    return Json{
        {"uid", uid.toStdString()}, {"name", name}, {"createdAt", "2025-01-31T10:00:00.000Z"}};
}
// The text and position are passed through unchecked, so a test can build a prompt the receiver
// refuses, such as one with an empty text.
Json promptJson(const QString &uid, const char *text, int position) {
    return Json{{"uid", uid.toStdString()},
                {"text", text},
                {"position", position},
                {"createdAt", "2025-01-31T10:00:00.000Z"},
                {"updatedAt", "2025-01-31T10:00:00.000Z"}};
}
// entryAt carries no zone while createdAt and updatedAt are in UTC. The day an entry is filed
// under comes from entryAt, here 2025-01-31.
Json entryJson(const QString &uid, const char *title, const QStringList &tags = {}) {
    // Starts as an explicit array, since a default Json is null and would stay null for an entry
    // without tags. A tagless entry reads back from the journal with an empty array, so null would
    // not compare equal.
    Json t = Json::array();
    for (const QString &tag : tags)
        t.push_back(tag.toStdString());
    return Json{{"uid", uid.toStdString()},
                {"entryAt", "2025-01-31T21:30"},
                {"title", title},
                {"content", "body"},
                {"prompt", nullptr},
                {"mood", 4},
                {"tags", t},
                {"createdAt", "2025-01-31T21:00:00.000Z"},
                {"updatedAt", "2025-01-31T21:40:00.000Z"}};
}
// entryUid is what ties the photo to its parent: if no such entry is in the journal yet, the
// change is parked. No blob fields are set; the blob test adds them itself.
Json photoJson(const QString &uid, const QString &entryUid, int position = 0) {
    return Json{{"uid", uid.toStdString()},
                {"entryUid", entryUid.toStdString()},
                {"position", position},
                {"width", 640},
                {"height", 480},
                {"createdAt", "2025-01-31T21:00:00.000Z"}};
}

// A source that fails its n-th write, to break a page or a cascade round midway.
class FailingSource final : public SyncEntitySource {
public:
    // The wrapped source is held by reference and not owned, so it has to outlive this object.
    explicit FailingSource(SyncEntitySource &inner)
        : m_inner(inner) {}
    QString entity() const override { return m_inner.entity(); }
    const std::vector<SyncParent> &parents() const override { return m_inner.parents(); }
    std::optional<LocalRecord> readLocalRecord(SyncWriteScope &s, const QString &uid) override {
        return m_inner.readLocalRecord(s, uid);
    }
    // Deletions pass through here as well as live writes, so the counter covers both and a cascade
    // can be broken by it too.
    bool writeLocal(SyncWriteScope &s, const QString &uid, bool deleted, const QString &hlc,
                    const std::optional<SyncPayload> &payload) override {
        // Counts before comparing, so 1 means the first write. The throw comes before the inner
        // source is called, so the failing write itself changes nothing; what earlier writes did
        // is left for the transaction to undo.
        if (++writes == failOnWrite)
            throw std::runtime_error("disk full");
        return m_inner.writeLocal(s, uid, deleted, hlc, payload);
    }
    QStringList listLocalUids(SyncWriteScope &s) override { return m_inner.listLocalUids(s); }
    QStringList childrenOf(SyncWriteScope &s, const SyncParent &p,
                           const QSet<QString> &u) override {
        return m_inner.childrenOf(s, p, u);
    }
    // Counted from 1. With -1 no write fails, because the count rises from 0 and does not meet it.
    int failOnWrite = -1;
    // Runs on across pages. A test that wants the n-th write from a given moment sets it to 0
    // first, as the failed cascade round does.
    int writes = 0;

private:
    SyncEntitySource &m_inner;
};

// The sync side of one journal: the journal sources, the photo source wrapped so a
// test can make it fail, and the applier over them.
struct Receiver {
    // Relies on journalSources() putting the photo source at index 3. The wrapper takes that place
    // in the list given to the applier, so photo writes made through the applier pass the failure
    // counter; a change in that order would wrap another kind.
    Receiver(SyncStore &store, HlcClock &clock, OutboxNotifier &outbox)
        : owned(journalSources()) {
        failingPhotos = std::make_unique<FailingSource>(*owned[3]);
        applier = std::make_unique<RemoteApplier>(
            std::vector<SyncEntitySource *>{owned[0].get(), owned[1].get(), owned[2].get(),
                                            failingPhotos.get()},
            clock, store, outbox);
    }
    // The order of these members matters. The applier works on raw pointers to the sources and the
    // wrapper on a reference, and members are destroyed in reverse: applier, wrapper, then the
    // sources themselves.
    std::vector<std::unique_ptr<SyncEntitySource>> owned;
    std::unique_ptr<FailingSource> failingPhotos;
    std::unique_ptr<RemoteApplier> applier;
};

// The store, clock and outbox notifier come from JournalFixture, so received records and local
// edits in one test share the same clock and outbox.
struct RemoteApplierTest : test::JournalFixture {
    Receiver receiver{syncStore, clock, notifier};
    RemoteApplier &applier = *receiver.applier;
    JournalChangeNotifier journal;
    int notifications = 0;
    // Declared after the notifier and the counter its callback touches, so it is destroyed before
    // both.
    Subscription listening = journal.addListener([this] { ++notifications; });
    QStringList logLines;

    // The sink holds a pointer to this fixture, so the destructor replaces it with an empty one
    // before logLines goes. Otherwise a later log line would write into a dead object.
    RemoteApplierTest() {
        setLogSink([this](const QString &line) { logLines << line; });
    }
    ~RemoteApplierTest() override { setLogSink({}); }

    // One call is one page and so one transaction. An error inside the page is rethrown here by
    // waitFor. The retried count is dropped; tests that need it call applyPage directly.
    std::vector<ApplyOutcome> apply(std::vector<SyncChange> changes) {
        return test::waitFor(applier.applyPage(&db, std::move(changes), &journal)).outcomes;
    }
    ApplyOutcome apply(SyncChange change) {
        return apply(std::vector<SyncChange>{std::move(change)}).at(0);
    }

    // Finds deletions as well as rows: after a deletion the result has deleted set. An empty
    // result therefore means the journal has neither row nor tombstone, which is also the case for
    // a record that is merely parked.
    std::optional<LocalRecord> local(const char *entity, const QString &uid) {
        const QString e = QString::fromLatin1(entity);
        return read([e, uid](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            return SyncJournalAccess::readLocalRecord(scope, e, uid);
        });
    }
    std::optional<ParkedRecord> parked(const char *entity, const QString &uid) {
        return test::waitFor(syncStore.getParked(QString::fromLatin1(entity), uid));
    }
    // Comes back sorted by tag uid, not in the order of the payload. The joins make the list empty
    // both for an entry without links and for an entry that does not exist.
    QStringList linksOf(const QString &entryUid) {
        return read([entryUid](db::Connection &c) {
            QStringList tags;
            for (const db::Row &r :
                 c.query(QStringLiteral(
                             "SELECT t.uid AS uid FROM entry_tag_model l JOIN tag_model t ON t.id "
                             "= l.tag_id JOIN "
                             "entry_model e ON e.id = l.entry_id WHERE e.uid = ? ORDER BY t.uid"),
                         {entryUid}))
                tags << r.text("uid");
            return tags;
        });
    }
    // A journal row as it was before stamps: the hlc column empty.
    void unstamp(const char *table) {
        // The table name is joined into the text because a bound parameter cannot stand for an
        // identifier. Every row of the table loses its stamp; such rows then read with a stamp
        // made from their updatedAt and the zero node.
        const QString sql = QStringLiteral("UPDATE ") + QLatin1String(table) + " SET hlc = ''";
        read([sql](db::Connection &c) { c.execute(sql); });
    }
};

TEST_F(RemoteApplierTest, ReceivedRecordsKeepTheirStampAndNeverEnterTheOutbox) {
    const QString tag = uidOf('1'), entry = uidOf('2'), photo = uidOf('3'), prompt = uidOf('4');
    // Parents come before the records that name them, so nothing in this page has to wait and all
    // four outcomes are applied.
    const auto outcomes = apply({live("tag", tag, stamp(1), tagJson(tag, " Work ")),
                                 live("prompt", prompt, stamp(2), promptJson(prompt, "Why?", 3)),
                                 live("entry", entry, stamp(3), entryJson(entry, "Hello", {tag})),
                                 live("photo", photo, stamp(4), photoJson(photo, entry, 1))});
    EXPECT_EQ(outcomes, std::vector<ApplyOutcome>(4, ApplyOutcome::applied));
    EXPECT_TRUE(outbox().empty());
    // One notification per applied record, not one per page.
    EXPECT_EQ(notifications, 4);
    EXPECT_TRUE(journal.changed());

    EXPECT_EQ(local("tag", tag)->hlc, stamp(1));
    EXPECT_EQ(local("prompt", prompt)->payload->at("position"), 3);
    const auto e = local("entry", entry);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->hlc, stamp(3));
    // The payload read back equals the one sent, so the trip through columns and link rows loses
    // nothing.
    EXPECT_EQ(canonicalJson(*e->payload), canonicalJson(entryJson(entry, "Hello", {tag})));
    EXPECT_EQ(linksOf(entry), QStringList{tag});
    // Reads the row itself, since the file name is local: the payload has no such field and the
    // receiver forms it from the uid.
    const auto stored = read([photo](db::Connection &c) {
        return readPhotoRow(
            *c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE uid = ?"), {photo}));
    });
    EXPECT_EQ(stored.fileName, photo + ".jpg");
    EXPECT_EQ(stored.hlc, stamp(4));
    const auto day = read([entry](db::Connection &c) {
        return c
            .queryOne(QStringLiteral("SELECT day_key, search_text FROM entry_model WHERE uid = ?"),
                      {entry})
            ->text("day_key");
    });
    EXPECT_EQ(day, QStringLiteral("2025-01-31"));

    // A deletion keeps its stamp in the tombstone; the record's row and links go.
    EXPECT_EQ(apply(gone("tag", tag, stamp(10))), ApplyOutcome::applied);
    // The tombstone holds the sender's stamp(10) rather than a new local one; a fresh stamp would
    // make the received deletion look like a later, local one.
    EXPECT_EQ(tombstone("tag", tag)->hlc, stamp(10));
    EXPECT_TRUE(linksOf(entry).isEmpty());
    EXPECT_EQ(apply(gone("photo", photo, stamp(11))), ApplyOutcome::applied);
    // The file name is reported from the row that was removed, because the deletion itself carries
    // no payload to read it from.
    EXPECT_EQ(journal.removedFileNames(), QSet<QString>{photo + ".jpg"});
    EXPECT_TRUE(outbox().empty());
    // An incoming live record removes the tombstone of the same record.
    EXPECT_EQ(apply(live("tag", tag, stamp(12), tagJson(tag, "Work"))), ApplyOutcome::applied);
    EXPECT_EQ(tombstone("tag", tag), std::nullopt);
}

// Each write takes the row its record's read found: an update keeps the entry's id and
// replaces its links, a deletion takes row and links, and the entry coming back is a new
// row with only its own links and no tombstone left.
TEST_F(RemoteApplierTest, AWriteTakesTheRowItsReadFound) {
    const QString a = uidOf('1'), b = uidOf('2'), entry = uidOf('3');
    // Gives -1 for a missing row, which cannot be mistaken for a real id as those are checked to
    // be above 0.
    const auto idOf = [this](const QString &uid) {
        return read([uid](db::Connection &c) {
            const auto row =
                c.queryOne(QStringLiteral("SELECT id FROM entry_model WHERE uid = ?"), {uid});
            return row ? row->integer("id") : std::int64_t(-1);
        });
    };
    // Counts the whole link table on purpose. linksOf joins through the entry row, so links left
    // behind by a deleted entry would not show there but do show here.
    const auto links = [this] {
        return read([](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_tag_model"))
                ->integer("n");
        });
    };
    ASSERT_EQ(
        apply({live("tag", a, stamp(1), tagJson(a, "a")), live("tag", b, stamp(2), tagJson(b, "b")),
               live("entry", entry, stamp(3), entryJson(entry, "First", {a}))}),
        std::vector<ApplyOutcome>(3, ApplyOutcome::applied));
    const std::int64_t first = idOf(entry);
    ASSERT_GT(first, 0);

    EXPECT_EQ(apply(live("entry", entry, stamp(4), entryJson(entry, "Second", {b}))),
              ApplyOutcome::applied);
    // Photos and links refer to the entry by this local id, so replacing the row under a new id
    // would cut them off.
    EXPECT_EQ(idOf(entry), first);
    EXPECT_EQ(linksOf(entry), QStringList{b});
    // A total of one shows that the link to the first tag was removed, not just that the second
    // was added.
    EXPECT_EQ(links(), 1);

    EXPECT_EQ(apply(gone("entry", entry, stamp(5))), ApplyOutcome::applied);
    EXPECT_EQ(idOf(entry), -1);
    EXPECT_EQ(links(), 0);
    EXPECT_EQ(tombstone("entry", entry)->hlc, stamp(5));

    EXPECT_EQ(apply(live("entry", entry, stamp(6), entryJson(entry, "Back", {a, b}))),
              ApplyOutcome::applied);
    // The returning entry gets a greater id than the deleted row had, so nothing that still holds
    // the old id can point at the new row by accident.
    EXPECT_GT(idOf(entry), first);
    EXPECT_EQ(linksOf(entry), (QStringList{a, b}));
    EXPECT_EQ(links(), 2);
    EXPECT_EQ(tombstone("entry", entry), std::nullopt);
    EXPECT_EQ(canonicalJson(*local("entry", entry)->payload),
              canonicalJson(entryJson(entry, "Back", {a, b})));
}

// Runs one tag through stamps 5, 4, 5 and 6. Just the first and last are written: 4 is older and
// the second 5 is equal, so the name goes from Five straight to Six.
TEST_F(RemoteApplierTest, StampsDecideAndTheClockAdvancesFirst) {
    const QString tag = uidOf('1');
    EXPECT_EQ(apply(live("tag", tag, stamp(5), tagJson(tag, "Five"))), ApplyOutcome::applied);
    EXPECT_EQ(apply(live("tag", tag, stamp(4), tagJson(tag, "Four"))), ApplyOutcome::skippedOlder);
    // The same stamp with a real node is the same change, whatever it holds.
    EXPECT_EQ(apply(live("tag", tag, stamp(5), tagJson(tag, "Other"))), ApplyOutcome::skippedOlder);
    EXPECT_EQ(local("tag", tag)->payload->at("name"), "Five");
    EXPECT_EQ(apply(live("tag", tag, stamp(6), tagJson(tag, "Six"))), ApplyOutcome::applied);
    EXPECT_EQ(local("tag", tag)->payload->at("name"), "Six");

    // 10'000'000'000 ms is about 116 days past the base, far beyond the clock's last value of
    // stamp(6), so a jump of the clock is unmistakable.
    const QString far = formatHlc(HlcStamp{kBaseMs + 10'000'000'000, 7, kRemoteNode});
    EXPECT_EQ(apply(live("settings_v9", tag, far, Json::object())),
              ApplyOutcome::skippedUnknownEntity);
    // The change was skipped, yet the clock took over its time and its counter of 7. Stamps are
    // taken in before the entity is judged, so later local edits sort after everything received,
    // even records this version does not know.
    EXPECT_EQ(clock.lastMs(), kBaseMs + 10'000'000'000);
    EXPECT_EQ(clock.counter(), 7);
}

TEST_F(RemoteApplierTest, BackfilledTiesAreBrokenByContent) {
    const std::int64_t id = newEntry(QStringLiteral("Local"));
    unstamp("entry_model");
    // Creating the entry locally queued it for sending. Without clearing, the outbox check below
    // could not tell that row from the one the re-stamping adds.
    clearOutbox();
    const auto before = local(
        "entry", read([id](db::Connection &c) { return queries::findEntryRowById(c, id)->uid; }));
    ASSERT_TRUE(before);
    const QString uid = before->payload->at("uid").get<std::string>().c_str();
    // The stored hlc is empty now, so this stamp is derived on reading. Sending changes with
    // exactly this stamp is what creates the tie.
    const QString zero = before->hlc;
    ASSERT_TRUE(zero.endsWith(QLatin1String(kZeroNode)));

    // The same content is the same version.
    Json same = *before->payload;
    EXPECT_EQ(apply(live("entry", uid, zero, same)), ApplyOutcome::skippedOlder);

    // A canonically smaller version loses: the local one is re-stamped and goes out.
    Json smaller = same;
    // The versions differ in the title alone, and "A" sorts before "Local", so the incoming one
    // loses.
    smaller["title"] = "A";
    EXPECT_EQ(apply(live("entry", uid, zero, smaller)), ApplyOutcome::tieKeptLocal);
    const auto restamped = local("entry", uid);
    EXPECT_EQ(restamped->payload->at("title"), "Local");
    // The local version gets a stamp from this device that is greater than the tied one. Other
    // devices then take it by the ordinary comparison, which is why it also has to go into the
    // outbox.
    EXPECT_TRUE(restamped->hlc.endsWith(clock.node()));
    EXPECT_GT(compareStamps(restamped->hlc, zero), 0);
    EXPECT_EQ(outbox(), (std::vector<test::OutboxRow>{{"entry", uid}}));

    // Against a back-filled row again, a greater version and a deletion both win.
    unstamp("entry_model");
    Json greater = same;
    greater["title"] = "Zeta";
    EXPECT_EQ(apply(live("entry", uid, zero, greater)), ApplyOutcome::applied);
    EXPECT_EQ(local("entry", uid)->payload->at("title"), "Zeta");
    // The winner keeps the zero-node stamp it came with, so the deletion that follows is a tie
    // again and wins because it is a deletion.
    EXPECT_EQ(local("entry", uid)->hlc, zero);
    EXPECT_EQ(apply(gone("entry", uid, zero)), ApplyOutcome::applied);
    EXPECT_TRUE(local("entry", uid)->deleted);
    // Two deletions at the same back-filled stamp are the same version.
    EXPECT_EQ(apply(gone("entry", uid, zero)), ApplyOutcome::skippedOlder);
}

TEST_F(RemoteApplierTest, ParkedRecordsWaitForTheirParentsAndRetryUntilNothingMoves) {
    const QString tag = uidOf('1'), entry = uidOf('2'), photo = uidOf('3'), broken = uidOf('5');
    // A photo before its entry waits; so does one that can never be read.
    EXPECT_EQ(apply(live("photo", photo, stamp(4), photoJson(photo, entry))), ApplyOutcome::parked);
    Json unreadable = photoJson(broken, entry);
    unreadable["width"] = "wide";
    // Parked rather than refused: the missing entry is noticed before the width is read. The bad
    // field comes to light on the retry, once the entry exists.
    EXPECT_EQ(apply(live("photo", broken, stamp(4), unreadable)), ApplyOutcome::parked);
    EXPECT_EQ(local("photo", photo), std::nullopt);

    // An entry whose tag is missing is written and parked too.
    const auto page = test::waitFor(applier.applyPage(
        &db, {live("entry", entry, stamp(3), entryJson(entry, "Hello", {tag}))}, &journal));
    EXPECT_EQ(page.outcomes, std::vector<ApplyOutcome>{ApplyOutcome::applied});
    EXPECT_EQ(page.retried, 1); // the photo; the unreadable one leaves without counting
    EXPECT_TRUE(local("photo", photo));
    EXPECT_EQ(parked("photo", photo), std::nullopt);
    EXPECT_EQ(parked("photo", broken), std::nullopt);
    EXPECT_TRUE(logLines.contains(QStringLiteral("sync: photo recebido ilegível (height)")) ||
                logLines.contains(QStringLiteral("sync: photo recebido ilegível (width)")));
    EXPECT_TRUE(local("entry", entry));
    EXPECT_TRUE(linksOf(entry).isEmpty());
    // Unlike a photo without its entry, an entry without its tag is usable, so it is shown at once
    // without the link. The parked copy keeps the tag uid that the row cannot hold yet.
    ASSERT_TRUE(parked("entry", entry));

    // Nothing applied since: no retry runs.
    EXPECT_EQ(test::waitFor(applier.applyPage(&db, {}, &journal)).retried, 0);

    // The tag arrives: the entry is written again with its link and leaves the parked rows.
    const auto withTag = test::waitFor(
        applier.applyPage(&db, {live("tag", tag, stamp(1), tagJson(tag, "Work"))}, &journal));
    EXPECT_EQ(withTag.retried, 1);
    EXPECT_EQ(linksOf(entry), QStringList{tag});
    EXPECT_EQ(parked("entry", entry), std::nullopt);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(RemoteApplierTest, ParkedDeletionKeepsOlderCopiesOut) {
    const QString prompt = uidOf('4');
    // The prompt was never here, so its deletion is parked instead of becoming a tombstone.
    EXPECT_EQ(apply(gone("prompt", prompt, stamp(9))), ApplyOutcome::parked);
    const auto p = parked("prompt", prompt);
    ASSERT_TRUE(p);
    // An absent payload is what marks a parked record as a deletion; Journal::state() tells the
    // two kinds apart in the same way.
    EXPECT_EQ(p->payload, std::nullopt);
    // stamp(8) is compared with the parked deletion at stamp(9). Without that comparison a late
    // old copy would bring the deleted prompt back.
    EXPECT_EQ(apply(live("prompt", prompt, stamp(8), promptJson(prompt, "Old", 0))),
              ApplyOutcome::skippedOlder);
    EXPECT_EQ(local("prompt", prompt), std::nullopt);
    // A newer version that cannot be read leaves the parked deletion in place.
    EXPECT_EQ(apply(live("prompt", prompt, stamp(9'500), promptJson(prompt, "", 0))),
              ApplyOutcome::applied);
    EXPECT_EQ(parked("prompt", prompt)->hlc, stamp(9));
    EXPECT_EQ(apply(live("prompt", prompt, stamp(10'000), promptJson(prompt, "New", 0))),
              ApplyOutcome::applied);
    EXPECT_EQ(local("prompt", prompt)->payload->at("text"), "New");
    EXPECT_EQ(parked("prompt", prompt), std::nullopt);
}

TEST_F(RemoteApplierTest, HostileRecordsNeverBlockTheRestOfThePage) {
    const std::int64_t id = newEntry(QStringLiteral("Mine"));
    const QString mine =
        read([id](db::Connection &c) { return queries::findEntryRowById(c, id)->uid; });
    // Removes the row queued by the local entry, so the empty outbox at the end speaks for the
    // page alone.
    clearOutbox();
    const QString good = uidOf('7');
    Json deep = Json::object();
    // Each turn adds an empty object under "a" and moves the pointer into it, giving 50 nested
    // levels below the top object.
    Json *cursor = &deep;
    for (int i = 0; i < 50; ++i)
        cursor = &((*cursor)["a"] = Json::object());
    Json numberAt = entryJson(uidOf('8'), "x");
    numberAt["entryAt"] = 20250131;
    // Nine bad records and one good one at the end. They cover a uid shaped like a path, a
    // malformed stamp, missing or non-object payloads, fields of the wrong type, a text of
    // 1'048'576 characters, a position no integer can hold and deep nesting. Since a page is one
    // transaction, an error escaping from any of them would also lose the good tag.
    std::vector<SyncChange> page = {
        live("photo", QStringLiteral("../../outside"), stamp(1), photoJson(uidOf('9'), mine)),
        gone("photo", QStringLiteral("../../outside"), stamp(1)),
        live("entry", uidOf('8'), QStringLiteral("9999999999999-zzzz-") + kRemoteNode,
             entryJson(uidOf('8'), "x")),
        SyncChange{QStringLiteral("entry"), mine, stamp(5'000'000'000), false, 1, std::nullopt},
        live("entry", mine, stamp(5'000'000'000), Json::array({1, 2})),
        live("entry", uidOf('8'), stamp(3), numberAt),
        live("tag", uidOf('6'), stamp(3), Json{{"name", Json::array()}}),
        live("prompt", uidOf('5'), stamp(3),
             Json{{"text", std::string(1 << 20, 'x')}, {"position", 1e300}}),
        live("entry", uidOf('4'), stamp(3), deep),
        live("tag", good, stamp(4), tagJson(good, "Fine")),
    };
    const auto outcomes = apply(page);
    EXPECT_EQ(outcomes.back(), ApplyOutcome::applied);
    EXPECT_TRUE(local("tag", good));
    // The local entry was neither deleted nor changed by the payload-less versions.
    EXPECT_EQ(local("entry", mine)->payload->at("title"), "Mine");
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(count("photo_model"), 0);
    // Unreadable records leave neither a tombstone nor a parked row, so they are not tried again.
    // The bad photo names an existing entry, so it has no missing parent to wait for.
    EXPECT_EQ(count("sync_tombstone_model"), 0);
    EXPECT_EQ(count("sync_parked"), 0);
    EXPECT_EQ(count("prompt_model"), 0);
    EXPECT_EQ(count("tag_model"), 1);
    EXPECT_TRUE(outbox().empty());
    // Each log line names the entity and the field that could not be read. The expected texts
    // contain a non-ASCII letter, hence fromUtf8.
    for (const char *line :
         {"sync: photo recebido ilegível (uid)", "sync: entry recebido ilegível (hlc)",
          "sync: entry recebido ilegível (payload)", "sync: entry recebido ilegível (entryAt)",
          "sync: tag recebido ilegível (name)", "sync: prompt recebido ilegível (position)"})
        EXPECT_TRUE(logLines.contains(QString::fromUtf8(line)))
            << line << "\n"
            << logLines.join('\n').toStdString();
}

TEST_F(RemoteApplierTest, APageIsOneTransaction) {
    const QString entry = uidOf('2'), photo = uidOf('3'), tag = uidOf('1');
    // The photo is the first write that goes through the wrapper, though it is the third record of
    // the page. The tag and the entry are already written when it fails.
    receiver.failingPhotos->failOnWrite = 1;
    // The entry names a tag that does not exist, so it is also parked before the failure. That
    // makes the rollback cover sync_parked along with the journal tables.
    EXPECT_THROW(apply({live("tag", tag, stamp(1), tagJson(tag, "Work")),
                        live("entry", entry, stamp(2), entryJson(entry, "E", {uidOf('9')})),
                        live("photo", photo, stamp(3), photoJson(photo, entry))}),
                 std::runtime_error);
    EXPECT_EQ(count("tag_model"), 0);
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(count("sync_parked"), 0);
    // Listeners hear nothing of the two records written before the failure; otherwise they would
    // reload for changes that were undone.
    EXPECT_EQ(notifications, 0);
    // The same page goes through once the fault is gone.
    receiver.failingPhotos->failOnWrite = -1;
    // The stamps are the same as in the failed attempt. They would be skipped as already seen if
    // any trace of that attempt had stayed.
    apply({live("tag", tag, stamp(1), tagJson(tag, "Work")),
           live("entry", entry, stamp(2), entryJson(entry, "E", {tag})),
           live("photo", photo, stamp(3), photoJson(photo, entry))});
    EXPECT_EQ(count("photo_model"), 1);
    EXPECT_EQ(notifications, 3);
}

// Starts from one local entry with two photos and an empty outbox, so whatever is queued later
// comes from the test's own steps.
struct CascadeTest : RemoteApplierTest {
    std::int64_t entryId = 0;
    QString entryUid;
    QStringList photoUids;

    void SetUp() override {
        entryId = newEntry(QStringLiteral("With photos"));
        entryUid =
            read([this](db::Connection &c) { return queries::findEntryRowById(c, entryId)->uid; });
        for (int i = 0; i < 2; ++i) {
            const QString uid = newUid();
            test::waitFor(
                photos.insertPhoto(entryId, StoredPhotoFile{uid, uid + ".jpg", 10, 10}, now, i));
            photoUids << uid;
        }
        // photoRows() is compared with the outbox as an ordered list, so the uids have to be in
        // sorted order and not in the order of creation.
        photoUids.sort();
        clearOutbox();
    }
    std::vector<test::OutboxRow> photoRows() {
        std::vector<test::OutboxRow> rows;
        for (const QString &uid : photoUids)
            rows.push_back({"photo", uid});
        return rows;
    }
};

TEST_F(CascadeTest, RemovedEntryTakesItsPhotosAsLocalChanges) {
    // One minute ahead of the wall clock, so the deletion is newer than the stamp the entry got
    // when it was created just now.
    const QString far =
        formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch() + 60'000, 0, kRemoteNode});
    EXPECT_EQ(apply(gone("entry", entryUid, far)), ApplyOutcome::applied);
    // Applying the page removes the entry and remembers it as a removed parent; its photos stay
    // until cascadeDeletes is called.
    EXPECT_EQ(count("photo_model"), 2); // until the cascade
    notifications = 0;
    EXPECT_EQ(test::waitFor(cascadeDeletes(&applier, &db, &journal)), 2);
    EXPECT_EQ(count("photo_model"), 0);
    // The photos' deletions are queued for sending because this device made them. The entry's
    // deletion is absent, since it was received.
    EXPECT_EQ(outbox(), photoRows());
    for (const QString &uid : photoUids) {
        const auto t = tombstone("photo", uid);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->hlc.endsWith(clock.node()));
        // Later than far although far lies in the future: the clock moved forward when it received
        // the entry's deletion, so the photos' stamps follow it.
        EXPECT_GT(compareStamps(t->hlc, far), 0);
        EXPECT_TRUE(journal.removedFileNames().contains(uid + ".jpg"));
    }
    EXPECT_EQ(notifications, 2);

    // Nothing removed since: no transaction at all.
    QSignalSpy writes(&db, &JournalDatabase::tablesChanged);
    EXPECT_EQ(test::waitFor(cascadeDeletes(&applier, &db, &journal)), 0);
    EXPECT_EQ(writes.count(), 0);
}

TEST_F(CascadeTest, APhotoAlreadyDeletedIsLeftAloneAndTagsTakeNothing) {
    // One photo is deleted by a local action first. The cascade must then count and queue just the
    // other one, leaving the existing deletion with its own stamp.
    const auto photoId =
        read([this](db::Connection &c) { return queries::photosOfEntry(c, entryId).front().id; });
    test::waitFor(photos.deletePhotoRow(photoId));
    clearOutbox();
    const QString far =
        formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch() + 60'000, 0, kRemoteNode});
    const QString tag = uidOf('1');
    apply({live("tag", tag, stamp(1), tagJson(tag, "Work")), gone("tag", tag, far)});
    // A removed tag is not remembered as a parent, since entries lose the link but are not deleted
    // with it.
    EXPECT_TRUE(applier.takeRemovedParents().isEmpty());
    // An entry that never was here records nothing.
    apply(gone("entry", uidOf('e'), far));
    EXPECT_TRUE(applier.takeRemovedParents().isEmpty());

    apply(gone("entry", entryUid, far));
    EXPECT_EQ(test::waitFor(cascadeDeletes(&applier, &db, &journal)), 1);
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(count("photo_model"), 0);
}

TEST_F(CascadeTest, AFailedRoundLeavesNothingAndTheNextCycleFinishesIt) {
    const QString far =
        formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch() + 60'000, 0, kRemoteNode});
    apply(gone("entry", entryUid, far));
    // Starts the count afresh, so that 2 means the second deletion of this round.
    receiver.failingPhotos->writes = 0;
    receiver.failingPhotos->failOnWrite = 2; // the second photo's deletion
    EXPECT_THROW(test::waitFor(cascadeDeletes(&applier, &db, &journal)), std::runtime_error);
    // The first photo's deletion had succeeded but is undone with the second, so a round either
    // removes all its photos or none. The outbox is part of the same transaction.
    EXPECT_EQ(count("photo_model"), 2);
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(count("sync_tombstone_model"), 1); // the entry's own

    receiver.failingPhotos->failOnWrite = -1;
    // No new deletion arrives in between. The applier must have kept the removed entry after the
    // failed round, or this call would return 0 and the photos would stay.
    EXPECT_EQ(test::waitFor(cascadeDeletes(&applier, &db, &journal)), 2);
    EXPECT_EQ(count("photo_model"), 0);
    EXPECT_EQ(outbox(), photoRows());
}

TEST_F(RemoteApplierTest, LocalUidListingsIncludeTombstonesAndChildrenAreThePhotosOfEntries) {
    const std::int64_t a = newEntry(QStringLiteral("A"));
    const std::int64_t b = newEntry(QStringLiteral("B"));
    const std::int64_t c = newEntry(QStringLiteral("C"));
    for (std::int64_t id : {a, b, c})
        test::waitFor(photos.insertPhoto(id, StoredPhotoFile{newUid(), QString(), 1, 1}, now, 0));
    // Entry c loses its row but leaves a tombstone, which the listing has to include.
    test::waitFor(entries.deleteEntryRows(c));
    const auto [entryUids, children, tagChildren] = read([&](db::Connection &conn) {
        SyncWriteScope scope = SyncWriteScope::at(conn);
        const QString ua = queries::findEntryRowById(conn, a)->uid;
        const QString ub = queries::findEntryRowById(conn, b)->uid;
        const QStringList listed = SyncJournalAccess::listLocalUids(scope, QStringLiteral("entry"));
        // The first two values are the parent's entity and the payload field that names it,
        // matching entryUid in a photo and tags in an entry.
        const SyncParent entryParent{QStringLiteral("entry"), QStringLiteral("entryUid"), false,
                                     true};
        // A photo has no tags field, so asking for photos under a tag has to give an empty list
        // rather than photos reached through the entry.
        const SyncParent tagParent{QStringLiteral("tag"), QStringLiteral("tags"), true, false};
        return std::tuple{
            listed,
            SyncJournalAccess::listChildUids(scope, QStringLiteral("photo"), entryParent, {ua, ub}),
            SyncJournalAccess::listChildUids(scope, QStringLiteral("photo"), tagParent, {ua})};
    });
    EXPECT_EQ(entryUids.size(), 3); // two rows and the deleted one's tombstone
    EXPECT_EQ(children.size(), 2);
    EXPECT_TRUE(tagChildren.isEmpty());
    // An entity without a journal source is an error, not an empty list; an empty list would read
    // as "nothing stored here".
    EXPECT_THROW(read([](db::Connection &conn) {
                     SyncWriteScope scope = SyncWriteScope::at(conn);
                     return SyncJournalAccess::listLocalUids(scope, QStringLiteral("settings"));
                 }),
                 std::invalid_argument);

    // A row from before stamps reads with the zero-node stamp of its time.
    unstamp("entry_model");
    const auto row =
        read([a](db::Connection &conn) { return *queries::findEntryRowById(conn, a); });
    EXPECT_EQ(local("entry", row.uid)->hlc, formatHlc(zeroNodeStamp(row.updatedAt)));
    EXPECT_EQ(local("entry", row.uid)->payload->at("tags"), Json::array());
}

TEST_F(RemoteApplierTest, PhotoWritesKeepAStoredBlobAndNeedTheirEntry) {
    const QString entry = uidOf('2'), photo = uidOf('3');
    const QString sha = QString(64, QLatin1Char('c'));
    apply(live("entry", entry, stamp(1), entryJson(entry, "E")));
    Json withBlob = photoJson(photo, entry);
    withBlob["blobId"] = uidOf('b').toStdString();
    withBlob["sha256"] = sha.toStdString();
    apply(live("photo", photo, stamp(2), withBlob));
    // A later version with a blob id but no hash leaves the stored pair alone.
    Json halfBlob = photoJson(photo, entry, 4);
    halfBlob["blobId"] = uidOf('d').toStdString();
    apply(live("photo", photo, stamp(3), halfBlob));
    const auto row = read([photo](db::Connection &c) {
        return readPhotoRow(
            *c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE uid = ?"), {photo}));
    });
    EXPECT_EQ(row.position, 4);
    EXPECT_EQ(row.blobId, uidOf('b'));
    EXPECT_EQ(row.sha256, sha);

    // Written directly, a photo of an unknown entry is unreadable; a deletion of a uid
    // that has no row still leaves its tombstone.
    const auto [written, deleted] = read([&](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        const bool w =
            SyncJournalAccess::writeRemoteRecord(scope, QStringLiteral("photo"), uidOf('5'), false,
                                                 stamp(4), photoJson(uidOf('5'), uidOf('9')));
        const bool d = SyncJournalAccess::writeRemoteRecord(
            scope, QStringLiteral("entry"), uidOf('6'), true, stamp(5), std::nullopt);
        return std::pair{w, d};
    });
    EXPECT_FALSE(written);
    EXPECT_TRUE(logLines.contains(QStringLiteral("sync: photo recebido ilegível (entryUid)")));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(tombstone("entry", uidOf('6'))->hlc, stamp(5));
}

TEST_F(RemoteApplierTest, SyncWritesReachTheJournalsChangeStreamAndDayIndex) {
    // Loads the index anew on each call, so a stale copy kept from before a sync write would show
    // up as a wrong list of days.
    const auto days = [this] {
        return read([](db::Connection &c) { return queries::loadDayIndex(c, EntryFilter{}); });
    };
    newEntry(QStringLiteral("Local"), LocalDateTime(2025, 1, 30, 9, 0));
    EXPECT_EQ(days().days, QStringList{"2025-01-30"}); // read once before sync writes
    QSignalSpy changes(&db, &JournalDatabase::tablesChanged);

    const QString entry = uidOf('2');
    apply(live("entry", entry, stamp(1), entryJson(entry, "Remote")));
    // Days are listed newest first, so the received entry's day comes before the local one.
    EXPECT_EQ(days().days, (QStringList{"2025-01-31", "2025-01-30"}));
    Json moved = entryJson(entry, "Remote");
    moved["entryAt"] = "2025-02-02T08:00";
    apply(live("entry", entry, stamp(2), moved));
    // Moving the entry has to drop 2025-01-31 as well as add 2025-02-02, because no other entry is
    // left on the old day.
    EXPECT_EQ(days().days, (QStringList{"2025-02-02", "2025-01-30"}));
    apply(gone("entry", entry, stamp(3)));
    EXPECT_EQ(days().days, QStringList{"2025-01-30"});
    EXPECT_EQ(days().total, 1);

    bool sawEntries = false;
    // The signal's first argument is the set of changed tables. The loop looks for entry_model in
    // any of the emissions, so it does not depend on how many there were.
    for (const QList<QVariant> &args : changes)
        sawEntries =
            sawEntries || args.at(0).value<QSet<QString>>().contains(QStringLiteral("entry_model"));
    EXPECT_TRUE(sawEntries);
}

TEST_F(RemoteApplierTest, TombstonesOfAKindAreListedAndDeletedInChunks) {
    QStringList uids;
    for (int i = 0; i < 1234; ++i)
        uids << newUid();
    test::waitFor(dao.writeTombstones(QStringLiteral("tag"), uids));
    // A tombstone of another kind, to show that both the listing and the deletion keep to the kind
    // they are given. It is the one left at the end.
    test::waitFor(dao.writeTombstones(QStringLiteral("prompt"), {uidOf('4')}));
    const auto listed = read([](db::Connection &c) {
        return SyncJournalAccess::tombstonesOf(c, QStringLiteral("tag"));
    });
    EXPECT_EQ(listed.size(), 1234);
    // The listing maps a uid to the time of its deletion; a minute of slack allows for a slow run.
    EXPECT_LE(qAbs(listed.value(uids[0]).secsTo(QDateTime::currentDateTime())), 60);
    const int statements = read([&](db::Connection &c) {
        return SyncJournalAccess::deleteTombstones(c, QStringLiteral("tag"), uids);
    });
    // Three statements for 1234 uids mean that a full chunk holds between 412 and 616 of them.
    // Splitting keeps the number of bound parameters in one statement limited.
    EXPECT_EQ(statements, 3);
    EXPECT_EQ(count("sync_tombstone_model"), 1);
}

// --- two journals, the same records, different orders -----------------------------------

struct Journal {
    // The members are built in this order, each from those above it. The directory is destroyed
    // last, after the database that keeps its files there.
    QTemporaryDir dir;
    JournalDatabase db{dir.path()};
    SyncStore store{db};
    HlcClock clock{&store};
    OutboxNotifier outbox{store};
    Receiver receiver{store, clock, outbox};
    // The database closes first, as at quit: a write still waiting resumes into a clock
    // that lives.
    ~Journal() { db.close(); }

    // Stands in for a whole pull: pages of random size, then one cascade after the last of them.
    // The random page borders make parents and children meet sometimes within a page and sometimes
    // across pages.
    void receive(const std::vector<SyncChange> &records, std::mt19937 &rng) {
        for (size_t i = 0; i < records.size();) {
            // Takes 1 to 4 records but no more than are left: with two remaining and a draw of 4,
            // n is 2. It cannot be 0, so the loop ends.
            const size_t n = std::min(records.size() - i, size_t(1 + rng() % 4));
            test::waitFor(receiver.applier->applyPage(
                &db, std::vector<SyncChange>(records.begin() + i, records.begin() + i + n),
                nullptr));
            i += n;
        }
        // Runs after all pages, so a photo whose own deletion was received is already gone and
        // needs no local one.
        test::waitFor(cascadeDeletes(receiver.applier.get(), &db, nullptr));
    }

    // Everything by uid: rows, links, stamps, the deletions remembered (tombstones and
    // parked deletions alike) and what still waits. Local ids and times are left out.
    QStringList state() {
        return test::waitFor(db.run([](db::Connection &c) {
            QStringList out;
            const auto dump = [&](const char *sql) {
                for (const db::Row &r : c.query(QString::fromLatin1(sql))) {
                    QStringList cells;
                    for (int i = 0; i < r.size(); ++i) {
                        const db::SqlValue &v = r.at(i);
                        // A null gets its own text, so it keeps its column in the line and differs
                        // from an empty string.
                        if (db::isNull(v))
                            cells << QStringLiteral("NULL");
                        else if (auto *n = std::get_if<std::int64_t>(&v))
                            cells << QString::number(*n);
                        else if (auto *t = std::get_if<QString>(&v))
                            cells << *t;
                    }
                    out << cells.join(QLatin1Char('|'));
                }
            };
            dump("SELECT 'entry', uid, entry_at, day_key, title, content, prompt_text, mood, "
                 "search_text, "
                 "created_at, updated_at, hlc FROM entry_model ORDER BY uid");
            // Prints the entry's uid twice, once through the local id and once from the photo's
            // own column, so a disagreement between the two references shows. The join leaves out
            // a photo whose entry row is gone.
            dump("SELECT 'photo', p.uid, e.uid, p.entry_uid, file_name, position, width, height, "
                 "p.created_at, "
                 "blob_id, sha256, p.hlc FROM photo_model p JOIN entry_model e ON e.id = "
                 "p.entry_id ORDER BY p.uid");
            dump("SELECT 'tag', uid, name, normalized_name, created_at, hlc FROM tag_model ORDER "
                 "BY uid");
            dump("SELECT 'prompt', uid, prompt_text, normalized_text, position, created_at, "
                 "updated_at, hlc "
                 "FROM prompt_model ORDER BY uid");
            dump("SELECT 'link', e.uid, t.uid FROM entry_tag_model l JOIN entry_model e ON e.id = "
                 "l.entry_id "
                 "JOIN tag_model t ON t.id = l.tag_id ORDER BY e.uid, t.uid");
            // Which table remembers a deletion depends on the order of arrival: a tombstone if the
            // record was here first, a parked row if not. Joined in one list, both orders give the
            // same line.
            dump("SELECT 'deleted', entity, uid, hlc FROM (SELECT entity, uid, hlc FROM "
                 "sync_tombstone_model "
                 "UNION ALL SELECT entity, uid, hlc FROM sync_parked WHERE payload IS NULL) ORDER "
                 "BY entity, uid");
            // Includes the payload, so two journals that hold different versions of a waiting
            // record do not compare equal.
            dump("SELECT 'waiting', entity, uid, hlc, payload FROM sync_parked WHERE payload IS "
                 "NOT NULL "
                 "ORDER BY entity, uid");
            dump("SELECT 'outbox', entity, uid FROM sync_outbox ORDER BY entity, uid");
            return out;
        }));
    }
};

TEST(ConvergenceTest, TheSameRecordsInAnyOrderGiveTheSameJournal) {
    const QString t1 = uidOf('1'), t2 = uidOf('2'), e1 = uidOf('3'), e2 = uidOf('4'),
                  p1 = uidOf('5'), p2 = uidOf('6'), p3 = uidOf('7'), q1 = uidOf('8'),
                  q2 = uidOf('9');
    // The newer version drops the second tag, which is itself deleted at stamp(400). In some
    // orders the older version arrives while that tag is missing and must not leave a waiting copy
    // behind.
    Json e1v2 = entryJson(e1, "Second", {t1});
    e1v2["updatedAt"] = "2025-02-01T08:00:00.000Z";
    e1v2["prompt"] = "Why?";
    Json t1v2 = tagJson(t1, "Renamed");
    // In the end the renamed tag, the newer prompt, the newer entry and its first photo remain.
    // The photo of the deleted entry has its own deletion here too; otherwise the cascade would
    // delete it with a local stamp and queue it, and the outbox would not stay empty.
    const std::vector<SyncChange> records = {
        live("tag", t1, stamp(100), tagJson(t1, "Work")),
        live("tag", t1, stamp(300), t1v2),
        live("tag", t2, stamp(110), tagJson(t2, "Home")),
        gone("tag", t2, stamp(400)),
        live("prompt", q1, stamp(120), promptJson(q1, "First?", 0)),
        live("prompt", q1, stamp(800), promptJson(q1, "Better?", 1)),
        gone("prompt", q2, stamp(900)),
        live("entry", e1, stamp(200), entryJson(e1, "First", {t1, t2})),
        live("entry", e1, stamp(500), e1v2),
        live("photo", p1, stamp(210), photoJson(p1, e1, 0)),
        live("photo", p2, stamp(220), photoJson(p2, e1, 1)),
        gone("photo", p2, stamp(600)),
        live("entry", e2, stamp(230), entryJson(e2, "Gone", {t2})),
        live("photo", p3, stamp(240), photoJson(p3, e2)),
        gone("entry", e2, stamp(700)),
        gone("photo", p3, stamp(700)),
    };

    // A fixed seed, so the page sizes and shuffles repeat from run to run and a failing round can
    // be reproduced.
    std::mt19937 rng(7);
    Journal reference;
    reference.receive(records, rng);
    const QStringList expected = reference.state();
    // Guards against a hollow pass: if nothing were applied, all journals would be empty and
    // equal. The link needs both the entry and its tag to have arrived.
    ASSERT_TRUE(expected.contains(QStringLiteral("link|") + e1 + "|" + t1))
        << expected.join('\n').toStdString();
    // All changes were received, so none may be queued for sending back.
    ASSERT_FALSE(expected.filter(QStringLiteral("outbox|")).size());

    for (int round = 0; round < 8; ++round) {
        std::vector<SyncChange> shuffled = records;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        // The first round uses the exact reverse instead of a shuffle: deletions come before the
        // records they delete, and photos before their entries.
        if (round == 0)
            shuffled = {records.rbegin(), records.rend()};
        // A new journal in its own directory each round, so no stamps, tombstones or parked rows
        // carry over.
        Journal other;
        other.receive(shuffled, rng);
        EXPECT_EQ(other.state(), expected) << "round " << round;
    }
}

} // namespace
} // namespace qn
