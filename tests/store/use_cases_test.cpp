/*
 * Runs the store's save, update, delete, reorder and watch use cases against a test journal and
 * checks the returned status, the rows left in the database and the replans asked for. The use
 * cases built into UseCaseTest share one recorder, whose take() gives the requests gathered since
 * the previous take, so a test drains it before the step it wants to measure. clearOutbox() plays
 * the same part for the queue of rows to sync. Calls return coroutine tasks that waitFor brings to
 * their end; some tests start many before waiting, to make them overlap. The later tests cover
 * watches, a database that cannot be read and the discarding of blank entries.
 */
#include "tests/store/journal_fixture.h"

#include <QDir>
#include <QFile>

#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "app/store/tag_use_cases.h"
#include "app/store/text_fold.h"
#include "core/log.h"

namespace qn {
namespace {

// Members are built in the order written, after the fixture base, so replans and clockFn have to
// stay above the use cases that receive them.
struct UseCaseTest : test::JournalFixture {
    RecordedReplanRequests replans;
    // Reads the fixture's now at each call, so a test that moves now also moves the time the use
    // cases see. It captures this and must not outlive the fixture.
    StoreClock clockFn = [this] { return now; };
    SaveEntry saveEntry{runner, replans, clockFn};
    UpdateEntryMeta updateMeta{entries, tags, runner, replans, clockFn};
    SaveTag saveTag{tags, replans, clockFn};
    DeleteTag deleteTag{tags, replans};
    SavePrompt savePrompt{prompts, runner, replans, clockFn};
    DeletePrompt deletePrompt{prompts, replans};
    ReorderPrompts reorder{prompts, replans, clockFn};
};

TEST_F(UseCaseTest, SaveEntryStatuses) {
    // Blank title and text with only a date: nothing to keep.
    EntryDraft empty = draft(QStringLiteral("  "));
    // draft() fills in a text of its own, so the content has to be blanked separately.
    empty.content = QStringLiteral(" \n ");
    EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({empty, std::nullopt})),
              (SaveEntryResult{SaveEntryStatus::skippedEmpty, std::nullopt}));
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(replans.take(), 0);
    // A mood, a question or a tag alone is a real entry.
    const std::int64_t tagId = qn::test::waitFor(tags.insertTag(QStringLiteral("walks"), now)).id;
    for (int i = 0; i < 3; ++i) {
        // Each round starts again from the blank draft, so exactly one field is set: the mood for
        // 0, the question for 1, the tag for 2.
        EntryDraft d = empty;
        if (i == 0)
            d.mood = QnMood::good;
        else if (i == 1)
            d.promptText = QStringLiteral("Why?");
        else
            d.tagIds = {tagId};
        EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({d, std::nullopt})).status,
                  SaveEntryStatus::created)
            << i;
    }
    EXPECT_EQ(count("entry_model"), 3);
    // Drops the requests of the three saves above, so that the next take counts one save alone.
    replans.take();

    EntryDraft d = draft(QStringLiteral("Hello"));
    d.promptText = QStringLiteral("Why?");
    const SaveEntryResult created = qn::test::waitFor(saveEntry.saveEntry({d, std::nullopt}));
    ASSERT_EQ(created.status, SaveEntryStatus::created);
    EXPECT_EQ(replans.take(), 1);
    const std::int64_t id = *created.entryId;
    // The search text is title, question and content in that order, joined by single spaces and
    // folded, which is how "Hello" and "Why?" become "hello why?".
    EXPECT_EQ(qn::test::waitFor(entries.findEntryRowById(id))->searchText,
              QStringLiteral("hello why? content of hello"));

    // A save of an existing entry gives what it found stored before it wrote.
    const auto storedBefore = [&](const QString &content) {
        // Title and stamp come from the row as it is at this moment, so the helper has to run
        // before the save it is compared with. Run afterwards, it would describe the new state.
        const EntryModelData row = *qn::test::waitFor(entries.findEntryRowById(id));
        return EntryTextSnapshot{EntryTextSnapshot::Text{row.title, content}, row.hlc};
    };
    const EntryTextSnapshot unchangedBefore = storedBefore(d.content);
    EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({d, id})),
              (SaveEntryResult{SaveEntryStatus::unchanged, id, unchangedBefore}));
    EXPECT_EQ(replans.take(), 0);
    const EntryTextSnapshot updatedBefore = storedBefore(d.content);
    // One trailing space already counts as a change: content is compared exactly and stored
    // untrimmed. The expected snapshot is taken above this line because it must hold the old
    // content.
    d.content += QLatin1Char(' ');
    EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({d, id})),
              (SaveEntryResult{SaveEntryStatus::updated, id, updatedBefore}));
    EXPECT_EQ(replans.take(), 1);
    EXPECT_EQ(qn::test::waitFor(entries.findEntryRowById(id))->content, d.content);

    // Gone: the stamp of its deletion, found by its uid.
    const QString uid = qn::test::waitFor(entries.findEntryRowById(id))->uid;
    // The uid has to be read before this call, since the row that holds it is gone afterwards.
    qn::test::waitFor(entries.deleteEntryRows(id));
    const std::optional<QString> deletion = qn::test::waitFor(entries.dao().read(
        [uid](db::Connection &c) { return queries::entryDeletionStamp(c, uid); }));
    ASSERT_TRUE(deletion.has_value());
    // With the id alone the result carries no snapshot. The call after it also passes the uid, and
    // its result then holds the deletion stamp beside an absent text, so a caller can tell a
    // deleted entry from one it knows nothing about.
    EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({d, id})),
              (SaveEntryResult{SaveEntryStatus::notFound, std::nullopt}));
    EXPECT_EQ(qn::test::waitFor(saveEntry.saveEntry({d, id, uid})),
              (SaveEntryResult{SaveEntryStatus::notFound, std::nullopt, {std::nullopt, deletion}}));
    EXPECT_EQ(saveEntryStatusText(SaveEntryStatus::skippedEmpty),
              QStringLiteral("SaveEntryStatus.skippedEmpty"));
}

