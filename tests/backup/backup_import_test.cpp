/*
 * Exercises the whole life of a journal backup: export to a zip, preview of an archive, import
 * into a journal, and the copy of the finished file to its destination. Tests fill a Journal, then
 * either export it or zip hand-written JSON; previewOf turns an archive into a plan, and
 * importBackup reads the archive again to carry that plan out. Results are checked by reading rows
 * and photo files back, often against a second journal or a second way of computing the same
 * answer. Asynchronous steps are waited for with waitFor, so the next line sees them finished.
 * Each test builds its own journals and temporary folders, so the order of the tests does not
 * matter.
 */
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <mutex>
#include <sys/stat.h>
#include <zip.h>

#include "imaging/photo_kind.h"
#include "tests/backup/backup_journal.h"
#include "tests/backup/backup_zips.h"

namespace qn {
namespace {

using test::Journal;

// The basic promise: text with markup, quotes, accents and a byte order mark, a leap day, a mood,
// a question, tags and photos all survive the way out and back in. The target journal starts
// empty, so everything in the backup counts as new.
TEST(BackupRoundTrip, ExportThenImportGivesTheSameJournal) {
    Journal source, target;
    const Tag travel =
        qn::test::waitFor(source.tags.insertTag(QStringLiteral("Travel"), source.now));
    const Tag cafe = qn::test::waitFor(source.tags.insertTag(QStringLiteral("Café"), source.now));
    qn::test::waitFor(source.prompts.insertPrompt(QStringLiteral("What went well?"), source.now));
    EntryDraft d = source.draft(QStringLiteral("Lisbon <b>day</b> \"quoted\""),
                                LocalDateTime(2024, 2, 29, 23, 59, 7));
    d.mood = QnMood::great;
    d.promptText = QStringLiteral("What went well?");
    d.tagIds = {travel.id, cafe.id};
    const std::int64_t first = qn::test::waitFor(source.entries.insertEntry(d, source.now));
    // Ten photos at positions 0, 2, up to 18, with 1000 to 1009 bytes of a different letter
    // inside, so two swapped files would differ in length and content. The import renumbers photos
    // from 0, which is why the checks below compare their order and bytes but not their positions.
    for (int i = 0; i < 10; ++i)
        source.addPhoto(first, i * 2, test::jpegLike(QByteArray(1000 + i, char('a' + i))));
    const std::int64_t second = source.newEntry(QChar(0xFEFF) + QStringLiteral("ひとこと ✓"));
    source.addPhoto(second, 0, test::jpegLike("only one"));

    QTemporaryDir tmp;
    const QString zip = source.exportTo(tmp);
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith("quillnest-backup-"));
    const ImportCounts counts = target.importFrom(zip);
    // Two entries, none updated, eleven photos (ten and one), two tags and one question.
    EXPECT_EQ(counts, (ImportCounts{2, 0, 11, 2, 1, 0}));

