// The editor's side of adding photos, over a stand-in pipeline that stores real photo rows
// through the journal gateway and real files in a temporary folder.
#include "tests/editor/editor_fixture.h"

#include <QFile>
#include <QImage>

#include "app/photos/photo_file_store.h"
#include "app/photos/photo_importer.h"
#include "app/store/day_keys.h"

namespace qn {
namespace {

// Preparing writes small files into one folder, and storing inserts rows for them and then deletes
// those files. An import that has ended, stored or abandoned, should therefore leave the folder
// empty, which importedFiles() can check.
class FolderPipeline final : public EditorPhotoPipeline {
public:
    // The folder has to exist before the first import, because QFile::open does not create missing
    // directories.
    FolderPipeline(TransactionRunner runner, QString folder)
        : m_runner(runner)
        , m_folder(std::move(folder)) {
        QDir().mkpath(m_folder);
    }

    // The sources are taken by value so that they live in the coroutine's frame. A reference could
    // dangle while the task is suspended at the gate.
    QCoro::Task<PreparedPhotos> preparePhotos(std::vector<PhotoSource> sources, int room) override {
        // A null gate lets the call run straight on. A test that wants to look at the editor in
        // mid-import sets the completer before it adds photos and completes it afterwards.
        if (gate)
            co_await *gate;
        PreparedPhotos prepared;
        prepared.importFolder = m_folder;
        for (const PhotoSource &source : sources) {
            // The loop goes on once the room is used up, so that every further source is counted.
            // With room 2 and four sources, two files are written and leftOut ends at 2.
            if (int(prepared.preparedPaths.size()) == room) {
                ++prepared.leftOut;
                continue;
            }
            // m_made is never reset, so names don't repeat across calls: after 1.jpg to 8.jpg the
            // next batch starts at 9.jpg.
            const QString path = m_folder + QStringLiteral("/%1.jpg").arg(++m_made);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // The file holds the source's path as text, not an image, so nothing here may try to
            // decode it. std::get throws for any source that isn't a PhotoFileSource.
            file.write(std::get<PhotoFileSource>(source).path.toUtf8());
            prepared.preparedPaths << path;
        }
        co_return prepared;
    }
    QCoro::Task<AddPhotosOutcome>
    storePreparedPhotos(PreparedPhotos prepared, EntryDraft draft,
                        std::optional<std::int64_t> entryId) override {
        const QStringList paths = prepared.preparedPaths;
        // A fixed time keeps the stored rows independent of the clock.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1'735'689'600);
        // The body is moved into the runner and runs while this coroutine is suspended, so it
        // captures copies and no references.
        auto body = [paths, draft, entryId, t](JournalTx &tx) {
            // Without an entry id the entry is inserted by the same body as its photos, so both
            // belong to one transaction.
            const std::int64_t id = entryId ? *entryId : JournalDao::insertEntry(tx, draft, t);
            std::int64_t position = 0;
            for (const QString &p : paths) {
                const QString uid = newUid();
                JournalDao::insertPhoto(tx, id,
                                        StoredPhotoFile{uid, uid + QStringLiteral(".jpg"), 4, 3}, t,
                                        position++);
                Q_UNUSED(p);
            }
            return id;
        };
        const std::int64_t id = co_await m_runner.runInTransaction(std::move(body));
        cleanUpImport(prepared);
        AddPhotosOutcome outcome;
        // The answer depends on whether the caller passed an id, so it tells a test if the editor
        // already had a row when it asked for storage.
        outcome.status = entryId ? PutPhotosStatus::added : PutPhotosStatus::created;
        outcome.entryId = id;
        outcome.added = int(paths.size());
        outcome.leftOut = prepared.leftOut;
        co_return outcome;
    }
    void cleanUpImport(const PreparedPhotos &prepared) override {
        for (const QString &p : prepared.preparedPaths)
            QFile::remove(p);
        // Counts calls, not files: an import of three photos cleaned up once adds 1.
        ++cleanUps;
    }
    QCoro::Task<std::optional<std::int64_t>> removePhoto(std::int64_t) override {
        co_return std::nullopt;
    }