// Sends three changes: one that says the same as the stored entry in other words, one that differs
// in each field, and one for an id that does not exist.
TEST_F(UseCaseTest, UpdateEntryMetaWritesOnlyWhatDiffers) {
    const Tag a = qn::test::waitFor(tags.insertTag(QStringLiteral("a"), now));
    const Tag b = qn::test::waitFor(tags.insertTag(QStringLiteral("b"), now));
    EntryDraft d = draft(QStringLiteral("T"), LocalDateTime(2025, 3, 3, 10, 0, 5));
    d.promptText = QStringLiteral("Old question?");
    d.tagIds = {a.id, b.id};
    const std::int64_t id = qn::test::waitFor(entries.insertEntry(d, now));
    // Empties the queue after the setup, so that whatever it holds later was written by the
    // updates.
    clearOutbox();
    const QString hlc = hlcOf("entry_model", id);

    EntryMetaChange same;
    same.entryId = id;
    // The entry was stored at 10:00:05, so the extra 400 below the second must not count as a
    // difference. The tag ids below are a set for the same reason: their order carries no meaning.
    same.entryAt = LocalDateTime(2025, 3, 3, 10, 0, 5, 400);
    same.tagIds = QSet<std::int64_t>{b.id, a.id};
    // The outer optional is set and the inner one empty, which asks for the mood to be cleared.
    // The entry has no mood, so there is nothing to write.
    same.mood = std::optional<QnMood>();
    // The question is trimmed before it is compared, so the outer spaces make no difference.
    same.prompt = QStringLiteral("  Old question?  ");
    // An update that writes nothing still succeeds and returns the entry. The stamp checked below
    // would move if the row were rewritten with equal values.
    EXPECT_TRUE(qn::test::waitFor(updateMeta.updateEntryMeta(same)).entry);
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(hlcOf("entry_model", id), hlc);
    EXPECT_EQ(replans.take(), 0);

    EntryMetaChange change;
    change.entryId = id;
    // A question that is blank after trimming clears the stored one: promptText becomes empty and
    // the old question also leaves the search text.
    change.prompt = QStringLiteral("   ");
    change.mood = QnMood::great;
    // Half past midnight on the next day, so the day key has to follow the time from 2025-03-03 to
    // 2025-03-04.
    change.entryAt = LocalDateTime(2025, 3, 4, 0, 30);
    change.tagIds = QSet<std::int64_t>{b.id};
    const EntryMetaResult result = qn::test::waitFor(updateMeta.updateEntryMeta(change));
    ASSERT_TRUE(result.entry);
    EXPECT_EQ(result.entry->entry.promptText, std::nullopt);
    EXPECT_EQ(result.entry->entry.mood, QnMood::great);
    EXPECT_EQ(result.entry->entry.dayKey, QStringLiteral("2025-03-04"));
    ASSERT_EQ(result.entry->tags.size(), 1u);
    EXPECT_EQ(qn::test::waitFor(entries.findEntryRowById(id))->searchText,
              QStringLiteral("t content of t"));
    // Four changed fields, the tags among them, are one update: a single outbox row for the entry
    // and a single replan.
    EXPECT_EQ(outbox(), (std::vector<test::OutboxRow>{{"entry", result.entry->entry.uid}}));
    EXPECT_EQ(replans.take(), 1);

    change.entryId = 999;
    EXPECT_FALSE(qn::test::waitFor(updateMeta.updateEntryMeta(change)).entry);
}