    const auto before = source.all();
    const auto after = target.all();
    ASSERT_EQ(after.size(), before.size());
    // A title that begins with U+FEFF keeps it through the journal, the export and the import.
    const auto titleOfSecond = [](const std::vector<EntryWithDetails> &all) {
        // The search goes by the end of the title, so a title that lost its leading mark is still
        // found and fails as a mismatch instead of as an empty string.
        for (const EntryWithDetails &e : all)
            if (e.entry.title.endsWith(QStringLiteral("ひとこと ✓")))
                return e.entry.title;
        return QString();
    };
    EXPECT_EQ(titleOfSecond(before), QChar(0xFEFF) + QStringLiteral("ひとこと ✓"));
    EXPECT_EQ(titleOfSecond(after), QChar(0xFEFF) + QStringLiteral("ひとこと ✓"));
    // Entries are paired by index, which works because both journals list them in the same order.
    // The uid is compared rather than the row id, as an id belongs to one database.
    for (size_t i = 0; i < before.size(); ++i) {
        const JournalEntry &a = before[i].entry, &b = after[i].entry;
        EXPECT_EQ(b.uid, a.uid);
        EXPECT_EQ(b.title, a.title);
        EXPECT_EQ(b.content, a.content);
        EXPECT_EQ(b.entryAt, a.entryAt);
        EXPECT_EQ(b.mood, a.mood);
        EXPECT_EQ(b.promptText, a.promptText);
        EXPECT_EQ(b.createdAt, a.createdAt);
        EXPECT_EQ(b.updatedAt, a.updatedAt);
        // The sizes are asserted, not just expected: the loops below index the target's lists by
        // the source's length and would run past the end of a shorter one.
        ASSERT_EQ(after[i].tags.size(), before[i].tags.size());
        for (size_t t = 0; t < before[i].tags.size(); ++t)
            EXPECT_EQ(after[i].tags[t].uid, before[i].tags[t].uid);
        ASSERT_EQ(after[i].photos.size(), before[i].photos.size());
        for (size_t p = 0; p < before[i].photos.size(); ++p) {
            EXPECT_EQ(after[i].photos[p].uid, before[i].photos[p].uid);
            EXPECT_EQ(target.photoBytes(after[i].photos[p].fileName),
                      source.photoBytes(before[i].photos[p].fileName));
        }
    }
    // The same backup again brings nothing new.
    const BackupArchive again = openBackupArchive(zip);
    EXPECT_FALSE(hasSomethingNew(compareBackup(again.document, again.photoUids, target.all(),
                                               target.allPrompts(), target.allTags())));
}

// A restore of more entries than the connection's triggers follow writes past them: the
// day index kept before it, a filter's and the notice of the change still come out as a
// scan and a reload would give them, and the triggers are back for the writes after it,
// also after a restore that failed.
TEST(BackupImport, ABulkRestoreKeepsTheDayIndexNoticesAndTriggersRight) {
    Journal source, target;
    constexpr int kCount = 10'050;
    // Makes sure that 10,050 entries really count as a bulk insert. If the threshold were raised
    // above that, the test would go down the ordinary path and prove nothing about the bulk one.
    ASSERT_TRUE(queries::isBulkInsert(kCount));
    const Tag tag = qn::test::waitFor(source.tags.insertTag(QStringLiteral("Tagged"), source.now));
    qn::test::waitFor(source.runner.runInTransaction([&](JournalTx &tx) {
        // The dates run over 400 days and start again, so each day gets 25 entries and the first
        // 50 days one more (10,050 = 400 × 25 + 50). Every third entry, 3,350 of them, carries the
        // tag, which gives the filtered index different numbers from the unfiltered one.
        for (int i = 0; i < kCount; ++i) {
            EntryDraft d =
                source.draft(QStringLiteral("e%1").arg(i),
                             LocalDateTime(QDate(2020, 1, 1).addDays(i % 400), QTime(9, 0)));
            if (i % 3 == 0)
                d.tagIds.insert(tag.id);
            // Written through the DAO inside one transaction; a transaction for each of the 10,050
            // entries would make the test far slower.
            JournalDao::insertEntry(tx, d, source.now);
        }
    }));
    QTemporaryDir tmp;
    const QString zip = source.exportTo(tmp);

    // Lists the connection's temporary triggers and then those stored in the database file, the
    // latter with a prefix. A trigger that came back in the wrong place would therefore change the
    // list even though its name is the same.
    const auto triggers = [](Journal &j) {
        return j.read([](db::Connection &c) {
            QStringList names;
            for (const db::Row &r : c.query(QStringLiteral(
                     "SELECT name FROM sqlite_temp_master WHERE type = 'trigger' ORDER BY name")))
                names << r.text("name");
            for (const db::Row &r : c.query(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name")))
                names << QStringLiteral("in the file: ") + r.text("name");
            return names;
        });
    };
    // Returns the kept day index and a fresh scan for the same filter, both taken in one read so
    // that no write can fall between them. The two must agree whenever this is called.
    const auto days = [](Journal &j, const EntryFilter &filter) {
        return j.read([filter](db::Connection &c) {
            return std::pair(queries::loadDayIndex(c, filter), queries::scanDayIndex(c, filter));
        });
    };
    const QStringList before = triggers(target);
    // An empty list would make the later comparisons of trigger names pass without checking
    // anything.
    ASSERT_FALSE(before.isEmpty());
    // The day 2020-01-01 is also in the backup, with 26 entries (i = 0, 400, up to 10,000). The
    // restore must add to a count that already exists, giving 27, and not just fill in new days.
    target.newEntry(QStringLiteral("mine"), LocalDateTime(2020, 1, 1, 8, 0));
    // No tag exists in the target yet, so the index kept for this filter starts out empty and has
    // to pick up the tagged entries from the restore.
    EntryFilter byTag;
    byTag.tagId = 1;  // the restored tag's
    days(target, {}); // kept from here on
    days(target, byTag);

    // A restore that fails midway changes nothing, and the triggers stay.
    target.read([](db::Connection &c) {
        // The failure hits one chosen entry by its title, so the import is stopped by the database
        // itself in the course of writing its rows. RAISE(ABORT) surfaces as an exception from the
        // import.
        c.executeScript(QStringLiteral("CREATE TRIGGER fail_late BEFORE INSERT ON entry_model "
                                       "WHEN NEW.title = 'e10000' "
                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    });
    EXPECT_ANY_THROW(target.importFrom(zip));
    // Just the entry titled "mine" is left; every row the failed restore had written is rolled
    // back.
    EXPECT_EQ(target.all().size(), 1u);
    // Has to go before the names are compared, since this trigger is stored in the database file
    // and would show up as one more name. It would also stop the second import.
    target.read(
        [](db::Connection &c) { c.executeScript(QStringLiteral("DROP TRIGGER fail_late;")); });
    EXPECT_EQ(triggers(target), before);

    std::vector<JournalChange> changes;
    // Declared after the vector, so it is destroyed first and cuts the connection while the vector
    // the slot writes to still exists.
    QObject context;
    QObject::connect(&target.db, &JournalDatabase::journalChanged, &context,
                     [&changes](const JournalChange &change) { changes.push_back(change); });
    EXPECT_EQ(target.importFrom(zip).newEntries, kCount);
    EXPECT_EQ(triggers(target), before);
    bool reloaded = false;
    // The last change that touches entry_model decides. A notice without entry ids tells listeners
    // to read everything again, which is what a bulk restore must send.
    for (const JournalChange &change : changes)
        if (change.tables.contains(QStringLiteral("entry_model")))
            reloaded = !change.entryIds; // too many to list: everything is read again
    EXPECT_TRUE(reloaded);
    // Both indexes were kept before the restore, so they can only match the scan if the restore
    // brought them up to date or made them be read anew.
    for (const EntryFilter &filter : {EntryFilter{}, byTag}) {
        const auto [kept, scanned] = days(target, filter);
        EXPECT_EQ(kept, scanned);
    }
    EXPECT_EQ(days(target, {}).first.total, kCount + 1);

    // The writes after it move the kept index again.
    target.newEntry(QStringLiteral("after"), LocalDateTime(2031, 5, 5, 8, 0));
    const auto [kept, scanned] = days(target, {});
    EXPECT_EQ(kept, scanned);
    EXPECT_EQ(kept.total, kCount + 2);
}

// A restored entry is found by search as the saved one is: its search text, worked out
// beside the transaction, is the one a save writes, question and all.
TEST(BackupRoundTrip, ARestoredEntryKeepsTheSearchTextASaveWrites) {
    Journal source, target;
    qn::test::waitFor(source.prompts.insertPrompt(QStringLiteral("Wie war's?"), source.now));
    // Capitals with accents, ß, a line break, Japanese text and half a surrogate pair are the
    // places where two ways of preparing search text would most easily part.
    EntryDraft d = source.draft(QStringLiteral("ÉTÉ à Lisboa"));
    d.content = QStringLiteral("Straße, ひとこと\nund mehr ") + QChar(0xD83D); // cut in a pair
    d.promptText = QStringLiteral("Wie war's?");
    qn::test::waitFor(source.entries.insertEntry(d, source.now));
    source.newEntry(QStringLiteral("Only a TITLE"));
    for (int i = 0; i < 300; ++i) // more than one batch of the reading
        source.newEntry(QStringLiteral("Entry Nº %1").arg(i));
    QTemporaryDir tmp;
    // 302 entries: the accented one, the one with just a title, and the 300 from the loop.
    EXPECT_EQ(target.importFrom(source.exportTo(tmp)).newEntries, 302);
    const auto searchTexts = [](Journal &j) {
        return j.read([](db::Connection &c) {
            std::vector<std::pair<QString, QString>> rows;
            // Sorted by uid, which both journals share, so the two lists line up whatever order
            // the rows were inserted in.
            for (const db::Row &r :
                 c.query(QStringLiteral("SELECT uid, search_text FROM entry_model ORDER BY uid")))
                rows.emplace_back(r.text("uid"), r.text("search_text"));
            return rows;
        });
    };
    const auto saved = searchTexts(source);
    // Asserted on the source, so that two empty lists cannot pass as equal below.
    ASSERT_EQ(saved.size(), 302u);
    EXPECT_EQ(searchTexts(target), saved);
}

// The export reads the journal a page at a time; the pages together write what the whole
// journal read at once would, and a cancel leaves no archive.
TEST(BackupExport, PagesOfTheJournalWriteTheWholeDocument) {
    Journal j;
    qn::test::waitFor(j.tags.insertTag(QStringLiteral("Travel"), j.now));
    // Two full pages and a part of a third. With the photo entry added below, the last page holds
    // four entries, so both the step from page to page and a short last page are covered.
    const int count = 2 * kExportPageEntries + 3;
    qn::test::waitFor(j.runner.runInTransaction([&](JournalTx &tx) {
        for (int i = 0; i < count; ++i)
            JournalDao::insertEntry(tx, j.draft(QStringLiteral("entry %1").arg(i)), j.now);
    }));
    const std::int64_t withPhoto = j.newEntry(QStringLiteral("photo"));
    j.addPhoto(withPhoto, 0, test::jpegLike("bytes"));
    QTemporaryDir tmp;
    // The clock given to the builder returns the journal's fixed time. The same value goes to
    // encodeBackupJson below, and the two texts could not match to the letter if the export
    // stamped the real time.
    BuildBackupArchive build(j.entries, j.tags, j.prompts, j.files,
                             tmp.filePath("quillnest_backup"), [&j] { return j.now; });
    std::vector<ExportProgress> steps;
    const ExportArchiveResult result = qn::test::waitFor(
        build.build({nullptr, [&steps](const ExportProgress &p) { steps.push_back(p); }}));
    EXPECT_EQ(result.entryCount, count + 1);
    EXPECT_EQ(result.photoCount, 1);
    const BoundedMember json = readBoundedMember(result.zipPath, "backup.json", 1 << 30);
    // encodeBackupJson gets the whole journal at once and serves as the reference. A comma missing
    // between pages, or an entry dropped or doubled at a page border, would show as a difference.
    EXPECT_EQ(QString::fromUtf8(json.bytes),
              encodeBackupJson(j.all(), j.now, j.allPrompts(), j.allTags()));
    // The last reports are queued behind the result.
    EXPECT_TRUE(qn::test::waitUntil(
        [&steps] { return steps.size() > 1 && steps.back().fraction() == 1.0; }));
    // back() on an empty vector is undefined, and the expectation above does not stop the test
    // when its wait runs out.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().entriesDone, count + 1);
    EXPECT_DOUBLE_EQ(steps.back().fraction(), 1.0);

    // The flag is set before the build starts, so the export meets the cancel at its first look at
    // it and must report it as BackupCancelledException, not as a result.
    auto cancelled = std::make_shared<std::atomic<bool>>(true);
    EXPECT_THROW(qn::test::waitFor(build.build({cancelled, {}})), BackupCancelledException);
    // Hidden files are listed too, so an unfinished file under a dotted name would be noticed. The
    // list must be empty even though the first build worked in the same folder.
    EXPECT_TRUE(QDir(tmp.filePath("quillnest_backup"))
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The photo rows are read a page at a time: past a page the archive still holds every
// photo whose file stands in the folder, in the entries' order, and none of the others.
TEST(BackupExport, PhotosPastAPageComeInEntryOrderAndOnlyThoseWithAFile) {
    Journal j;
    // Six entries more than one page, one photo row each, so the photo rows spill into a second
    // page.
    const int count = kExportPageEntries + 6;
    QStringList expected;
    qint64 expectedBytes = 0;
    qn::test::waitFor(j.runner.runInTransaction([&](JournalTx &tx) {
        for (int i = 0; i < count; ++i) {
            const std::int64_t id =
                JournalDao::insertEntry(tx, j.draft(QStringLiteral("entry %1").arg(i)), j.now);
            const QString uid = newUid();
            // Writes the row alone. The file is put in the folder by hand below, which lets some
            // rows stand without a file.
            JournalDao::insertPhoto(tx, id, {uid, uid + ".jpg", 40, 30}, j.now, 0);
            if (i % 7 == 3)
                continue; // never fetched: no file
            const QByteArray bytes = test::jpegLike(QByteArray::number(i));
            QFile f(j.files.photoFile(uid + ".jpg"));
            // In a lambda a failed ASSERT leaves just the lambda, not the test. The checks on the
            // result would then fail on their own account.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Collected in the order of insertion, which is the order the photo members must have
            // in the archive.
            expected.append(QStringLiteral("photos/") + uid + QStringLiteral(".jpg"));
            expectedBytes += bytes.size();
        }
    }));
    QTemporaryDir tmp;
    BuildBackupArchive build(j.entries, j.tags, j.prompts, j.files,
                             tmp.filePath("quillnest_backup"), [&j] { return j.now; });
    std::vector<ExportProgress> steps;
    const ExportArchiveResult result = qn::test::waitFor(
        build.build({nullptr, [&steps](const ExportProgress &p) { steps.push_back(p); }}));
    EXPECT_EQ(result.entryCount, count);
    // The rows without a file, those at i = 3, 10, 17 and so on, are not counted. The export
    // leaves them out without failing.
    EXPECT_EQ(result.photoCount, expected.size());
    int code = 0;
    // Opened with libzip directly, so the names and their order are seen without the program's own
    // reader in between.
    zip_t *zip = zip_open(QFile::encodeName(result.zipPath).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    QStringList members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        members.append(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)));
    // Closes the archive without writing anything back to it.
    zip_discard(zip);
    // takeFirst needs a member to take, so an empty archive has to end the test here.
    ASSERT_FALSE(members.isEmpty());
    // The document comes first and the photos after it. Taking it off the list leaves exactly the
    // photos to compare with the expected order.
    EXPECT_EQ(members.takeFirst(), QStringLiteral("backup.json"));
    EXPECT_EQ(members, expected);
    EXPECT_TRUE(
        qn::test::waitUntil([&steps] { return !steps.empty() && steps.back().fraction() == 1.0; }));
    ASSERT_FALSE(steps.empty());
    // The reported bytes add up the files that were written. Rows without a file add nothing.
    EXPECT_EQ(steps.back().photoBytes, expectedBytes);
}

// The archive holds the journal as it stood when the export began: a text changed in a
// page not yet read, an entry deleted from one and an entry added while the export runs
// are written to the journal at once and show nowhere in the archive.
TEST(BackupExport, WritesDuringTheExportLeaveTheArchiveAtOneState) {
    Journal j;
    qn::test::waitFor(j.tags.insertTag(QStringLiteral("Travel"), j.now));
    // More than four pages, so that after the first report of progress there are still pages the
    // export has not read.
    const int count = 4 * kExportPageEntries + 5;
    qn::test::waitFor(j.runner.runInTransaction([&](JournalTx &tx) {
        for (int i = 0; i < count; ++i)
            JournalDao::insertEntry(tx, j.draft(QStringLiteral("entry %1").arg(i)), j.now);
    }));
    const std::vector<EntryWithDetails> before = j.all();
    // The reference text is made before the export starts, from the state the archive has to show.
    const QString expected = encodeBackupJson(before, j.now, j.allPrompts(), j.allTags());
    // The last entry and the one before it stand on the last page, which has not been read when
    // the first page is reported. The export would therefore pick up the change and the deletion
    // if it read the live state.
    const std::int64_t late = before.back().entry.id, gone = before[before.size() - 2].entry.id;

    QTemporaryDir tmp;
    BuildBackupArchive build(j.entries, j.tags, j.prompts, j.files,
                             tmp.filePath("quillnest_backup"), [&j] { return j.now; });
    bool written = false;
    const auto writeOnce = [&](const ExportProgress &p) {
        // Waits for a report from the middle of the reading: at 0 no page has been read, and at
        // the full count it is too late to disturb anything. The flag is set before the writes, so
        // a further report that arrives while they are waited for returns at once.
        if (written || p.entriesDone == 0 || p.entriesDone >= count)
            return;
        written = true;
        // Done before the export reads on: it waits for nothing the export holds.
        qn::test::waitFor(j.entries.updateEntryText(late, QStringLiteral("changed"),
                                                    QStringLiteral("meanwhile"), j.now));
        qn::test::waitFor(j.entries.deleteEntryRows(gone));
        j.newEntry(QStringLiteral("added meanwhile"));
    };
    const ExportArchiveResult result = qn::test::waitFor(build.build({nullptr, writeOnce}));
    // Without the writes in between, the comparison below would pass and say nothing.
    ASSERT_TRUE(written);
    EXPECT_EQ(result.entryCount, count);
    const BoundedMember json = readBoundedMember(result.zipPath, "backup.json", 1 << 30);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole documents.
    EXPECT_TRUE(QString::fromUtf8(json.bytes) == expected);
    // The writes themselves landed.
    const std::vector<EntryWithDetails> after = j.all();
    // One entry went and one came, so the number is the same and the positions shift: the changed
    // entry moves up to the place before the last, and the new one takes the end.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[after.size() - 2].entry.title, QStringLiteral("changed"));
    EXPECT_EQ(after.back().entry.title, QStringLiteral("added meanwhile"));
}

// Every row of both journals, side by side: entries with their tags and photos (and the
// photos' bytes), tags and questions.
void expectSameJournals(Journal &source, Journal &target) {
    const auto before = source.all();
    const auto after = target.all();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const JournalEntry &a = before[i].entry, &b = after[i].entry;
        EXPECT_EQ(b.uid, a.uid);
        EXPECT_EQ(b.title, a.title);
        // Compared as a truth value with the entry's number as the message, because a mismatch
        // would otherwise print texts of a mebibyte.
        EXPECT_TRUE(b.content == a.content) << "content of entry " << i;
        EXPECT_EQ(b.entryAt, a.entryAt);
        EXPECT_EQ(b.dayKey, a.dayKey);
        EXPECT_EQ(b.mood, a.mood);
        EXPECT_EQ(b.promptText, a.promptText);
        EXPECT_EQ(b.createdAt, a.createdAt);
        EXPECT_EQ(b.updatedAt, a.updatedAt);
        ASSERT_EQ(after[i].tags.size(), before[i].tags.size());
        for (size_t t = 0; t < before[i].tags.size(); ++t) {
            EXPECT_EQ(after[i].tags[t].uid, before[i].tags[t].uid);
            EXPECT_EQ(after[i].tags[t].name, before[i].tags[t].name);
        }
        ASSERT_EQ(after[i].photos.size(), before[i].photos.size());
        for (size_t p = 0; p < before[i].photos.size(); ++p) {
            const Photo &x = before[i].photos[p], &y = after[i].photos[p];
            EXPECT_EQ(y.uid, x.uid);
            EXPECT_EQ(y.position, x.position);
            EXPECT_EQ(y.width, x.width);
            EXPECT_EQ(y.height, x.height);
            EXPECT_EQ(target.photoBytes(y.fileName), source.photoBytes(x.fileName));
        }
    }
    const auto tagsBefore = source.allTags(), tagsAfter = target.allTags();
    ASSERT_EQ(tagsAfter.size(), tagsBefore.size());
    for (size_t i = 0; i < tagsBefore.size(); ++i) {
        EXPECT_EQ(tagsAfter[i].uid, tagsBefore[i].uid);
        EXPECT_EQ(tagsAfter[i].name, tagsBefore[i].name);
    }
    const auto promptsBefore = source.allPrompts(), promptsAfter = target.allPrompts();
    ASSERT_EQ(promptsAfter.size(), promptsBefore.size());
    for (size_t i = 0; i < promptsBefore.size(); ++i) {
        EXPECT_EQ(promptsAfter[i].uid, promptsBefore[i].uid);
        EXPECT_EQ(promptsAfter[i].text, promptsBefore[i].text);
    }
}

// The program restores every backup it writes, also one whose backup.json is far larger
// than the 64 MiB a reader that holds it whole could take.
TEST(BackupRoundTrip, ABackupJsonAboveSixtyFourMebibytesRestoresIntoAFreshJournal) {
    Journal source, target;
    const Tag travel =
        qn::test::waitFor(source.tags.insertTag(QStringLiteral("Travel"), source.now));
    const Tag home =
        qn::test::waitFor(source.tags.insertTag(QStringLiteral("Zuhause"), source.now));
    qn::test::waitFor(source.prompts.insertPrompt(QStringLiteral("What went well?"), source.now));
    // Large texts rather than many rows keep the test quick: 72 entries of a mebibyte.
    QString paragraph;
    // Grows to at least 1024 characters. Quotes, tabs and line breaks have to be escaped in JSON,
    // and the accents and Japanese take several bytes each.
    for (int i = 0; paragraph.size() < 1024; ++i)
        paragraph +=
            QStringLiteral("Day %1 in Lisboa — café, \"quotes\", tabs\tand ひとこと ✓\n").arg(i);
    const int count = 72;
    std::vector<std::int64_t> ids;
    qn::test::waitFor(source.runner.runInTransaction([&](JournalTx &tx) {
        for (int i = 0; i < count; ++i) {
            EntryDraft d = source.draft(QStringLiteral("Entry %1").arg(i),
                                        LocalDateTime(2024, 1 + i % 12, 1 + i % 28, i % 24, i));
            // 1024 repeats give at least 2^20 characters; cutting i of them and adding the number
            // makes each text end differently. 72 such texts need at least about 72 MiB, as every
            // character takes a byte or more in UTF-8.
            d.content = paragraph.repeated(1024).left((1 << 20) - i) + QString::number(i);
            // A mood on every fourth entry and a question on every fifth, so that entries with and
            // without each value pass through the large document.
            d.mood = i % 4 == 0 ? std::optional<QnMood>(QnMood::great) : std::nullopt;
            d.promptText = i % 5 == 0 ? std::optional<QString>(QStringLiteral("What went well?"))
                                      : std::nullopt;
            // The two remainders together give every combination: entry 0 has both tags, 1 has
            // none, 2 has the first and 3 has the second.
            if (i % 2 == 0)
                d.tagIds.insert(travel.id);
            if (i % 3 == 0)
                d.tagIds.insert(home.id);
            // A different second for each entry, so timestamps that went to the wrong entry would
            // be noticed.
            ids.push_back(JournalDao::insertEntry(tx, d, source.now.addSecs(i)));
        }
    }));
    // Photos keep their order; an import numbers them from 0, as the journal does.
    source.addPhoto(ids[3], 0, test::jpegLike(QByteArray(2000, 'a')));
    source.addPhoto(ids[40], 0, test::jpegLike(QByteArray(3000, 'b')));
    source.addPhoto(ids[40], 1, test::jpegLike(QByteArray(4000, 'c')));

    QTemporaryDir tmp;
    const QString zip = source.exportTo(tmp);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    ASSERT_TRUE(archive);
    // The size from zip_stat is that of the member once unpacked, which is what the limit is
    // about; the file on disk is compressed and says nothing of it.
    zip_stat_t st;
    ASSERT_EQ(zip_stat(archive, "backup.json", 0, &st), 0);
    zip_discard(archive);
    // Proves that the document really is above the limit. Should the texts ever shrink, the test
    // fails here instead of quietly checking an ordinary backup.
    EXPECT_GT(qint64(st.size), kMaxBackupJsonBytes);

    // Preview and import are called apart here, so that the plan's counts can be checked before
    // the same plan is carried out.
    const ImportPreview preview = target.previewOf(zip);
    EXPECT_EQ(preview.newEntryCount, count);
    EXPECT_EQ(preview.newPhotoCount, 3);
    const ImportCounts counts = qn::test::waitFor(target.importer.importBackup(zip, preview));
    EXPECT_EQ(counts, (ImportCounts{count, 0, 3, 2, 1, 0}));
    expectSameJournals(source, target);
}

// The import reads the archive again as it writes: copies of one entry resolve as the
// preview planned them, an update's photos follow the entry's highest position, progress
// reaches the end, and an archive that changed since its preview is refused untouched.
TEST(BackupImport, TheSecondReadingWritesWhatThePreviewPlanned) {
    Journal target;
    const std::int64_t mine = target.newEntry(QStringLiteral("mine"));
    target.addPhoto(mine, 0, test::jpegLike("first"));
    // Positions 0 and 5 leave a gap, so numbering by the count of photos (2) and numbering after
    // the highest position (6) give different answers.
    target.addPhoto(mine, 5, test::jpegLike("second"));
    const QString mineUid = target.all()[0].entry.uid;
    const QString copied = newUid(), photo = newUid();
    const auto entry = [](const QString &uid, const QString &title, const QString &updatedAt,
                          const QString &photos = {}) {
        return QStringLiteral(R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"%2",)"
                              R"("updatedAt":"%3","photos":[%4]})")
            .arg(uid, title, updatedAt, photos);
    };
    // The copied uid stands at indexes 0, 1 and 3, with the update of the journal's own entry
    // between them, so the copies are not neighbours and have to be matched across the document.
    const QString json =
        QStringLiteral(R"({"app":"quillnest","version":1,"entries":[%1,%2,%3,%4]})")
            .arg(entry(copied, "first copy", "2025-01-01T10:00:00.100Z"),
                 entry(copied, "same second", "2025-01-01T10:00:00.900Z"),
                 entry(mineUid, "updated", "2030-01-01T00:00:00Z",
                       QStringLiteral(R"({"uid":"%1","position":0})").arg(photo)),
                 entry(copied, "later second", "2025-01-01T10:00:01Z"));
    QTemporaryDir tmp;
    const QString zip = tmp.filePath("b.zip");
    test::writeZip(zip, {{"backup.json", json.toUtf8()},
                         {"photos/" + photo.toUtf8() + ".jpg", test::jpegLike("new")}});
    const ImportPreview preview = target.previewOf(zip);
    EXPECT_EQ(preview.newEntryCount, 1);
    EXPECT_EQ(preview.updatedEntryCount, 1);
    // Indexes into the list of entries. The copy at 1 lies in the same second as the one at 0 and
    // loses to it, as fractions do not count; the copy at 3 is a full second later and beats 0. So
    // 0 and 1 are skipped and 3 is written.
    EXPECT_EQ(preview.skippedCopies, (std::vector<std::int64_t>{0, 1}));

    // Guards the appends in case progress is reported from another thread.
    std::mutex lock;
    std::vector<double> steps;
    const ImportCounts counts =
        qn::test::waitFor(target.importer.importBackup(zip, preview, [&](double f) {
            std::lock_guard guard(lock);
            steps.push_back(f);
        }));
    // The three copies count as one new entry. The update counts by itself and brings the one
    // photo.
    EXPECT_EQ(counts, (ImportCounts{1, 1, 1, 0, 0, 0}));
    ASSERT_FALSE(steps.empty());
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    const auto all = target.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].entry.title, QStringLiteral("updated"));
    // The two photos the entry had are kept and the new one joins them. An update adds photos and
    // does not replace them.
    ASSERT_EQ(all[0].photos.size(), 3u);
    EXPECT_EQ(all[0].photos[2].uid, photo);
    EXPECT_EQ(all[0].photos[2].position, 6); // after the highest, 5
    EXPECT_EQ(all[1].entry.uid, copied);
    EXPECT_EQ(all[1].entry.title, QStringLiteral("later second"));

    // Opened, then replaced by another file before the import: nothing is written.
    Journal other;
    // The plan is made from the first archive, and then another file is written to the same path.
    // The indexes in the plan would point at the wrong entries in the new document, so the import
    // has to notice the change and refuse.
    const ImportPreview planned = other.previewOf(zip);
    test::writeZip(zip, {{"backup.json",
                          QByteArray(R"({"app":"quillnest","version":1,"entries":[)") +
                              entry(newUid(), "else", "2025-01-01T10:00:00Z").toUtf8() + "]}"}});
    EXPECT_THROW(qn::test::waitFor(other.importer.importBackup(zip, planned)), std::exception);
    EXPECT_TRUE(other.all().empty());
    // Lists hidden names and folders too, because imports stage their photos in folders whose
    // names begin with a dot.
    EXPECT_TRUE(QDir(other.files.photosFolder())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// Builds a backup entry for comparing without an archive. The title is not empty, so the entry
// does not count as blank; the time is in milliseconds, so that tests can place two copies within
// one second; the photos take positions 0 upwards and get new uids.
BackupEntry backupEntry(const QString &uid, qint64 updatedMs, int photoCount = 0) {
    BackupEntry e;
    e.uid = uid;
    e.entryAt = LocalDateTime(2025, 1, 1, 9, 0);
    e.title = QStringLiteral("t");
    e.updatedAt = e.createdAt = QDateTime::fromMSecsSinceEpoch(updatedMs, Qt::UTC);
    for (int i = 0; i < photoCount; ++i)
        e.photos.push_back({newUid(), i, 1, 1});
    return e;
}

// The import meets the journal as it stands when it writes: an entry of the backup that
// reached an empty journal after the preview is kept, not written twice, and a journal
// emptied after the preview takes every entry as new.
TEST(BackupImport, TheImportMeetsTheJournalAsItIsWhenItWrites) {
    const QString arrived = newUid(), other = newUid();
    const QString json =
        QStringLiteral(R"({"app":"quillnest","version":1,"entries":[)"
                       R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"from the backup",)"
                       R"("updatedAt":"2025-01-01T10:00:00Z"},)"
                       R"({"uid":"%2","entryAt":"2025-01-02T10:00","title":"other"}]})")
            .arg(arrived, other);
    QTemporaryDir tmp;
    const QString zip = tmp.filePath("b.zip");
    test::writeZip(zip, {{"backup.json", json.toUtf8()}});
    {
        Journal target;
        const ImportPreview preview = target.previewOf(zip);
        // Both are new at this point, because the journal is still empty.
        EXPECT_EQ(preview.newEntryCount, 2);
        // As a sync would bring it, a second later than the backup's.
        qn::test::waitFor(target.runner.runInTransaction([&](JournalTx &tx) {
            // The uid is that of the backup's first entry, but its update time is one second
            // later. By the rule of the later second the journal's version wins, so the import
            // writes just the other entry.
            JournalDao::insertEntryFromBackup(
                tx, target.draft(QStringLiteral("arrived meanwhile")), target.now, arrived,
                QDateTime::fromString(QStringLiteral("2025-01-01T10:00:01Z"), Qt::ISODate));
        }));
        EXPECT_EQ(qn::test::waitFor(target.importer.importBackup(zip, preview)).newEntries, 1);
        const auto all = target.all();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].entry.uid, arrived);
        EXPECT_EQ(all[0].entry.title, QStringLiteral("arrived meanwhile"));
        EXPECT_EQ(all[1].entry.uid, other);
    }
    {
        Journal target;
        const std::int64_t mine = target.newEntry(QStringLiteral("mine"));
        // This preview sees a journal with one entry and the import then meets an empty one, the
        // reverse of the case above.
        const ImportPreview preview = target.previewOf(zip);
        qn::test::waitFor(target.entries.deleteEntryRows(mine));
        EXPECT_EQ(qn::test::waitFor(target.importer.importBackup(zip, preview)).newEntries, 2);
        // Just the two entries of the backup; the deleted one does not come back.
        EXPECT_EQ(target.all().size(), 2u);
    }
}

// What a preview gives: its plan, or the refusal's kind and words.
struct PreviewOutcome {
    QString refusal;
    ImportPreview preview;
    // The defaulted comparison covers the refusal and the whole plan, so two ways of planning
    // agree only if every part that ImportPreview compares is the same.
    friend bool operator==(const PreviewOutcome &, const PreviewOutcome &) = default;
};

PreviewOutcome streamedPreview(Journal &j, const QString &zip) {
    try {
        ImportPreview p = j.previewOf(zip);
        // The stamp belongs to the preview of a file. compareBackup is given no file to take one
        // from, so it is cleared here and equality cannot turn on it.
        p.stamp = {};
        return {{}, p};
    } catch (const BackupFormatException &e) {
        // Kind and message go into one string, so a difference in either makes the outcomes
        // unequal. Other exceptions are not caught and fail the test.
        return {QString::number(int(e.kind())) + e.message(), {}};
    }
}

// The preview as it was planned from the whole document: read by nlohmann's parser with
// each entry a parsed object, then compared with the journal's rows.
PreviewOutcome wholeDocumentPreview(Journal &j, const QString &zip) {
    try {
        BackupArchiveReader reader(zip);
        BackupDocument doc;
        const BackupJsonReading reading = readBackupJsonByParser(
            reader.openJson(), std::nullopt,
            [&doc](const BackupJsonHeader &h) {
                // A header starts the document over: the entries gathered so far are dropped, so
                // none would be doubled if a header were handed over a second time.
                doc.exportedAt = h.exportedAt;
                doc.tags = h.tags;
                doc.prompts = h.prompts;
                doc.entries.clear();
            },
            [&doc](BackupEntry &&e) { doc.entries.push_back(std::move(e)); });
        // The parser must settle the document in one pass; a request to read again would mean the
        // entries gathered here are not the final ones.
        EXPECT_FALSE(reading.readAgain);
        return {{}, compareBackup(doc, reader.photoUids(), j.all(), j.allPrompts(), j.allTags())};
    } catch (const BackupFormatException &e) {
        return {QString::number(int(e.kind())) + e.message(), {}};
    }
}

// The streamed preview plans what the whole document planned, against a journal that
// shares entries, photos, tags and questions with the backups, and refuses each archive
// the whole document refused, with the same words.
TEST(BackupPreview, TheStreamedPreviewPlansAsTheWholeDocumentDid) {
    Journal target;
    // The second 2025-01-01T00:00:00Z. The entries in the backup are dated around it, to the same
    // second or later ones.
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);
    const QString same = newUid(), older = newUid(), full = newUid();
    std::int64_t fullId = 0;
    qn::test::waitFor(target.runner.runInTransaction([&](JournalTx &tx) {
        JournalDao::insertEntryFromBackup(tx, target.draft("same"), then, same, then);
        JournalDao::insertEntryFromBackup(tx, target.draft("older"), then, older, then);
        fullId = JournalDao::insertEntryFromBackup(tx, target.draft("full"), then, full, then);
        JournalDao::insertTag(tx, QStringLiteral("Travel"), then);
        JournalDao::insertPrompt(tx, QStringLiteral("Why?"), then);
    }));
    // This photo and the seven below give the entry eight, at positions 3 to 10. An entry takes
    // ten at most, so there is room for two more.
    const QString mine = target.addPhoto(fullId, 3, test::jpegLike("mine"));
    for (int i = 0; i < 7; ++i)
        target.addPhoto(fullId, i + 4, test::jpegLike("more"));
    const QString journalTag = target.allTags()[0].uid;