    CompleterPtr<bool> gate;
    int cleanUps = 0;

private:
    TransactionRunner m_runner;
    QString m_folder;
    int m_made = 0;
};

// The base class is built first, so runner and dir are ready when the pipeline member is
// initialised from them.
struct PhotoRequests : test::EditorFixture {
    FolderPipeline pipeline{runner, dir.filePath(QStringLiteral("import"))};
    PhotoRequests() {
        EntryEditorParts s = services();
        s.photos = &pipeline;
        // The listening is stopped before the assignment below replaces the editor it belongs to.
        listening.cancel();
        editor = std::make_unique<EntryEditorController>(std::move(s));
    }
    // Returns at once with the completer still open or already filled, so that a test can act
    // while the import is held at the gate. outcomeOf() does the waiting.
    CompleterPtr<AddPhotosOutcome> addPhotos(int count) {
        std::vector<PhotoSource> sources;
        for (int i = 0; i < count; ++i)
            sources.push_back(PhotoFileSource{QStringLiteral("/photo/%1").arg(i), false});
        auto done = makeCompleter<AddPhotosOutcome>();
        editor->add(AddPhotosRequested{sources, serial, done});
        return done;
    }
    AddPhotosOutcome outcomeOf(CompleterPtr<AddPhotosOutcome> done) {
        // The lambda captures nothing and takes the completer as a parameter. A coroutine's
        // parameters are kept in its frame, whereas captures would die with the temporary closure.
        return test::waitFor([](CompleterPtr<AddPhotosOutcome> d) -> QCoro::Task<AddPhotosOutcome> {
            AddPhotosOutcome v = co_await *d;
            co_return v;
        }(done));
    }
    int importedFiles() {
        return int(QDir(dir.filePath(QStringLiteral("import"))).entryList(QDir::Files).size());
    }
};

TEST_F(PhotoRequests, PhotosOnANewEmptyDraftCreateTheEntryAndItIsWatched) {
    openNew();
    const AddPhotosOutcome outcome = outcomeOf(addPhotos(2));
    settle();
    EXPECT_EQ(outcome.status, PutPhotosStatus::created);
    ASSERT_TRUE(st().entryId);
    const std::int64_t id = *st().entryId;
    EXPECT_EQ(st().photos.size(), 2u);
    EXPECT_EQ(st().save, EditorSaveStatus::saved);
    EXPECT_EQ(st().preparingPhotos, 0);

    // Text typed afterwards goes into that entry, and leaving keeps it (it has photos).
    type(QStringLiteral("With photos"), QString());
    timers.advance(600);
    settle();
    // Still one row: the typed title joined the entry made for the photos and didn't create a
    // second one.
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(row(id)->title, QStringLiteral("With photos"));

    // Watched from then on: a change elsewhere reaches the editor.
    writeElsewhere(id, QStringLiteral("Renamed elsewhere"), QString());
    settle();
    EXPECT_EQ(editor->currentTitle(), QStringLiteral("Renamed elsewhere"));
}

TEST_F(PhotoRequests, TheTextIsWrittenBeforeThePhotosAreAttached) {
    openNew();
    type(QStringLiteral("Words first"), QString());
    // No timer is advanced after the typing, so adding the photos must itself get the pending text
    // saved. Had the photos gone first, the pipeline would have been given no id and answered
    // created.
    const AddPhotosOutcome outcome = outcomeOf(addPhotos(1));
    settle();
    // The text save made the row, so the photos joined it.
    EXPECT_EQ(outcome.status, PutPhotosStatus::added);
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(row(*st().entryId)->title, QStringLiteral("Words first"));
    EXPECT_EQ(st().photos.size(), 1u);
}

TEST_F(PhotoRequests, RoomIsTenLessThePhotosShown) {
    const std::int64_t id = newEntry(QStringLiteral("Album"));
    openEntry(id);
    ASSERT_EQ(outcomeOf(addPhotos(8)).added, 8);
    settle();
    ASSERT_EQ(st().photos.size(), 8u);

    // The gate is set after the first eight photos are in, so it holds the second import alone and
    // its placeholders can be counted.
    pipeline.gate = makeCompleter<bool>();
    auto done = addPhotos(4);
    EXPECT_EQ(st().preparingPhotos, 2); // two placeholders, not four
    pipeline.gate->complete(true);
    const AddPhotosOutcome outcome = outcomeOf(done);
    settle();
    // Ten less the eight shown leaves room for two, so two of the four sources are prepared and
    // two are left out.
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.leftOut, 2);
    EXPECT_EQ(st().photos.size(), 10u);
    EXPECT_EQ(st().preparingPhotos, 0);
}

TEST_F(PhotoRequests, LeavingWhilePreparingAnswersNotOpenAndCleansUp) {
    const std::int64_t a = newEntry(QStringLiteral("A"));
    const std::int64_t b = newEntry(QStringLiteral("B"));
    openEntry(a);
    pipeline.gate = makeCompleter<bool>();
    auto done = addPhotos(3);
    EXPECT_EQ(st().preparingPhotos, 3);
    openEntry(b);
    EXPECT_EQ(st().preparingPhotos, 0); // the placeholders belong to the other request
    pipeline.gate->complete(true);
    const AddPhotosOutcome outcome = outcomeOf(done);
    settle();
    EXPECT_EQ(outcome.status, PutPhotosStatus::notOpen);
    EXPECT_EQ(pipeline.cleanUps, 1);
    EXPECT_EQ(importedFiles(), 0);
    // storePreparedPhotos() would also have raised cleanUps to 1. The missing rows are what show
    // that the photos were dropped and not stored.
    EXPECT_EQ(count("photo_model"), 0);
    EXPECT_EQ(st().entryId, b);
}

// The same road through the photos room itself: a real image converted in this process,
// stored in the photos folder and attached to the draft's new entry.
struct RealPhotos : test::EditorFixture {
    // Members are built in the order they are declared, and the later ones take the earlier ones:
    // the importer uses the transcoder and the folders, the pipeline uses the importer and the
    // file store. Keep this order.
    InProcessPhotoTranscoder transcoder;
    TemporaryFolders temporary{dir.filePath(QStringLiteral("tmp")),
                               dir.filePath(QStringLiteral("systmp"))};
    PhotoImporter importer{transcoder, temporary, nullptr};
    PhotoFileStore files{[this] { return dir.path(); }};
    PhotosRoomPipeline pipeline{
        importer, files, std::make_unique<AttachPhotosToEntry>(runner, files, replans, storeClock),
        std::make_unique<RemovePhoto>(runner, files, replans, storeClock)};
    RealPhotos() {
        QDir().mkpath(temporary.appTemporary);
        QDir().mkpath(temporary.systemTemporary);
        EntryEditorParts s = services();
        s.photos = &pipeline;
        s.photosFolder = [this] { return files.photosFolder(); };
        listening.cancel();
        editor = std::make_unique<EntryEditorController>(std::move(s));
    }
};

TEST_F(RealPhotos, APhotoOnANewDraftIsConvertedStoredAndAttached) {
    const QString source = dir.filePath(QStringLiteral("holiday.png"));
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(source, "PNG"));
    openNew();
    auto done = makeCompleter<AddPhotosOutcome>();
    editor->add(AddPhotosRequested{{PhotoFileSource{source, false}}, serial, done});
    // The completer is polled with a larger limit of its own, since a real image is being
    // converted.
    ASSERT_TRUE(test::waitUntil([&] { return done->isCompleted(); }, 20000));
    settle();
    ASSERT_TRUE(st().entryId);
    ASSERT_EQ(st().photos.size(), 1u);
    EXPECT_TRUE(QFile::exists(files.photoFile(st().photos[0].fileName)));
    EXPECT_EQ(st().photos[0].width, 640);
    EXPECT_EQ(st().photosFolder, files.photosFolder());

    // Removing it goes through the same pipeline.
    auto removed = makeCompleter<bool>();
    // The path is taken before the removal, because afterwards the list is empty and photos[0]
    // can't be read.
    const QString file = files.photoFile(st().photos[0].fileName);
    editor->add(RemovePhotoRequested{st().photos[0].id, removed});
    settle();
    ASSERT_TRUE(removed->isCompleted());
    EXPECT_TRUE(st().photos.empty());
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace qn