// Leaving a field out keeps the stored value; giving none clears it: two different
// changes, which must never compare equal.
TEST(EntryMetaChange, AnAbsentFieldDiffersFromOneThatClears) {
    // mood and prompt are optionals inside optionals. The outer one says whether the field is
    // touched at all, the inner one holds the new value or none.
    EntryMetaChange keep{.entryId = 7};
    // The inner type has to be spelled out. A bare std::nullopt would empty the outer optional and
    // so mean "keep the mood" instead of "clear it".
    EntryMetaChange clearMood{.entryId = 7, .mood = std::optional<QnMood>()};
    EntryMetaChange clearPrompt{.entryId = 7, .prompt = std::optional<QString>()};
    EXPECT_TRUE(keep.mood == std::nullopt);
    EXPECT_TRUE(clearMood.mood.has_value());
    EXPECT_NE(keep, clearMood);
    EXPECT_NE(keep, clearPrompt);
    EXPECT_NE(clearMood, clearPrompt);
    EXPECT_EQ(clearMood, (EntryMetaChange{.entryId = 7, .mood = std::optional<QnMood>()}));
    EXPECT_NE(clearMood, (EntryMetaChange{.entryId = 7, .mood = QnMood::bad}));
}

TEST_F(UseCaseTest, DeleteEntryRemovesItsPhotoFilesAfterTheCommit) {
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    PhotosFolderDeleter files(folder);
    DeleteEntry deleteEntry(entries, files, replans);
    const std::int64_t id = newEntry(QStringLiteral("photos"));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString uid = newUid();
        // The file name is the uid plus ".jpg", the one form that PhotosFolderDeleter accepts; a
        // photo under another name would keep its file.
        qn::test::waitFor(photos.insertPhoto(id, {uid, uid + ".jpg", 1, 1}, now, i));
        names << uid + ".jpg";
    }
    for (const QString &n : names.mid(0, 2)) { // the third file is already missing
        QFile f(QDir(folder).filePath(n));
        // Opening for writing is enough to create the file, and f closes it at the end of each
        // round.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // This file belongs to no photo row. It has to survive, because deleting an entry removes the
    // files its photos name and does not empty the folder.
    QFile neighbour(QDir(folder).filePath(QStringLiteral("keep.jpg")));
    ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
    neighbour.close();

    // The result is true even though the third file does not exist: a missing photo file does not
    // make the deletion fail.
    EXPECT_TRUE(qn::test::waitFor(deleteEntry.deleteEntry(id)));
    for (const QString &n : names)
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(n)));
    EXPECT_TRUE(neighbour.exists());
    EXPECT_EQ(replans.take(), 1);
    // The entry is already gone, so the second call returns false and asks for no replan.
    EXPECT_FALSE(qn::test::waitFor(deleteEntry.deleteEntry(id)));
    EXPECT_EQ(replans.take(), 0);
}