    QStringList inArchive, notInArchive, twelve;
    // Of the 14 uids, those at 2, 5, 8 and 11 get no file in the archive, which leaves ten that
    // do.
    for (int i = 0; i < 14; ++i)
        (i % 3 == 2 ? notInArchive : inArchive) << newUid();
    for (int i = 0; i < 12; ++i)
        twelve << newUid();
    const QString missing = newUid();
    const auto photos = [](const QStringList &uids) {
        QStringList items;
        // Positions run against the order of the list: of three photos the first gets 3 and the
        // last gets 1. A reader that went by the order in the document instead of by position
        // would pick other photos.
        for (qsizetype i = 0; i < uids.size(); ++i)
            items << QStringLiteral(R"({"uid":"%1","position":%2,"width":4,"height":3})")
                         .arg(uids[i])
                         .arg(uids.size() - i);
        return items.join(',');
    };
    const auto entry = [](const QString &uid, const QString &title, const QString &updatedAt,
                          const QString &more = {}) {
        return QStringLiteral(R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"%2",)"
                              R"("createdAt":"2025-01-01T10:00:00Z","updatedAt":"%3"%4})")
            .arg(uid, title, updatedAt, more);
    };
    const QString tagA = newUid(), tagB = newUid(), copied = newUid();
    // "travel" matches the journal's "Travel" and " home " matches "Home", as case and outer
    // spaces do not count. That leaves one new tag. In the same way "why?" matches "Why?", and one
    // question is new.
    const QString head =
        QStringLiteral(R"({"app":"quillnest","version":1,"exportedAt":"2025-02-01T00:00:00Z",)"
                       R"("tags":[{"uid":"%1","name":"travel"},{"uid":"%2","name":"Home"},)"
                       R"({"uid":"%3","name":" home "}],)"
                       R"("prompts":[{"uid":"%4","text":"why?","position":2},)"
                       R"({"uid":"%5","text":"What now?","position":1}],"entries":[)")
            .arg(tagA, tagB, newUid(), newUid(), newUid());
    const QString valid =
        head +
        QStringList{
            entry(same, "same second", "2025-01-01T00:00:00.900Z",
                  QStringLiteral(R"(,"photos":[%1])").arg(photos(inArchive.mid(0, 2)))),
            entry(older, "later", "2025-01-01T00:00:01Z",
                  QStringLiteral(R"(,"tags":["%1","%2"],"photos":[%3])")
                      .arg(journalTag, tagB, photos(inArchive.mid(2, 2) + notInArchive))),
            entry(full, "room for two", "2026-01-01T00:00:00Z",
                  QStringLiteral(R"(,"photos":[{"uid":"%1"},%2])")
                      .arg(mine, photos(inArchive.mid(4, 5)))),
            entry(newUid(), "twelve", "2025-01-01T00:00:00Z",
                  QStringLiteral(R"(,"photos":[%1])").arg(photos(twelve + inArchive.mid(0, 1)))),
            entry(copied, "first", "2025-01-01T00:00:05Z"),
            entry(copied, "earlier copy", "2025-01-01T00:00:04Z"),
            entry(copied, "later copy", "2025-01-01T00:00:06Z",
                  QStringLiteral(R"(,"tags":["%1"])").arg(tagA)),
            entry(newUid(), "", "2025-01-01T00:00:00Z",
                  QStringLiteral(R"(,"photos":[%1])").arg(photos({missing}))),
            entry(newUid(), " ", "2025-01-01T00:00:00Z"),
        }
            .join(',') +
        "]}";
    // Puts a sound entry before the bad one, so the refusal comes when the reader has already
    // passed an entry on. Nothing of that entry may show in the outcome.
    const auto refused = [&](const QString &bad) {
        return head + entry(newUid(), "before", "2025-01-01T00:00:00Z") + ',' + bad + "]}";
    };
    // The valid document comes first, then one fault each: wrong types, a missing time, a day that
    // does not exist (29 February 2025), an unreadable time, a comma too many, another version,
    // another app name, and a stray byte after the end.
    std::vector<QByteArray> texts = {
        valid.toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":7})").toUtf8(),
        refused(R"({"title":"no time"})").toUtf8(),
        refused(R"({"entryAt":"2025-02-29T10:00","title":"t"})").toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":"t","updatedAt":"soon"})").toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":"t","photos":{}})").toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":"t","photos":[{"uid":")" + newUid() +
                R"(","position":"1"}]})")
            .toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":"t","tags":{}})").toUtf8(),
        refused(R"(5)").toUtf8(),
        refused(R"({"entryAt":"2025-01-01T10:00","title":"t"},)").toUtf8(),
        refused(entry(newUid(), "t", "2025-01-01T00:00:00Z"))
            .replace("\"version\":1", "\"version\":2")
            .toUtf8(),
        refused(entry(newUid(), "t", "2025-01-01T00:00:00Z"))
            .replace("\"app\":\"quillnest\"", "\"app\":\"Quillnest\"")
            .toUtf8(),
        refused(entry(newUid(), "t", "2025-01-01T00:00:00Z")).toUtf8() + "\xFF",
    };
    // The loop adds one value more than kMaxBackupItemValues and the closing text adds another, so
    // this entry's list is two over the limit.
    QString many = QStringLiteral(R"({"entryAt":"2025-01-01T10:00","title":"t","tags":[)");
    for (qint64 i = 0; i <= kMaxBackupItemValues; ++i)
        many += QStringLiteral("1,");
    texts.push_back(refused(many + QStringLiteral("1]}")).toUtf8());

    Journal empty;
    QTemporaryDir tmp;
    int refusals = 0;
    // Each text is zipped to the same path and previewed both ways, against the filled journal and
    // the empty one. The archive gets the same photo files every time, so the text alone makes the
    // difference.
    for (const QByteArray &json : texts) {
        std::vector<test::ZipMember> members{{"backup.json", json}};
        for (const QString &uid : inArchive + twelve)
            members.push_back({"photos/" + uid.toUtf8() + ".jpg", test::jpegLike("p"), false});
        const QString zip = tmp.filePath("b.zip");
        test::writeZip(zip, members);
        const PreviewOutcome expected = wholeDocumentPreview(target, zip);
        EXPECT_EQ(streamedPreview(target, zip), expected)
            << json.right(100).toStdString() << ": " << expected.refusal.toStdString();
        // Counted from the whole-document reader. Two readers that wrongly accepted the same bad
        // text would agree with each other, and this number is what reveals it.
        refusals += expected.refusal.isEmpty() ? 0 : 1;
        // A journal without entries is read another way: the same plan all the same.
        EXPECT_EQ(streamedPreview(empty, zip), wholeDocumentPreview(empty, zip))
            << json.right(100).toStdString();
    }
    EXPECT_EQ(refusals, int(texts.size()) - 1);

    // The plan of the valid one, as the journal and the archive give it.
    test::writeZip(tmp.filePath("v.zip"), [&] {
        std::vector<test::ZipMember> members{{"backup.json", valid.toUtf8()}};
        for (const QString &uid : inArchive + twelve)
            members.push_back({"photos/" + uid.toUtf8() + ".jpg", test::jpegLike("p"), false});
        return members;
    }());
    // The comparison above only shows that both ways agree; the numbers below are worked out by
    // hand from the entries of the valid text.
    const ImportPreview plan = target.previewOf(tmp.filePath("v.zip"));
    EXPECT_EQ(plan.newEntryCount, 2);     // twelve, and the copied one's later copy
    EXPECT_EQ(plan.updatedEntryCount, 2); // a later second, and the one with room for two
    EXPECT_EQ(plan.unchangedCount, 1);    // the same second
    // Two for the later entry, two of five that fit into the full one, and ten of the thirteen
    // offered by the new one. The photos of the entry in the same second are not taken.
    EXPECT_EQ(plan.newPhotoCount, 2 + 2 + 10);
    // The four without a file and the blank entry's missing one. Photos that merely found no room
    // do not count as left out.
    EXPECT_EQ(plan.photosLeftOut, int(notInArchive.size()) + 1); // and the blank one's
    EXPECT_EQ(plan.keptEntries, 8); // the blank one with a photo too, which adds nothing
    // The copies stand at indexes 4, 5 and 6. The one at 6 has the latest second, so the other two
    // are skipped.
    EXPECT_EQ(plan.skippedCopies, (std::vector<std::int64_t>{4, 5}));
    ASSERT_EQ(plan.newTags.size(), 1u);
    EXPECT_EQ(plan.newTags[0].uid, tagB);
    ASSERT_EQ(plan.newPrompts.size(), 1u);
    EXPECT_EQ(plan.newPrompts[0].text, QStringLiteral("What now?"));
}

