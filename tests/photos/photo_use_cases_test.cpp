/*
 * Runs attaching, storing and removing photos against a journal database and a folder of files,
 * and checks that the two stay in step. Files are written first and offered to the attach call,
 * which inserts rows for those that fit and deletes the files it leaves out. The later tests send
 * pictures through the importer first, damage a prepared file or block the target folder, and read
 * the outcome per refusal reason. Replan requests, tombstones and the outbox are checked where a
 * change must, or must not, be announced.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/photos/photo_use_cases.h"
#include "app/store/day_keys.h"
#include "app/store/replan_requester.h"
#include "tests/photos/photo_images.h"
#include "tests/store/journal_fixture.h"

namespace qn {
namespace {

// Members are initialised in the order they are declared, so replans, clockFn and files must stay
// above attach and remove, which are built from them.
struct PhotoUseCases : test::JournalFixture {
    RecordedReplanRequests replans;
    StoreClock clockFn = [this] { return now; };
    PhotoFileStore files{[this] { return dir.path(); }};
    AttachPhotosToEntry attach{runner, files, replans, clockFn};
    RemovePhoto remove{runner, files, replans, clockFn};

    // Puts n files in the store's folder and describes each as 4 by 3 pixels. The content is just
    // the word "jpeg", which is enough here because these tests look at rows and at whether a file
    // exists, not at pixels.
    std::vector<StoredPhotoFile> storedFiles(int n) {
        std::vector<StoredPhotoFile> stored;
        for (int i = 0; i < n; ++i) {
            const QString uid = newUid();
            test::writeFile(files.photoFile(uid + ".jpg"), "jpeg");
            stored.push_back({uid, uid + ".jpg", 4, 3});
        }
        return stored;
    }
    // Sorted by position, so a gap or a wrong append shows up directly in the comparison.
    std::vector<std::int64_t> positions(std::int64_t entryId) {
        return read([entryId](db::Connection &c) {
            std::vector<std::int64_t> p;
            for (const db::Row &r : c.query(
                     QStringLiteral(
                         "SELECT position FROM photo_model WHERE entry_id = ? ORDER BY position"),
                     db::Params{db::SqlValue(entryId)}))
                p.push_back(r.integer("position"));
            return p;
        });
    }
};

TEST_F(PhotoUseCases, AnEntryNeverHoldsMoreThanTen) {
    const std::int64_t id = newEntry(QStringLiteral("eight"));
    // Eight photos take positions 0 to 7. Of the next five only 10 - 8 = 2 fit, so three are left
    // out.
    qn::test::waitFor(attach.call(id, {}, storedFiles(8)));
    const std::vector<StoredPhotoFile> five = storedFiles(5);
    const AttachPhotosResult r = qn::test::waitFor(attach.call(id, {}, five));
    EXPECT_EQ(r.status, AttachPhotosStatus::added);
    EXPECT_EQ(r.inserted.size(), 2u);
    EXPECT_EQ(r.leftOutFiles.size(), 3u);
    EXPECT_EQ(positions(id), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The first two in the given order are kept; the files of the other three must be gone from
    // the folder, not just missing from the table.
    for (size_t i = 0; i < five.size(); ++i)
        EXPECT_EQ(QFile::exists(files.photoFile(five[i].fileName)), i < 2);
    const AttachPhotosResult full = qn::test::waitFor(attach.call(id, {}, storedFiles(1)));
    EXPECT_EQ(full.status, AttachPhotosStatus::full);
    // Still 8 + 2 = 10 files: the one offered to the full entry was deleted as well.
    EXPECT_EQ(files.listPhotoFileNames().size(), 10);
}

TEST_F(PhotoUseCases, NewEntryGapsAndAVanishedEntry) {
    const AttachPhotosResult created =
        qn::test::waitFor(attach.call(std::nullopt, draft(QStringLiteral("new")), storedFiles(12)));
    EXPECT_EQ(created.status, AttachPhotosStatus::created);
    ASSERT_TRUE(created.entryId);
    EXPECT_EQ(positions(*created.entryId).size(), 10u);
    EXPECT_EQ(created.leftOutFiles.size(), 2u);

    const std::int64_t gaps = newEntry(QStringLiteral("gaps"));
    const auto two = qn::test::waitFor(attach.call(gaps, {}, storedFiles(2)));
    const std::int64_t secondId = two.inserted[1].id;
    // Moves the second photo from position 1 to 5. The next one must then get 6, one past the
    // highest; counting the rows would give 2.
    read([secondId](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE photo_model SET position = 5 WHERE id = ?"),
                  db::Params{db::SqlValue(secondId)});
    });
    qn::test::waitFor(attach.call(gaps, {}, storedFiles(1)));
    EXPECT_EQ(positions(gaps), (std::vector<std::int64_t>{0, 5, 6}));

    const std::int64_t gone = newEntry(QStringLiteral("gone"));
    // The entry goes before the attach call, so the id is well formed but leads nowhere. The
    // offered files must not stay behind without a row.
    qn::test::waitFor(entries.deleteEntryRows(gone));
    const std::vector<StoredPhotoFile> orphaned = storedFiles(2);
    const AttachPhotosResult r = qn::test::waitFor(attach.call(gone, {}, orphaned));
    EXPECT_EQ(r.status, AttachPhotosStatus::notFound);
    for (const StoredPhotoFile &f : orphaned)
        EXPECT_FALSE(QFile::exists(files.photoFile(f.fileName)));
}

TEST_F(PhotoUseCases, AFailedAttachLeavesNeitherRowsNorFiles) {
    const std::int64_t id = newEntry(QStringLiteral("e"));
    const int before = count("photo_model");
    // The second row of the batch fails inside the transaction.
    read([](db::Connection &c) {
        // On an empty table the first insert counts 0 rows and passes, the second counts 1 and
        // aborts. The first row is then already written, so only a rollback brings the count back
        // to where it was.
        c.executeScript(QStringLiteral("CREATE TRIGGER fail_second BEFORE INSERT ON photo_model "
                                       "WHEN (SELECT COUNT(*) FROM photo_model) >= 1 BEGIN SELECT "
                                       "RAISE(ABORT, 'disk full'); END;"));
    });
    const std::vector<StoredPhotoFile> three = storedFiles(3);
    EXPECT_ANY_THROW(qn::test::waitFor(attach.call(id, {}, three)));
    EXPECT_EQ(count("photo_model"), before);
    EXPECT_TRUE(files.listPhotoFileNames().isEmpty());
    // A failed attach changed nothing, so it must not ask for a replan either.
    EXPECT_EQ(replans.take(), 0);
}

TEST_F(PhotoUseCases, StorePreparedReportsOutcomeAndAlwaysCleansUp) {
    QTemporaryDir tmp;
    InProcessPhotoTranscoder transcoder;
    PhotoImporter importer(transcoder, TemporaryFolders{tmp.path(), tmp.path()}, nullptr);
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        sources << tmp.filePath(QStringLiteral("s%1.png").arg(i));
        test::writeFile(sources.last(), test::encode(test::gradient(64, 48), "png"));
    }
    std::vector<PhotoSource> list;
    for (const QString &s : sources)
        list.push_back(PhotoFileSource{s, false});
    // The true flag marks this source as a folder. It gets its own refusal, so four sources give
    // three prepared files; one of those is damaged below, which leaves two to add.
    list.push_back(PhotoFileSource{tmp.path(), true});
    PreparedPhotos prepared = qn::test::waitFor(importer.preparePhotos(list, 10));
    // One prepared file is damaged before it is stored: it counts as no image.
    test::writeFile(prepared.preparedPaths[1], "broken");
    const AddPhotosOutcome outcome = qn::test::waitFor(storePreparedPhotos(
        &importer, &files, &attach, prepared, draft(QStringLiteral("with photos")), std::nullopt));
    EXPECT_EQ(outcome.status, PutPhotosStatus::created);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.refusals.at(PhotoRefusal::folder), 1);
    EXPECT_EQ(outcome.refusals.at(PhotoRefusal::notImage), 1);
    // The import folder must go even though one photo was refused on the way.
    EXPECT_FALSE(QDir(prepared.importFolder).exists());
    const auto stored = read([](db::Connection &c) {
        return c.query(QStringLiteral("SELECT width, height FROM photo_model"));
    });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].integer("width"), 64);
    EXPECT_EQ(stored[0].integer("height"), 48);
    EXPECT_EQ(files.listPhotoFileNames().size(), 2);
}

// A small file system filled to the brim, for as long as the test holds it; nothing
// where none can be mounted.
struct FullDisk {
    QTemporaryDir dir;
    bool mounted = false;
    FullDisk() {
        // execute gives the exit code of mount, and a negative number when the program cannot be
        // started, so only 0 counts as mounted. Without the right to mount, the test goes on with
        // the other folder alone.
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                     QStringLiteral("-o"), QStringLiteral("size=64k"),
                                     QStringLiteral("tmpfs"), dir.path()}) == 0;
        if (!mounted)
            return;
        QFile filler(dir.filePath(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the file system at once and a full disk shows in its
        // return value instead of at a later flush.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'f');
        // At most 16 blocks of 4096 bytes fit in 64k; the first short or failed write ends the
        // loop.
        while (filler.write(block) == block.size()) {
        }
    }
    // The destructor body runs before dir is destroyed, so the mount is gone by the time the
    // temporary folder is removed.
    ~FullDisk() {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir.path()});
    }
};

TEST_F(PhotoUseCases, APhotoTheDiskCannotTakeIsNotSavedRatherThanNoImage) {
    QTemporaryDir tmp;
    InProcessPhotoTranscoder transcoder;
    PhotoImporter importer(transcoder, TemporaryFolders{tmp.path(), tmp.path()}, nullptr);
    const QString source = tmp.filePath("s.png");
    test::writeFile(source, test::encode(test::gradient(64, 48), "png"));
    // A file where the photos folder should be, and a disk with no room left.
    const QString blocked = tmp.filePath("blocked");
    QDir().mkpath(blocked);
    test::writeFile(blocked + "/photos", "in the way");
    FullDisk full;
    QStringList dataFolders{blocked};
    if (full.mounted)
        dataFolders << full.dir.path();
    for (const QString &data : dataFolders) {
        SCOPED_TRACE(data.toStdString());
        PhotoFileStore store([data] { return data; });
        AttachPhotosToEntry attachThere{runner, store, replans, clockFn};
        // Prepared anew for each folder, because storing removes the import folder whatever the
        // outcome.
        const PreparedPhotos prepared =
            qn::test::waitFor(importer.preparePhotos({PhotoFileSource{source, false}}, 10));
        ASSERT_EQ(prepared.preparedPaths.size(), 1);
        const AddPhotosOutcome outcome = qn::test::waitFor(storePreparedPhotos(
            &importer, &store, &attachThere, prepared, draft(QStringLiteral("x")), std::nullopt));
        EXPECT_EQ(outcome.status, PutPhotosStatus::nothing);
        // The picture itself is good, so the refusal must be notSaved: the cause lies in the
        // target folder and not in the image.
        EXPECT_EQ(outcome.refusals, (std::map<PhotoRefusal, int>{{PhotoRefusal::notSaved, 1}}));
        EXPECT_FALSE(QDir(prepared.importFolder).exists());
    }
    EXPECT_EQ(count("photo_model"), 0);
}

TEST_F(PhotoUseCases, RemovingAPhotoWritesItsTombstoneThenDeletesTheFile) {
    const std::int64_t id = newEntry(QStringLiteral("e"));
    const AttachPhotosResult r = qn::test::waitFor(attach.call(id, {}, storedFiles(3)));
    // Attaching leaves its own outbox rows and replan request. Both are emptied so that what is
    // counted below comes from the removal alone.
    clearOutbox();
    replans.take();
    const Photo middle = r.inserted[1];
    EXPECT_EQ(qn::test::waitFor(remove.call(middle.id)), id);
    EXPECT_FALSE(QFile::exists(files.photoFile(middle.fileName)));
    // The remaining photos keep their positions; the gap at 1 is not closed.
    EXPECT_EQ(positions(id), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(count("sync_tombstone_model"), 1);
    EXPECT_EQ(outbox(), (std::vector<test::OutboxRow>{{QStringLiteral("photo"), middle.uid}}));
    EXPECT_EQ(replans.take(), 1);
    // Removing the same photo again finds no row and gives nullopt instead of failing.
    EXPECT_EQ(qn::test::waitFor(remove.call(middle.id)), std::nullopt);
}

} // namespace
} // namespace qn