TEST(PhotoFileNames, OnlyUidJpgNamesInsideTheFolderAreEverDeleted) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    // Lies one level above the photos folder, exactly where "../quillnest.sqlite" would lead if
    // the name were joined to the folder unchecked.
    QFile outside(dir.filePath(QStringLiteral("quillnest.sqlite")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    std::vector<QString> lines;
    // The sink keeps a reference to lines, so it has to be taken out again before lines goes out
    // of scope. The assertion that can end the test early stands above this line for that reason;
    // one placed between here and the reset would leave a dangling sink behind.
    setLogSink([&](const QString &l) { lines.push_back(l); });
    PhotosFolderDeleter files(folder);
    // The names break the rule in different ways: a path that climbs out, capital letters in the
    // uid, an absolute path, ".jpeg" in place of ".jpg". Names of the right length are refused too
    // when a character or the ending is wrong.
    for (const char *bad : {"../quillnest.sqlite", "0123456789ABCDEF0123456789abcdef.jpg",
                            "/etc/passwd", "0123456789abcdef0123456789abcdef.jpeg", ""})
        files.deletePhotoFile(QString::fromLatin1(bad));
    setLogSink({});
    EXPECT_TRUE(outside.exists());
    // Each refused name logs one line, in the order of the calls, so lines[0] belongs to the path
    // that climbs out.
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("fotos: não deu para apagar ../quillnest.sqlite: ")));
    // The accepted form: 32 characters of lower-case hex followed by ".jpg".
    EXPECT_TRUE(PhotosFolderDeleter::isPhotoFileName(QString(32, 'a') + ".jpg"));
}