// A large archive, read in many chunks and batches: the preview's counts are what its
// entries hold, against a journal that has some of them.
TEST(BackupPreview, ALargeArchivesCountsAreItsContent) {
    Journal target;
    constexpr int kEntries = 20'000;
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);
    std::vector<QString> uids(kEntries);
    for (QString &uid : uids)
        uid = newUid();
    // Every 13th entry is in the journal already, at the backup's second when odd.
    qn::test::waitFor(target.runner.runInTransaction([&](JournalTx &tx) {
        // 1,539 entries (0, 13, 26 and so on). The counters below tell them apart by whether i is
        // even.
        for (int i = 0; i < kEntries; i += 13)
            JournalDao::insertEntryFromBackup(tx, target.draft("here"), then, uids[size_t(i)],
                                              then);
    }));
    // The letter takes two bytes in UTF-8. With lengths from 100 to 299 the entries differ in
    // size, so reading in pieces can end at all sorts of places, also inside a character.
    const QString text = QString(300, QChar(0x00E9));
    QByteArray json = R"({"app":"quillnest","version":1,"entries":[)";
    std::vector<test::ZipMember> members;
    // These counters follow the planner's rules while the archive is being written, so the
    // expected numbers come from the loop and not from the code under test.
    int kept = 0, added = 0, updated = 0, unchanged = 0, photos = 0, leftOut = 0, copies = 0;
    for (int i = 0; i < kEntries; ++i) {
        const bool blank = i % 11 == 0, here = i % 13 == 0, later = i % 2 == 0;
        QString photoList;
        // One photo with a file and one without. The file is added for blank entries as well,
        // although they name no photos, so the archive also holds files that no entry asks for.
        if (i % 5 == 0) {
            const QString present = newUid(), missing = newUid();
            members.push_back({"photos/" + present.toUtf8() + ".jpg", test::jpegLike("p"), false});
            photoList = QStringLiteral(R"({"uid":"%1"},{"uid":"%2"})").arg(present, missing);
        }
        // Half a second after the journal's time is still the same second, so these entries are
        // unchanged; the June date makes the others later.
        const QString updatedAt = here && !later ? QStringLiteral("2025-01-01T00:00:00.500Z")
                                                 : QStringLiteral("2025-06-01T00:00:00Z");
        json += QStringLiteral(R"(%1{"uid":"%2","entryAt":"2025-01-01T10:00","title":"%3",)"
                               R"("content":"%4","updatedAt":"%5","photos":[%6]})")
                    .arg(i ? "," : "", uids[size_t(i)], blank ? "" : "t",
                         blank ? " " : text.left(100 + i % 200), updatedAt,
                         blank ? QString() : photoList)
                    .toUtf8();
        // Without a title, with a single space as content and with no photos, the entry holds
        // nothing and is not counted at all.
        if (blank)
            continue;
        ++kept;
        // An unchanged entry adds to neither of the photo counters, since its photos are not
        // looked at for adding.
        if (here && !later) {
            ++unchanged;
        } else {
            ++(here ? updated : added);
            if (i % 5 == 0) {
                ++photos;
                ++leftOut;
            }
        }
        if (i % 17 == 0) { // a copy an earlier second behind, which loses
            json += QStringLiteral(R"(,{"uid":"%1","entryAt":"2025-01-01T10:00","title":"copy",)"
                                   R"("updatedAt":"2024-01-01T00:00:00Z"})")
                        .arg(uids[size_t(i)])
                        .toUtf8();
            // The losing copy still counts as a kept entry, because it has content; it is the
            // choice between copies that sets it aside.
            ++kept;
            ++copies;
        }
    }
    json += "]}";
    // Keeps the document above 6 MiB, large enough to need many reads.
    ASSERT_GT(json.size(), 6 << 20);
    // Added last, when its text is complete, but placed as the first member.
    members.insert(members.begin(), {"backup.json", json});
    QTemporaryDir tmp;
    const QString zip = tmp.filePath("large.zip");
    test::writeZip(zip, members);

    const ImportPreview plan = target.previewOf(zip);
    EXPECT_EQ(plan.keptEntries, kept);
    EXPECT_EQ(plan.newEntryCount, added);
    EXPECT_EQ(plan.updatedEntryCount, updated);
    EXPECT_EQ(plan.unchangedCount, unchanged);
    EXPECT_EQ(plan.newPhotoCount, photos);
    EXPECT_EQ(plan.chosenPhotos.size(), photos);
    EXPECT_EQ(plan.photosLeftOut, leftOut);
    EXPECT_EQ(plan.skippedCopies.size(), size_t(copies));
    // By the rules above there are 699 unchanged and 700 updated entries once the blank ones are
    // taken out. The bound makes sure both cases are really common in this archive.
    EXPECT_GT(unchanged, 500);
    EXPECT_GT(updated, 500);
    EXPECT_EQ(streamedPreview(target, zip), wholeDocumentPreview(target, zip));
}

