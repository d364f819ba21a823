/*
 * Checks that wiping a journal survives a kill at any step and that freed database pages are
 * returned when a compactor is given. A seeding function fills a temporary folder and closes it.
 * The crash test then starts this same program again as a child, which kills itself at a chosen
 * step of the wipe. The parent opens the folder as the next start would, looks at what is left,
 * finishes the wipe where it is still marked as pending and compares the end state. The last test
 * runs whole wipes in one process and counts the free pages.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "app/photo_sync/photo_blob_sync.h"
#include "app/photos/photo_file_store.h"
#include "app/store/database_compactor.h"
#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/photo_repository.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

constexpr int kEntries = 3;
const QStringList kSyncedKeys = {QStringLiteral("theme")};

// One start of the program on a data folder: the journal, the sync tables and clock,
// the photos folder.
struct Journal {
    explicit Journal(const QString &folder)
        : db(folder)
        , files([folder] { return folder; }) {
        // The same fixed node is set in the seeding, the child and the next start, so all three
        // act as one device on the folder.
        clock.setNode(QStringLiteral("0123456789abcdef0123456789abcdef"));
        test::waitFor(store.ensureTables());
    }
    // The database closes first, as at quit: a write still waiting resumes into a clock
    // that lives.
    ~Journal() { db.close(); }
    // Members are built in the order they are declared, and the later ones take references to
    // earlier ones: the store needs the database, the clock the store, the recorder all three
    // before it. Moving one up would hand over an object not yet built.
    JournalDatabase db;
    SyncStore store{db};
    HlcClock clock{&store};
    OutboxNotifier outbox{store};
    SyncChangeRecorder recorder{store, clock, outbox};
    JournalDao dao{db, recorder};
    EntryRepository entries{dao};
    PhotoRepository photos{dao};
    PhotoFileStore files;
    JournalChangeNotifier notifier;
    JournalDatabaseCompactor compactor{db};

    // The wipe works on this journal's members and its photo callback captures the journal, so it
    // must be gone before the journal is. The probe is called with the step's number; a null
    // compactor means that none is given.
    JournalWipe wipe(std::function<void(int)> probe = {}, DatabaseCompactor *compact = nullptr) {
        return JournalWipe({.db = db,
                            .store = store,
                            .clock = clock,
                            .notifier = &notifier,
                            .wipePhotoFiles = [this] { wipePhotoFiles(files); },
                            .resetSyncedSettings = {},
                            .syncedSettingKeys = kSyncedKeys,
                            .compactor = compact,
                            .stepProbe = std::move(probe)});
    }
    std::int64_t count(const char *table) {
        // A table name cannot be bound as an SQL parameter, so it is joined into the text; the
        // callers pass fixed names. The alias gives the count a column name to read it by.
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        return test::waitFor(
            db.run([sql](db::Connection &c) { return c.queryOne(sql)->integer("n"); }));
    }
    std::optional<QString> meta(const char *key) {
        return test::waitFor(store.getMeta(QString::fromLatin1(key)));
    }
    int photoFiles() { return int(files.listPhotoFileNames().size()); }
    bool incomingExists() {
        return QDir(files.photosFolder() + QStringLiteral("/.incoming")).exists();
    }
};

void seed(const QString &folder) {
    // The journal is local to this function, so the database is closed on return and the child
    // process does not share the folder with an open one.
    Journal j(folder);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);
    for (int i = 0; i < kEntries; ++i) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 10 + i, 9, 0);
        draft.title = QStringLiteral("day %1").arg(i);
        const std::int64_t id = test::waitFor(j.entries.insertEntry(draft, now));
        // The letter moves with the index, so the second photo is 32 times "b", with a file of
        // that name. Rows and files both number three.
        const QString uid = QString(32, QLatin1Char(char('a' + i)));
        test::waitFor(j.photos.insertPhoto(id, {uid, uid + QStringLiteral(".jpg"), 4, 4}, now, 0));
        QFile f(j.files.photoFile(uid + QStringLiteral(".jpg")));
        f.open(QIODevice::WriteOnly);
        f.write("jpeg");
    }
    // A half-written file, as an interrupted transfer leaves it. It is not among the listed photo
    // files, so the wipe's work on this folder is checked separately.
    QDir().mkpath(j.files.photosFolder() + QStringLiteral("/.incoming"));
    QFile part(j.files.photosFolder() + QStringLiteral("/.incoming/x.jpg.part"));
    part.open(QIODevice::WriteOnly);
    part.write("half");
    // The first three keys must be gone after a wipe. The last belongs to the synced setting
    // "theme" and must keep its value.
    for (const auto &[key, value] :
         std::vector<std::pair<const char *, const char *>>{{"owner_user_id", "old-owner"},
                                                            {"cursor", "55"},
                                                            {"first_sync_done", "1"},
                                                            {"settings_seen:theme", "\"dark\""}})
        test::waitFor(j.store.setMeta(QString::fromLatin1(key), QString::fromLatin1(value)));
    test::waitFor(j.clock.persist());
}

// Run by the parent test in a process of its own, which is killed at one step.
TEST(JournalWipeChild, RunsTheWipeUntilTheGivenStep) {
    const QString folder = qEnvironmentVariable("QN_WIPE_FOLDER");
    // In an ordinary run of all tests the variable is not set, and the test skips itself without
    // touching a folder.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the crash test";
    const int killAt = qEnvironmentVariableIntValue("QN_WIPE_KILL_AT");
    Journal j(folder);
    auto wipe = j.wipe([killAt](int step) {
        // SIGKILL cannot be caught, so no destructor runs and the database is not closed: the
        // folder stays just as the step left it.
        if (step == killAt)
            std::raise(SIGKILL);
    });
    test::waitFor(wipe.clearLocalJournal());
}

TEST(JournalWipeCrash, AKillAtAnyStepIsFinishedOrUndoneByTheNextStart) {
    // The bound has to match the number of steps the wipe reports. For a step that is never
    // reached the child would end normally, and the check for a crash exit below would fail.
    for (int killAt = 1; killAt <= 10; ++killAt) {
        SCOPED_TRACE(killAt);
        QTemporaryDir dir;
        seed(dir.path());

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QN_WIPE_FOLDER"), dir.path());
        env.insert(QStringLiteral("QN_WIPE_KILL_AT"), QString::number(killAt));
        child.setProcessEnvironment(env);
        // The program starts itself with a filter that lets through just the child test; the
        // folder and the step travel in the environment.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=JournalWipeChild.*")});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        // The next start.
        Journal j(dir.path());
        // Counted before a new wipe is started, so the numbers show what the killed process left
        // behind.
        const std::int64_t entries = j.count("entry_model");
        const std::int64_t photos = j.count("photo_model");
        // Never half a journal: the tables are all there or all gone.
        EXPECT_TRUE((entries == kEntries && photos == kEntries) || (entries == 0 && photos == 0));
        auto wipe = j.wipe();
        const bool pending = test::waitFor(wipe.isClearPending());
        if (killAt == 1) {
            // Killed before the mark: nothing was touched and nothing needs doing.
            EXPECT_FALSE(pending);
            EXPECT_EQ(entries, kEntries);
            EXPECT_EQ(j.photoFiles(), kEntries);
            EXPECT_EQ(j.meta("owner_user_id"), QStringLiteral("old-owner"));
            EXPECT_GT(j.count("sync_outbox"), 0);
            continue;
        }
        // Steps 2 to 9 fall after the mark is set and before it is removed, so the wipe is run
        // again from the start and must cope with work already done. At step 10 the mark is
        // already gone and nothing is repeated.
        if (killAt <= 9) {
            // Still marked, still naming the old owner: the session reaction wipes again.
            EXPECT_TRUE(pending);
            EXPECT_EQ(j.meta("owner_user_id"), QStringLiteral("old-owner"));
            EXPECT_TRUE(test::waitFor(wipe.clearLocalJournal()));
        } else {
            EXPECT_FALSE(pending);
        }
        // Both ways lead to the same end state, whether the wipe was repeated or had got past its
        // mark before the kill.
        EXPECT_EQ(j.count("entry_model"), 0);
        EXPECT_EQ(j.count("photo_model"), 0);
        EXPECT_EQ(j.count("sync_outbox"), 0);
        EXPECT_EQ(j.photoFiles(), 0);
        EXPECT_FALSE(j.incomingExists());
        EXPECT_FALSE(j.meta("owner_user_id"));
        EXPECT_FALSE(j.meta("clear_pending"));
        EXPECT_FALSE(j.meta("cursor"));
        EXPECT_FALSE(j.meta("first_sync_done"));
        EXPECT_EQ(j.meta("settings_seen:theme"), QStringLiteral("\"dark\""));
        EXPECT_TRUE(j.meta("hlc_last"));
        EXPECT_EQ(j.meta("settings_adopt"), QStringLiteral("1"));
        EXPECT_EQ(j.meta("snapshot_pending"), QStringLiteral("1"));
    }
}

// The wipe leaves the emptied pages in the file unless it is given the compactor the
// registry holds; the do-nothing default keeps them.
TEST(JournalWipe, TheGivenCompactorGivesTheEmptiedPagesBack) {
    enum class Compactor { none, doNothing, journal };
    for (Compactor kind : {Compactor::none, Compactor::doNothing, Compactor::journal}) {
        QTemporaryDir dir;
        Journal j(dir.path());
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);
        for (int i = 0; i < 200; ++i) {
            EntryDraft draft;
            draft.entryAt = LocalDateTime(QDate(2024, 1, 1).addDays(i), QTime(9, 0));
            draft.title = QStringLiteral("day %1").arg(i);
            // 200 entries of 4000 characters make 800,000, about 195 pages at SQLite's usual 4096
            // bytes. That leaves a margin above the 100 free pages expected below.
            draft.content = QString(4000, QLatin1Char('x'));
            test::waitFor(j.entries.insertEntry(draft, now));
        }
        DatabaseCompactor doNothing;
        DatabaseCompactor *given = kind == Compactor::none        ? nullptr
                                   : kind == Compactor::doNothing ? &doNothing
                                                                  : &j.compactor;
        auto wipe = j.wipe({}, given);
        ASSERT_TRUE(test::waitFor(wipe.clearLocalJournal()));
        EXPECT_EQ(j.count("entry_model"), 0);
        const std::int64_t free = test::waitFor(j.db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("PRAGMA freelist_count"))->integer("freelist_count");
        }));
        if (kind == Compactor::journal)
            EXPECT_EQ(free, 0);
        else
            EXPECT_GT(free, 100) << "the pages of 200 long entries stay free in the file";
    }
}

} // namespace
} // namespace qn