TEST_F(UseCaseTest, TagNamesStayUniqueAfterFolding) {
    EXPECT_EQ(qn::test::waitFor(saveTag.saveTag({QStringLiteral("   "), std::nullopt})).status,
              SaveTagStatus::nameRequired);
    // The name is stored trimmed but with its accent and capital. Uniqueness goes by the folded
    // form, "cafe".
    const SaveTagResult cafe =
        qn::test::waitFor(saveTag.saveTag({QStringLiteral("  Café  "), std::nullopt}));
    ASSERT_EQ(cafe.status, SaveTagStatus::saved);
    EXPECT_EQ(cafe.tag->name, QStringLiteral("Café"));
    // "CAFE" folds to the same form. The result brings the tag that holds the name, so the caller
    // can go on with it without a second lookup.
    const SaveTagResult taken =
        qn::test::waitFor(saveTag.saveTag({QStringLiteral("CAFE"), std::nullopt}));
    EXPECT_EQ(taken.status, SaveTagStatus::nameTaken);
    EXPECT_EQ(taken.tag, cafe.tag);
    // The new spelling folds to the name this very tag already holds. The check for a taken name
    // must leave out the tag being renamed, or changing only case or accents would be impossible.
    const SaveTagResult renamed =
        qn::test::waitFor(saveTag.saveTag({QStringLiteral("cafe"), cafe.tag->id}));
    EXPECT_EQ(renamed.status, SaveTagStatus::saved);
    EXPECT_EQ(renamed.tag->name, QStringLiteral("cafe"));
    EXPECT_EQ(qn::test::waitFor(saveTag.saveTag({QStringLiteral("x"), 999})).status,
              SaveTagStatus::notFound);
    EXPECT_EQ(saveTagStatusText(SaveTagStatus::nameTaken),
              QStringLiteral("SaveTagStatus.nameTaken"));

    // Ten saves of one folded name started together: one tag, nine nameTaken.
    std::vector<QCoro::Task<SaveTagResult>> racing;
    // The ten spellings differ in case, accents or outer spaces alone, so all of them fold to
    // "opera".
    const QStringList spellings = {"Ópera", "opera", "OPERA", "ópera",  "Opera",
                                   "opéra", "OPÉRA", "öpera", "opera ", " opera"};
    // A QCoro task starts running when it is called, so all ten saves are under way before the
    // first wait. If looking up the name and inserting it could be separated, two of them might
    // both find it free.
    for (const QString &s : spellings)
        racing.push_back(saveTag.saveTag({s, std::nullopt}));
    int saved = 0, takenCount = 0;
    for (auto &t : racing) {
        const SaveTagResult r = qn::test::waitFor(std::move(t));
        saved += r.status == SaveTagStatus::saved;
        takenCount += r.status == SaveTagStatus::nameTaken;
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(takenCount, 9);
    // Counts the stored rows as well, since the statuses alone would not reveal a duplicate.
    EXPECT_EQ(read([](db::Connection &c) {
                  return c
                      .query(
                          QStringLiteral("SELECT * FROM tag_model WHERE normalized_name = 'opera'"))
                      .size();
              }),
              1u);

    EXPECT_TRUE(qn::test::waitFor(deleteTag.deleteTag(cafe.tag->id)));
    EXPECT_FALSE(qn::test::waitFor(deleteTag.deleteTag(cafe.tag->id)));
}

TEST_F(UseCaseTest, QuestionsAreCutTakenAndEditedInPlace) {
    EXPECT_EQ(
        qn::test::waitFor(savePrompt.savePrompt({QStringLiteral(" \t "), std::nullopt})).status,
        SavePromptStatus::textRequired);
    // Fifty characters over the limit: 250 go in and the first 200 are kept.
    const QString longText = QString(250, 'q');
    const SavePromptResult first =
        qn::test::waitFor(savePrompt.savePrompt({longText, std::nullopt}));
    ASSERT_EQ(first.status, SavePromptStatus::saved);
    EXPECT_EQ(first.prompt->text, QString(200, 'q'));
    EXPECT_EQ(replans.take(), 1);
    // The text is cut before it is compared. "different tail" starts at character 201 and falls
    // away, and the remaining 200 capitals fold to the stored text, so the question is taken.
    const SavePromptResult again = qn::test::waitFor(
        savePrompt.savePrompt({QString(200, 'Q') + "different tail", std::nullopt}));
    EXPECT_EQ(again.status, SavePromptStatus::textTaken);
    EXPECT_EQ(again.prompt, first.prompt);

    clearOutbox();
    // Saving a question under its own id with the same text reports saved, not textTaken, although
    // nothing is written.
    const SavePromptResult same =
        qn::test::waitFor(savePrompt.savePrompt({QString(200, 'q'), first.prompt->id}));
    EXPECT_EQ(same.status, SavePromptStatus::saved);
    EXPECT_TRUE(outbox().empty()) << "an unchanged text writes nothing";
    EXPECT_EQ(replans.take(), 0);
    // A text that differs only in case folds to the same form but is still a change: the question
    // does not collide with itself and the new spelling is stored.
    const SavePromptResult accents =
        qn::test::waitFor(savePrompt.savePrompt({QString(200, 'Q'), first.prompt->id}));
    EXPECT_EQ(accents.status, SavePromptStatus::saved);
    EXPECT_EQ(accents.prompt->text, QString(200, 'Q'));
    EXPECT_EQ(qn::test::waitFor(savePrompt.savePrompt({QStringLiteral("x"), 999})).status,
              SavePromptStatus::notFound);
    EXPECT_TRUE(qn::test::waitFor(deletePrompt.deletePrompt(first.prompt->id)));
    EXPECT_FALSE(qn::test::waitFor(deletePrompt.deletePrompt(first.prompt->id)));
}

TEST_F(UseCaseTest, ReorderDropsRepeatsAndUnknownIdsAndKeepsTheRest) {
    std::vector<Prompt> qs;
    for (const char *t : {"One?", "Two?", "Three?"})
        qs.push_back(
            *qn::test::waitFor(savePrompt.savePrompt({QString::fromLatin1(t), std::nullopt}))
                 .prompt);
    replans.take();
    clearOutbox();
    // Question three is named twice, 99 does not exist and question two is left out. The repeat
    // and the unknown id are dropped and the unnamed question follows the named ones, which gives
    // three, one, two.
    qn::test::waitFor(reorder.reorderPrompts({qs[2].id, qs[2].id, 99, qs[0].id}));
    std::vector<std::int64_t> order;
    for (const Prompt &p : qn::test::waitFor(prompts.listPrompts()))
        order.push_back(p.id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{qs[2].id, qs[0].id, qs[1].id}));
    // All three questions changed place, so each has a row in the outbox, yet the whole reorder
    // asks for one replan.
    EXPECT_EQ(outbox().size(), 3u);
    EXPECT_EQ(replans.take(), 1);
    clearOutbox();
    // The list is already in this order, so no position differs and nothing is written.
    qn::test::waitFor(reorder.reorderPrompts(order));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(replans.take(), 0);
}