// Checks the planning alone, with documents built in memory: which copy wins, which names are the
// same tag, and how many photos an entry can still take.
TEST(CompareBackup, PlansByUidNameSecondsAndRoom) {
    const QString u1 = newUid(), u2 = newUid();
    BackupDocument doc;
    // 10,000 ms and 10,900 ms both lie in second 10, so these two copies tie, while 5,000 and
    // 6,000 below are a second apart.
    BackupEntry early = backupEntry(u1, 10'000);
    BackupEntry sameSecond = backupEntry(u1, 10'900);
    sameSecond.title = QStringLiteral("same second");
    BackupEntry later = backupEntry(u2, 5'000);
    BackupEntry laterCopy = backupEntry(u2, 6'000);
    laterCopy.title = QStringLiteral("later");
    const BackupEntry twelve = backupEntry(newUid(), 0, 12);
    doc.entries = {early, sameSecond, later, laterCopy, twelve};
    doc.tags = {{newUid(), QStringLiteral("Travel")},
                {newUid(), QStringLiteral("Café")},
                {newUid(), QStringLiteral("cafe")}};
    // Every one of the twelve photos has a file, so the cut to ten comes from the limit and not
    // from a missing file.
    QSet<QString> archive;
    for (const BackupPhoto &p : twelve.photos)
        archive.insert(p.uid);

    Tag journalTravel{7, newUid(), QStringLiteral("travel"), {}};
    const ImportPreview plan = compareBackup(doc, archive, {}, {}, {journalTravel});
    // u1, u2 and the entry with twelve photos; copies do not count twice.
    EXPECT_EQ(plan.newEntryCount, 3);
    // Equal seconds: the first copy stays; a later second wins.
    EXPECT_EQ(plan.skippedCopies, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(plan.newPhotoCount, 10); // cut to ten, by position
    QSet<QString> firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen.insert(twelve.photos[size_t(i)].uid);
    EXPECT_EQ(plan.chosenPhotos, firstTen);
    // The two photos past the limit are not reported as left out; that number is for photos
    // without a file.
    EXPECT_EQ(plan.photosLeftOut, 0);
    EXPECT_EQ(plan.existingTagIdByUid.value(doc.tags[0].uid), 7);
    ASSERT_EQ(plan.newTags.size(), 1u); // Café and cafe are one new tag, the first
    EXPECT_EQ(plan.newTags[0].name, QStringLiteral("Café"));
    // The dropped tag's uid leads to the one that is kept, so entries that name "cafe" end up with
    // "Café".
    EXPECT_EQ(plan.newTagUidByUid.value(doc.tags[2].uid), doc.tags[1].uid);

    // An entry the journal has with eight photos gets two more, after its highest position.
    EntryWithDetails existing;
    existing.entry.id = 3;
    existing.entry.uid = u1;
    // Updated at the epoch, earlier than the backup's second 10, so the backup's version is the
    // later one and its photos are considered.
    existing.entry.updatedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    for (int i = 0; i < 8; ++i)
        existing.photos.push_back(Photo{i + 1, newUid(), 3, QString(), i == 7 ? 20 : i, 1, 1});
    BackupEntry update = backupEntry(u1, 10'000, 4);
    BackupEntry missing = backupEntry(newUid(), 0, 1); // its photo is not in the archive
    missing.title.clear();
    BackupDocument second;
    // The four photos of the update meet eight in the journal, so two find room. The second entry
    // has neither a title nor a photo that can be had.
    second.entries = {update, missing};
    QSet<QString> present;
    for (const BackupPhoto &p : update.photos)
        present.insert(p.uid);
    const ImportPreview updatePlan = compareBackup(second, present, {existing}, {}, {});
    EXPECT_EQ(updatePlan.updatedEntryCount, 1);
    EXPECT_EQ(updatePlan.newPhotoCount, 2);
    EXPECT_EQ(updatePlan.newEntryCount, 0); // blank, and its photo is missing
    EXPECT_EQ(updatePlan.photosLeftOut, 1);
}

TEST(BackupImport, AFailureMidwayChangesNothing) {
    Journal source, target;
    const std::int64_t a = source.newEntry(QStringLiteral("a"));
    source.addPhoto(a, 0, test::jpegLike("photo a"));
    const std::int64_t b = source.newEntry(QStringLiteral("b"));
    source.addPhoto(b, 0, test::jpegLike("photo b"));
    QTemporaryDir tmp;
    const QString zip = source.exportTo(tmp);

    const std::int64_t mine = target.newEntry(QStringLiteral("mine"));
    const QString myPhoto = target.addPhoto(mine, 0, "my photo");
    // The trigger lets one imported photo in and fails on the next: with the target's own photo
    // the table then holds two rows. The import has thus written rows before it breaks.
    target.read([](db::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER fail_second BEFORE INSERT ON photo_model "
                                       "WHEN (SELECT COUNT(*) FROM photo_model) >= 2 "
                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    });
    const auto before = target.all();
    EXPECT_ANY_THROW(target.importFrom(zip));
    // Full equality of the rows, so a half-written entry, tag or photo would be noticed.
    EXPECT_EQ(target.all(), before);
    EXPECT_EQ(target.files.listPhotoFileNames(), QStringList{myPhoto + ".jpg"});
    EXPECT_EQ(QDir(target.files.photosFolder())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{myPhoto + ".jpg"}); // no staging folder left
    EXPECT_EQ(target.replans.take(), 0);
}

// The photos are written beside the transaction: one the archive holds after the entries
// that need it still comes in, and one that cannot be read fails the whole import, also
// when the rows were all written by then; a failure of the rows stops the photos, and
// none is left.
TEST(BackupImport, PhotosWrittenBesideTheRowsComeInWholeOrNotAtAll) {
    const QByteArray big = test::jpegLike(QByteArray(2 * 1024 * 1024, 'p'));
    // A small local type that hides the journal's Photo within this test.
    struct Photo {
        QString uid;
        QByteArray bytes;
    };
    const auto archive = [](const QString &zip, const std::vector<Photo> &photos) {
        QStringList entries;
        // The document goes in first with empty bytes and is filled in at the end, when the
        // entries are known, so it keeps its place as the first member.
        std::vector<test::ZipMember> members{{"backup.json", {}}};
        for (size_t i = 0; i < photos.size(); ++i) {
            entries << QStringLiteral(R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"e%2",)"
                                      R"("photos":[{"uid":"%3"}]})")
                           .arg(newUid())
                           .arg(i)
                           .arg(photos[i].uid);
        }
        // The last entry's photo first: the rows wait for it.
        for (auto it = photos.rbegin(); it != photos.rend(); ++it)
            members.push_back({"photos/" + it->uid.toUtf8() + ".jpg", it->bytes, false});
        members[0].bytes = QStringLiteral(R"({"app":"quillnest","version":1,"entries":[%1]})")
                               .arg(entries.join(u','))
                               .toUtf8();
        test::writeZip(zip, members);
    };
    const auto nothingLeft = [](Journal &target, const std::vector<EntryWithDetails> &before,
                                const QString &myPhoto) {
        EXPECT_EQ(target.all(), before);
        EXPECT_EQ(QDir(target.files.photosFolder())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{myPhoto + ".jpg"}); // no staging folder, no photo
        EXPECT_EQ(target.replans.take(), 0);
    };
    QTemporaryDir tmp;
    std::vector<Photo> photos;
    // The number at the end makes the twelve files of 2 MiB differ, so a file stored under another
    // photo's name would be caught.
    for (int i = 0; i < 12; ++i)
        photos.push_back({newUid(), big + QByteArray::number(i)});

    {
        Journal target;
        const QString zip = tmp.filePath("reversed.zip");
        archive(zip, photos);
        EXPECT_EQ(target.importFrom(zip), (ImportCounts{12, 0, 12, 0, 0, 0}));
        const auto all = target.all();
        ASSERT_EQ(all.size(), photos.size());
        // The entries follow the document's order while the photo files came in reverse, so this
        // shows that each file found its own row.
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i].photos.size(), 1u);
            EXPECT_EQ(all[i].photos[0].uid, photos[i].uid);
            EXPECT_EQ(target.photoBytes(all[i].photos[0].fileName), photos[i].bytes);
        }
    }
    {
        // The first member the extraction reads, the last entry's photo, is damaged: its
        // bytes no longer match the checksum the archive gives them.
        Journal target;
        const std::int64_t mine = target.newEntry(QStringLiteral("mine"));
        const QString myPhoto = target.addPhoto(mine, 0, "my photo");
        const QString zip = tmp.filePath("damaged.zip");
        std::vector<Photo> damaged = photos;
        // A short, unique text that can be found again in the raw archive, in place of the large
        // padding.
        damaged.back().bytes = test::jpegLike("damaged photo, first of the members");
        archive(zip, damaged);
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("damaged photo");
        // The text must stand in the file as it was given for this to work; otherwise there is
        // nothing to damage, and the test stops.
        ASSERT_GT(at, 0);
        // One letter changes and the length stays, so every offset in the archive is still right
        // and just the checksum no longer fits.
        bytes[at] = 'D';
        f.seek(0);
        f.write(bytes);
        f.close();
        const auto before = target.all();
        const ImportPreview preview = target.previewOf(zip);
        // The preview goes by the members' names and still plans all twelve photos. The damage
        // comes to light when the bytes are read during the import.
        EXPECT_EQ(preview.newPhotoCount, 12);
        EXPECT_ANY_THROW(qn::test::waitFor(target.importer.importBackup(zip, preview)));
        nothingLeft(target, before, myPhoto);
    }
    {
        // The rows fail at the first entry, long before the photos are all written.
        Journal target;
        const std::int64_t mine = target.newEntry(QStringLiteral("mine"));
        const QString myPhoto = target.addPhoto(mine, 0, "my photo");
        target.read([](db::Connection &c) {
            // Without a condition the trigger fires on the first entry, while the photo writer
            // still has about 24 MiB before it.
            c.executeScript(QStringLiteral("CREATE TRIGGER fail_first BEFORE INSERT ON entry_model "
                                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        });
        const QString zip = tmp.filePath("rows-fail.zip");
        archive(zip, photos);
        const auto before = target.all();
        EXPECT_ANY_THROW(target.importFrom(zip));
        nothingLeft(target, before, myPhoto);
    }
}

// The program ended after an import's commit, before its staged photos moved: the next
// start puts them in place, and drops what an import that never committed staged.
TEST(BackupImport, AStartAfterAnImportCutShortPutsItsPhotosInPlace) {
    Journal j;
    const std::int64_t entry = j.newEntry(QStringLiteral("imported"));
    const QString uid = newUid();
    // The row is there but no file is written, which is the state after a commit whose photos have
    // not been moved yet.
    test::waitFor(j.photos.insertPhoto(entry, {uid, uid + ".jpg", 40, 30}, j.now, 0));
    const QDir photos(j.files.photosFolder());
    auto stage = [&](const QString &folder, const QString &name, const QByteArray &bytes) {
        photos.mkpath(folder);
        QFile f(photos.filePath(folder + u'/' + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Two files lie in the same folder: one has a row and must be moved into place, the other has
    // none and must go. The folder name alone therefore cannot decide; each file has to be looked
    // up in the journal.
    stage(QStringLiteral(".import-cut"), uid + ".jpg", "the only copy");
    stage(QStringLiteral(".import-cut"), newUid() + ".jpg", "never committed");
    stage(QStringLiteral(".import-rolled"), newUid() + ".jpg", "rolled back");
    // If the file were already in place, the recovery would have nothing to prove.
    ASSERT_FALSE(QFile::exists(j.files.photoFile(uid + ".jpg")));

    test::waitFor(recoverStagedImports(&j.files, &j.db));
    EXPECT_EQ(j.photoBytes(uid + ".jpg"), QByteArray("the only copy"));
    // Hidden names and folders are included, so both staging folders must be gone along with the
    // files nobody claims.
    EXPECT_EQ(photos.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{uid + ".jpg"});
    test::waitFor(recoverStagedImports(&j.files, &j.db)); // nothing left: nothing happens
    EXPECT_EQ(j.photoBytes(uid + ".jpg"), QByteArray("the only copy"));
}

// Encodes a real 16 by 16 image, for the test that judges stored files by their kind. The buffer
// writes straight into bytes.
QByteArray jpegBytes() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A small backup whose photos inflate far past its size writes no more than the budget
// and only members that are images: forty members of zeros would fill the disk.
TEST(BackupImport, APhotoBombWritesNoMoreThanTheBudgetAndOnlyImages) {
    Journal target;
    const QByteArray jpeg = jpegBytes();
    const QByteArray zeros(5 * 1024 * 1024, '\0');
    struct Photo {
        QString uid;
        QByteArray bytes;
    };
    std::vector<Photo> photos{{newUid(), jpeg}};
    // Eight members of over 5 MiB each, more than 40 MiB together, that pass as JPEG by their
    // head. Just the budget can stop these.
    for (int i = 0; i < 8; ++i)
        photos.push_back({newUid(), jpeg + zeros}); // a JPEG by its first bytes, then padding
    // Three members of zeros and an SVG are not JPEG by their first bytes, so they must be turned
    // away whatever the budget still allows.
    for (int i = 0; i < 3; ++i)
        photos.push_back({newUid(), zeros});
    photos.push_back({newUid(), "<svg xmlns='http://www.w3.org/2000/svg'/>"});
    QStringList entries;
    std::vector<test::ZipMember> members{{"backup.json", {}}};
    // Six photos to an entry, below the limit of ten, so none of the 13 is dropped for lack of
    // room. They fill three entries: 0 to 5, 6 to 11, and 12 alone.
    for (size_t i = 0; i < photos.size(); i += 6) {
        QStringList list;
        for (size_t p = i; p < std::min(photos.size(), i + 6); ++p) {
            list << QStringLiteral(R"({"uid":"%1","position":%2})").arg(photos[p].uid).arg(p);
            members.push_back({"photos/" + photos[p].uid.toUtf8() + ".jpg", photos[p].bytes});
        }
        entries << QStringLiteral(R"({"entryAt":"2025-01-01T10:00","title":"e%1","photos":[%2]})")
                       .arg(i)
                       .arg(list.join(u','));
    }
    members[0].bytes = QStringLiteral(R"({"app":"quillnest","version":1,"entries":[%1]})")
                           .arg(entries.join(u','))
                           .toUtf8();
    QTemporaryDir tmp;
    const QString zip = tmp.filePath("bomb.zip");
    test::writeZip(zip, members);
    // The zeros compress to almost nothing. The small size matters, as the budget follows the size
    // of the archive.
    ASSERT_LT(QFileInfo(zip).size(), 1'000'000);

    const ImportCounts counts = target.importFrom(zip);
    EXPECT_EQ(counts.newEntries, int(entries.size()));
    // Each of the 13 photos is accounted for, either as stored or as left out; none disappears
    // without being reported.
    EXPECT_EQ(counts.photosAdded + counts.photosLeftOut, int(photos.size()));
    qint64 total = 0;
    int stored = 0;
    // Looks into hidden files and subfolders as well, so bytes left in a staging folder would
    // count against the budget.
    QDirIterator it(target.files.photosFolder(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        total += file.size();
        ++stored;
        EXPECT_EQ(photoKindOf(*readFileHead(file.filePath())), PhotoKind::jpeg)
            << file.fileName().toStdString();
    }
    EXPECT_EQ(stored, counts.photosAdded);
    // The free space is passed as unknown, so the bound comes from the archive's size alone.
    EXPECT_LE(total, backupExtractionBudget(QFileInfo(zip).size(), std::nullopt));
    EXPECT_EQ(target.photoBytes(photos[0].uid + ".jpg"), jpeg); // the real photo is in
    // Index 0 is the real photo and 1 to 8 are the padded ones, so 9 to 12 are the zeros and the
    // SVG. How many of the padded ones got in is left open; these four must not.
    for (size_t p = 9; p < photos.size(); ++p)
        EXPECT_FALSE(QFile::exists(target.files.photoFile(photos[p].uid + ".jpg")));
}

TEST(BackupImport, TheBudgetFollowsTheArchiveAndLeavesTheDiskRoom) {
    constexpr qint64 MiB = 1024 * 1024;
    struct Case {
        qint64 archive;
        std::optional<qint64> free;
        qint64 budget;
    };
    // An archive of 2 MiB may unpack to 24 MiB, with the free space unknown or plentiful. With 200
    // MiB free, 64 MiB are kept back and 136 remain. With 10 MiB free that reserve cannot be met,
    // and the budget is 0 rather than negative.
    const Case cases[] = {
        {2 * MiB, std::nullopt, 24 * MiB},
        {2 * MiB, 1024 * MiB, 24 * MiB},
        {1024 * MiB, 200 * MiB, 136 * MiB},
        {1024 * MiB, 10 * MiB, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backupExtractionBudget(c.archive, c.free), c.budget) << c.archive;
}

TEST(BackupExport, CopyStopsOnCancelAndAFullDiskIsAnError) {
    QTemporaryDir dir;
    const QString source = dir.filePath("s.zip");
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    // Three whole mebibytes and five bytes, so the copy has to handle a short last piece.
    f.write(QByteArray(3 * 1024 * 1024 + 5, 'z'));
    f.close();
    std::vector<double> steps;
    EXPECT_TRUE(copyFileWithProgress(
        source, dir.filePath("t.part"), [] { return false; },
        [&](double x) { steps.push_back(x); }));
    // Four reports for 3 MiB and 5 bytes fit one for each full mebibyte and one for the rest.
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    int asked = 0;
    // The question is answered with yes at the third time of asking, so the cancel comes in the
    // middle of the copy. It is a false result and not an exception, and no progress function is
    // needed.
    EXPECT_FALSE(copyFileWithProgress(source, dir.filePath("u.part"), [&] { return ++asked > 2; }));
    // On Linux every write to this device fails for lack of space, which stands in for a full
    // disk. Where it does not exist the check is passed over.
    if (QFileInfo::exists("/dev/full"))
        EXPECT_ANY_THROW(copyFileWithProgress(source, "/dev/full", [] { return false; }));
    deletePartFile(dir.filePath("s.zip"));
    EXPECT_TRUE(QFile::exists(source)); // only ".part" files are ever removed
    deletePartFile(dir.filePath("t.part"));
    EXPECT_FALSE(QFile::exists(dir.filePath("t.part")));
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// The copy reaches the destination through a private folder of its own, whatever names
// stand in the temporary folder, and the saved file is its owner's only: on the same
// volume by a rename, on another one through a part file beside the destination.
TEST(BackupExport, TheSavedFileIsTheOwnersOnlyOnEitherPath) {
    // With this mask new files are readable by everyone unless the code says otherwise, so the
    // owner-only result cannot come from the environment. The mask holds for the whole process,
    // and the call at the end of the test puts the former one back.
    const mode_t umaskBefore = ::umask(022);
    QTemporaryDir temporary, source, here;
    // A plain file with this name is in the way of anyone who would create a folder of the same
    // name in the temporary folder. The save must not depend on that name being free.
    QFile taken(temporary.filePath("quillnest_export")); // held by someone else
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const QString archive = source.filePath("built.zip");
    QFile built(archive);
    ASSERT_TRUE(built.open(QIODevice::WriteOnly));
    built.write(QByteArray(3 * 1024 * 1024 + 5, 'z'));
    built.close();

    QStringList folders{here.path()};
    std::optional<QTemporaryDir> otherVolume;
    struct stat a{}, b{};
    // The second path needs a folder on another volume. Differing device numbers show that
    // /dev/shm is one; where it is missing or the same, just the path by rename is tested.
    if (::stat("/dev/shm", &b) == 0 && ::stat(QFile::encodeName(temporary.path()), &a) == 0 &&
        a.st_dev != b.st_dev) {
        otherVolume.emplace(QStringLiteral("/dev/shm/qn-export-XXXXXX"));
        folders << otherVolume->path();
    }
    // The same archive serves every round, so a save has to leave its source where it is.
    for (const QString &folder : folders) {
        const QString destination = QDir(folder).filePath("mine.zip");
        QFile old(destination); // an earlier backup anyone could read
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        // The old file is opened to others on purpose. A save that wrote into it, or took over its
        // permissions, would leave the new backup readable.
        ASSERT_TRUE(QFile::setPermissions(destination, QFile::permissions(destination) |
                                                           QFileDevice::ReadOther));
        const BackupWriteResult r = test::waitFor(
            writeExportToDestination(temporary.path(), std::make_shared<std::atomic<bool>>(false),
                                     {}, archive, destination));
        // The folder goes into the message because it tells which of the two paths failed.
        EXPECT_EQ(r, BackupWriteResult::saved) << folder.toStdString();
        EXPECT_EQ(QFileInfo(destination).size(), built.size());
        EXPECT_EQ(QFile::permissions(destination) & test::kOthersOrGroup,
                  QFileDevice::Permissions())
            << folder.toStdString();
        // One name, with hidden files listed: the old backup was replaced and no part file stayed
        // beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.zip"});
        // The file that was in the way is still there, and nothing else is.
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"quillnest_export"}); // its own folder went with it
    }
    ::umask(umaskBefore);
}

} // namespace
} // namespace qn