TEST_F(UseCaseTest, WatchEntryReadsOneAtATimeAndEmitsOnlyChanges) {
    const std::int64_t id = newEntry(QStringLiteral("watched"));
    const std::int64_t other = newEntry(QStringLiteral("other"));
    std::vector<EntrySnapshot> seen;
    WatchEntry watch(entries);
    // The returned handle keeps the watch alive; letting go of it ends the watch, as the last part
    // of the test does.
    auto w = watch.watchEntry(id, [&](const EntrySnapshot &s) { seen.push_back(s); });
    // The first snapshot arrives without any write. Waiting for it here keeps it apart from those
    // of the burst.
    ASSERT_TRUE(qn::test::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].details->entry.title, QStringLiteral("watched"));

    // A burst: twenty writes to the watched entry and as many to another one, all queued
    // at once.
    std::vector<QCoro::Task<>> burst;
    for (int i = 0; i < 20; ++i) {
        burst.push_back(
            entries.updateEntryText(id, QStringLiteral("v%1").arg(i), QStringLiteral("c"), now));
        burst.push_back(
            entries.updateEntryText(other, QStringLiteral("o%1").arg(i), QStringLiteral("c"), now));
    }
    for (auto &t : burst)
        qn::test::waitFor(std::move(t));
    // Finished writes do not mean that the watch has read them yet, so the test waits for the last
    // title. Titles in between may be skipped, which is why only the final one is expected.
    ASSERT_TRUE(qn::test::waitUntil(
        [&] { return seen.back().details->entry.title == QStringLiteral("v19"); }));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]) << "an equal snapshot is never emitted twice";
    EXPECT_LT(w->readsStarted(), 42) << "changes during a read fold into one more read";

    // Taken from the last snapshot while it still has details; after the deletion a snapshot has
    // none and carries just the stamp.
    const QString uid = seen.back().details->entry.uid;
    qn::test::waitFor(entries.deleteEntryRows(id));
    ASSERT_TRUE(qn::test::waitUntil([&] { return !seen.back().details; }));
    // The stamp of a deleted entry is that of its tombstone, so a watcher learns which deletion
    // took the entry away.
    EXPECT_EQ(seen.back().lastStamp, tombstone(QStringLiteral("entry"), uid)->hlc);

    const size_t before = seen.size();
    w.reset(); // closed: no more reads, no more snapshots
    qn::test::waitFor(
        entries.updateEntryText(other, QStringLiteral("after"), QStringLiteral("c"), now));
    qn::test::waitFor(entries.countEntries());
    EXPECT_EQ(seen.size(), before);
}

} // namespace
} // namespace qn

namespace qn {
namespace {

TEST_F(UseCaseTest, JournalChangeStreamLeavesOutTheSyncSidesOwnWrites) {
    WatchJournalChanges watch(entries);
    QObject context;
    std::vector<QSet<QString>> seen;
    // The callback gets the set of changed table names. Of the writes below, only the new entry
    // touches a journal table, so one call is expected in all.
    watch.subscribe(&context, [&](const QSet<QString> &t) { seen.push_back(t); });
    newEntry(QStringLiteral("one"));
    qn::test::waitFor(syncStore.setMeta(QStringLiteral("cursor"), QStringLiteral("5")));
    qn::test::waitFor(syncStore.enqueueOutbox(QStringLiteral("settings"), QStringLiteral("k"), 1));
    qn::test::waitFor(entries.countEntries());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("entry_model")));
    // The same rule asked directly: a change made up of sync tables alone does not count as a
    // change to the journal.
    EXPECT_FALSE(
        touchesJournalTables({QStringLiteral("sync_meta"), QStringLiteral("sync_outbox")}));
}

} // namespace
} // namespace qn

namespace qn {
namespace {

TEST(EntryWatchFailure, AFailedReadIsReportedAndTheWatchGoesOn) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path is that of a plain file, and reading through this database fails with
    // DataFolderError. The layers are built by hand from the database up to the repository, each
    // on the ones before it, and go away in reverse order.
    JournalDatabase db(blocker.fileName());
    SyncStore store(db);
    HlcClock clock(&store);
    OutboxNotifier notifier(store);
    SyncChangeRecorder recorder(store, clock, notifier);
    JournalDao dao(db, recorder);
    EntryRepository entries(dao);
    // Declared before the watch, whose callbacks refer to both counters, so they are still there
    // when the watch is destroyed.
    int errors = 0, snapshots = 0;
    EntryWatch watch(
        entries, 1, [&](const EntrySnapshot &) { ++snapshots; },
        [&](std::exception_ptr e) {
            ++errors;
            EXPECT_EQ(errorTypeName(e), "DataFolderError");
        });
    // Creating the watch starts a read by itself; no change is needed for the first error.
    ASSERT_TRUE(qn::test::waitUntil([&] { return errors == 1; }));
    // Nothing was written here. The signal is raised by hand to make the watch read again, and a
    // second error shows that the first one did not end it.
    emit db.tablesChanged({QStringLiteral("entry_model")});
    ASSERT_TRUE(qn::test::waitUntil([&] { return errors == 2; })) << "still watching";
    EXPECT_EQ(snapshots, 0);
}

// Only an entry with neither title nor text, no mood, question, tags or photos goes, with
// its tombstone; the check sees the row as it is inside the deleting transaction.
TEST_F(UseCaseTest, DiscardEmptyEntryTakesOnlyEntriesWithNothingInThem) {
    DiscardEmptyEntry discard{runner, replans};
    // Inserts through the repository because SaveEntry would refuse such a draft with skippedEmpty
    // and leave no row to discard.
    auto blank = [&](const QString &title, const QString &content) {
        EntryDraft d = draft(title);
        d.content = content;
        return qn::test::waitFor(entries.insertEntry(d, now));
    };
    const std::int64_t empty = blank(QStringLiteral(" \t"), QStringLiteral("\n "));
    const std::int64_t titled = blank(QStringLiteral("x"), QString());
    const std::int64_t texted = blank(QString(), QStringLiteral(" y"));
    // Blank like the first entry until the photo is added further down, so the photo alone decides
    // that it stays.
    const std::int64_t withPhoto = blank(QString(), QString());
    // A mood, a question or a tag keeps a blank entry.
    const std::int64_t withMood = blank(QString(), QString());
    qn::test::waitFor(updateMeta.updateEntryMeta({.entryId = withMood, .mood = QnMood::good}));
    const std::int64_t withQuestion = blank(QString(), QString());
    qn::test::waitFor(
        updateMeta.updateEntryMeta({.entryId = withQuestion, .prompt = QStringLiteral("Why?")}));
    const std::int64_t tagId = qn::test::waitFor(tags.insertTag(QStringLiteral("walks"), now)).id;
    const std::int64_t withTag = blank(QString(), QString());
    qn::test::waitFor(entries.replaceEntryTags(withTag, {tagId}));
    const StoredPhotoFile file{QStringLiteral("0123456789abcdef0123456789abcdef"),
                               QStringLiteral("0123456789abcdef0123456789abcdef.jpg"), 4, 3};
    // now is a member of the fixture, so t = now takes a copy; using it directly would mean
    // capturing this. The lambda then works on its own values alone.
    qn::test::waitFor(runner.runInTransaction([withPhoto, file, t = now](JournalTx &tx) {
        return JournalDao::insertPhoto(tx, withPhoto, file, t, 0);
    }));
    // Read while the row exists; the tombstone is looked up by this uid once the entry is gone.
    const QString uid = qn::test::waitFor(entries.findEntryRowById(empty))->uid;
    // The mood and question updates above asked for replans of their own, which must not be
    // counted with the discard.
    replans.take();

    EXPECT_TRUE(qn::test::waitFor(discard.discardEmptyEntry(empty)));
    EXPECT_EQ(replans.take(), 1);
    EXPECT_FALSE(qn::test::waitFor(entries.findEntryRowById(empty)).has_value());
    EXPECT_TRUE(tombstone(QStringLiteral("entry"), uid).has_value());
    // The last id in the list is the entry just discarded: a missing entry gives false in the same
    // way as one that is kept.
    for (std::int64_t kept : {titled, texted, withPhoto, withMood, withQuestion, withTag, empty}) {
        EXPECT_FALSE(qn::test::waitFor(discard.discardEmptyEntry(kept))) << kept;
    }
    EXPECT_EQ(replans.take(), 0);
    // Seven entries were inserted and one was discarded.
    EXPECT_EQ(count("entry_model"), 6);
}

} // namespace
} // namespace qn
