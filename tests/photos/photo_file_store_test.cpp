/*
 * Exercises the photo folder on a real file system under throwaway directories: storing, listing
 * and deleting photos, then the removal of leftover temporary folders and of photos the journal no
 * longer names. A store gets its data folder from a callback, and the tests compare what it
 * reports with what is on disk. The sweep tests depend on two outside signs, a lock on an owner
 * file and modification times, so helpers here take locks and set times by hand. The order of
 * set-up matters there, because writing into a folder renews its time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include "app/photos/photo_file_store.h"
#include "app/store/day_keys.h"
#include "core/log.h"
#include "tests/photos/photo_images.h"
#include "tests/store/journal_fixture.h"

namespace qn {
namespace {

// Collects log lines for as long as it lives. The sink keeps a pointer to this object, so the
// destructor has to replace it before the list goes away.
struct LogCapture {
    QStringList lines;
    LogCapture() {
        setLogSink([this](const QString &line) { lines.append(line); });
    }
    ~LogCapture() { setLogSink({}); }
};

TEST(PhotoFileStore, FolderIsMadeOnceAndListsOnlyRegularFiles) {
    QTemporaryDir dir;
    int asked = 0;
    PhotoFileStore store([&] {
        ++asked;
        return dir.filePath("data");
    });
    // Listing comes first on purpose: it must give an empty list while nothing has been stored
    // yet.
    EXPECT_TRUE(store.listPhotoFileNames().isEmpty());
    const QString folder = store.photosFolder();
    EXPECT_EQ(folder, dir.filePath("data/photos"));
    EXPECT_TRUE(QDir(folder).exists());
    store.photosFolder();
    // The callback has answered once although the store was used three times, so the folder is
    // remembered after the first answer.
    EXPECT_EQ(asked, 1);

    const QString a = newUid() + ".jpg";
    test::writeFile(store.photoFile(a), "x");
    // Three things lie in the folder from here on: the photo, a subfolder with a partial file, and
    // a symbolic link whose name ends in .jpg. Only the photo may be listed.
    QDir(folder).mkdir(".incoming");
    test::writeFile(folder + "/.incoming/" + newUid() + ".jpg.part", "y");
    QFile::link(store.photoFile(a), folder + "/link.jpg");
    EXPECT_EQ(store.listPhotoFileNames(), QStringList{a});
}

TEST(PhotoFileStore, DeletesOnlyPhotoNamesAndIsQuietForMissingFiles) {
    QTemporaryDir dir;
    PhotoFileStore store([&] { return dir.path(); });
    LogCapture log;
    const QString name = newUid() + ".jpg";
    test::writeFile(store.photoFile(name), "x");
    // The database sits one level above the photos folder, so the relative name used below leads
    // to a file that really exists.
    test::writeFile(dir.filePath("quillnest.sqlite"), "journal");
    store.deletePhotoFile(newUid() + ".jpg");
    // A well-formed name without a file is no error and leaves no log line. The single line
    // counted further down therefore belongs to the refused name.
    EXPECT_TRUE(log.lines.isEmpty());
    store.deletePhotoFile("../quillnest.sqlite");
    EXPECT_TRUE(QFile::exists(dir.filePath("quillnest.sqlite")));
    EXPECT_EQ(log.lines.size(), 1);
    store.deletePhotoFile(name);
    EXPECT_FALSE(QFile::exists(store.photoFile(name)));
}

// Deletion needs both a root that is one of the temporary ones and a path truly inside it. The
// calls below break one condition at a time before one meets both.
TEST(PhotoFileStore, TemporaryFoldersAreRemovedOnlyInsideTheirRoots) {
    QTemporaryDir dir;
    const TemporaryFolders folders{dir.filePath("app"), dir.filePath("sys")};
    const QString import = importRootFolder(folders);
    QDir().mkpath(import + "/" + newUid());
    QDir().mkpath(dir.filePath("sys/Drops/item"));
    QDir().mkpath(dir.filePath("sys/Drops2"));
    QDir().mkpath(dir.filePath("keep/inner"));

    deleteTempFolderSafely(dir.filePath("keep/inner"), dir.filePath("keep"));
    EXPECT_TRUE(QDir(dir.filePath("keep/inner")).exists()); // not a temporary root
    deleteTempFolderSafely(dir.filePath("sys/Drops2"), dropsFolder(folders));
    EXPECT_TRUE(QDir(dir.filePath("sys/Drops2")).exists()); // a prefix is not inside
    // The text begins with the drops root, yet resolves to the keep folder: two steps up from
    // sys/Drops is the test directory. Comparing unresolved strings would let it through.
    deleteTempFolderSafely(dir.filePath("sys/Drops/../../keep"), dropsFolder(folders));
    EXPECT_TRUE(QDir(dir.filePath("keep")).exists());
    deleteTempFolderSafely(dir.filePath("sys/Drops/item"), dropsFolder(folders));
    EXPECT_FALSE(QDir(dir.filePath("sys/Drops/item")).exists());

    // Removes both roots whole, while the neighbour that merely shares the prefix Drops stays.
    cleanTemporaryFolders(folders);
    EXPECT_FALSE(QDir(import).exists());
    EXPECT_FALSE(QDir(dropsFolder(folders)).exists());
    EXPECT_TRUE(QDir(dir.filePath("sys/Drops2")).exists());
}

TEST(PhotoFileStore, StoresAPreparedJpegUnderAFreshUid) {
    QTemporaryDir dir;
    PhotoFileStore store([&] { return dir.filePath("data"); });
    const QString prepared = dir.filePath("prepared.jpg");
    const QByteArray jpeg = test::encode(test::gradient(120, 80), "jpeg");
    test::writeFile(prepared, jpeg);
    const StoredPhotoFile stored = store.storePreparedPhoto(prepared);
    EXPECT_TRUE(PhotosFolderDeleter::isPhotoFileName(stored.fileName));
    EXPECT_EQ(stored.fileName, stored.uid + ".jpg");
    EXPECT_EQ(stored.width, 120);
    EXPECT_EQ(stored.height, 80);
    // The prepared file is consumed by storing, and the bytes arrive unchanged rather than encoded
    // again.
    EXPECT_FALSE(QFile::exists(prepared));
    QFile file(store.photoFile(stored.fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpeg);

    // The same path is free again after the first store, so it can carry the bad input.
    test::writeFile(prepared, "not a jpeg");
    EXPECT_THROW(store.storePreparedPhoto(prepared), PhotoStoreError);
    EXPECT_EQ(store.listPhotoFileNames(), QStringList{stored.fileName}); // nothing half-written
}

TEST(PhotoFileStore, PhotoFilesAreForTheUserOnly) {
    QTemporaryDir dir;
    PhotoFileStore store([&] { return dir.filePath("data"); });
    const QString prepared = dir.filePath("prepared.jpg");
    test::writeFile(prepared, test::encode(test::gradient(12, 8), "jpeg"));
    const StoredPhotoFile stored = store.storePreparedPhoto(prepared);
    EXPECT_EQ(test::fileMode(store.photoFile(stored.fileName)), 0600);
    EXPECT_EQ(test::fileMode(store.photosFolder()), 0700);
}

// Checks that the folder is a real directory of this user with mode 0700, distinct from the shared
// temporary directory, and that asking again gives the same path.
TEST(PhotoFileStore, TheProcessTemporaryFolderIsPrivate) {
    const TemporaryFolders folders = TemporaryFolders::ofProcess();
    const QFileInfo folder(folders.appTemporary);
    ASSERT_TRUE(folder.isDir());
    EXPECT_FALSE(folder.isSymLink());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(test::fileMode(folders.appTemporary), 0700);
    EXPECT_NE(folder.canonicalFilePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    EXPECT_EQ(TemporaryFolders::ofProcess().appTemporary, folders.appTemporary);
    // The pipeline's own folders lie inside it.
    EXPECT_EQ(QFileInfo(importRootFolder(folders)).path(), folders.appTemporary);
    EXPECT_EQ(QFileInfo(exportRootFolder(folders)).path(), folders.appTemporary);
}

// The owner file's lock as another process holds it: a descriptor of its own.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const QString &file) {
        // flock belongs to the open file description, so this separate open conflicts with other
        // opens even inside one process. O_CLOEXEC keeps a child process from inheriting the
        // descriptor and holding the lock on.
        fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("the lock could not be taken");
    }
    // Closing the only descriptor releases the lock.
    ~HeldLock() { ::close(fd); }
};

// Tries the lock without waiting and gives it back on close. A file that cannot be opened counts
// as not free, and without O_CREAT the probe makes no owner file itself.
bool lockIsFree(const QString &file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void setModified(const QString &path, const QDateTime &when) {
    // utimes takes the access time first and the modification time second; both get the same whole
    // second.
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

TEST(PhotoFileStore, TheProcessHoldsItsTemporaryFoldersOwnerLock) {
    const QString own = TemporaryFolders::ofProcess().appTemporary;
    const QString owner = QDir(own).filePath(kTemporaryOwnerName);
    ASSERT_TRUE(QFileInfo(owner).isFile());
    EXPECT_FALSE(lockIsFree(owner));
}

TEST(PhotoFileStore, TemporaryFoldersOfEndedProcessesAreSweptAndRunningOnesKept) {
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    const QDir b(base.path());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addSecs(-3600);
    const auto folder = [&](const QString &name, bool withOwner) {
        const QString path = b.filePath(name);
        // EXPECT is used because ASSERT returns without a value and would not compile in a lambda
        // that returns a path.
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/quillnest_import/batch")));
        test::writeFile(path + QStringLiteral("/quillnest_import/batch/half.jpg"), "half");
        if (withOwner)
            test::writeFile(QDir(path).filePath(kTemporaryOwnerName), {});
        return path;
    };
    // This folder's owner file is not locked, so being named as ownFolder is what spares it from
    // the sweep.
    const QString own = folder(QStringLiteral("quillnest-Own123"), true);
    const QString running = folder(QStringLiteral("quillnest-Run123"), true);
    std::optional<HeldLock> runningLock(std::in_place, QDir(running).filePath(kTemporaryOwnerName));
    const QString ended = folder(QStringLiteral("quillnest-End123"), true);
    // Unlocked like the ended one, but left out of the ageing loop below, so its recent time is
    // what keeps it.
    const QString fresh = folder(QStringLiteral("quillnest-New123"), true);
    const QString olderVersion = folder(QStringLiteral("quillnest-Old123"), false);
    // The swept folders have six characters after the hyphen. This name has three and the next has
    // eight, so both stay despite being old and unlocked.
    const QString otherName = folder(QStringLiteral("quillnest-dev"), true);
    const QString longName = folder(QStringLiteral("quillnest-Long1234"), true);
    test::writeFile(elsewhere.filePath(kTemporaryOwnerName), {});
    // The link's name has the swept shape. Neither the link nor the owner file in its target may
    // disappear.
    const QString link = b.filePath(QStringLiteral("quillnest-Lnk123"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    test::writeFile(b.filePath(QStringLiteral("quillnest-0123456789abcdef.socket")), "");
    // Ageing comes after the files are written, since creating an entry in a folder sets its
    // modification time to the present.
    for (const QString &path : {own, running, ended, olderVersion, otherName, longName})
        setModified(path, old);

    bool othersRun = true;
    // The callback reads othersRun by reference, so the same sweep can be run again after the flag
    // changes.
    const StaleTemporarySweep sweep{
        .ownFolder = own, .now = now, .otherInstanceRuns = [&] { return othersRun; }};
    EXPECT_EQ(sweepStaleTemporaryFolders(sweep), 1);
    EXPECT_FALSE(QFileInfo::exists(ended));
    // A folder without an owner file waits while another process of the program runs.
    EXPECT_TRUE(QFileInfo(olderVersion).isDir());
    othersRun = false;
    EXPECT_EQ(sweepStaleTemporaryFolders(sweep), 1);
    EXPECT_FALSE(QFileInfo::exists(olderVersion));
    // Looking for the innermost file shows that kept folders were not emptied either.
    for (const QString &kept : {own, running, fresh, otherName, longName}) {
        SCOPED_TRACE(kept.toStdString());
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/quillnest_import/batch/half.jpg")));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(kTemporaryOwnerName)));
    EXPECT_TRUE(QFileInfo::exists(b.filePath(QStringLiteral("quillnest-0123456789abcdef.socket"))));
    // Once its process has ended, the running one's folder goes too.
    runningLock.reset();
    EXPECT_EQ(sweepStaleTemporaryFolders(sweep), 1);
    EXPECT_FALSE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo(fresh).isDir());
}

TEST(PhotoFileStore, AnotherProcessOfTheProgramIsSeenByItsName) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quillnest"));
    // A copy of sleep under the program's name gives a live process with that name. Its 30 seconds
    // limit how long it can linger if the test stops early.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess other;
    other.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_TRUE(otherQuillnestProcessRuns());
    other.kill();
    other.waitForFinished();
}

struct OrphanSweep : test::JournalFixture {};

// Four files cover the cases: one named by a journal row, one unnamed and old, one unnamed but
// newer than the start time, and one inside .incoming. Only the second may go.
TEST_F(OrphanSweep, RemovesUnnamedFilesButSparesNewOnesAndIncoming) {
    PhotoFileStore store([this] { return dir.path(); });
    const std::int64_t entry =
        qn::test::waitFor(entries.insertEntry(draft(QStringLiteral("e")), now));
    const QString named = newUid();
    qn::test::waitFor(photos.insertPhoto(entry, {named, named + ".jpg", 10, 10}, now, 0));
    const QString orphan = newUid() + ".jpg";
    for (const QString &name : {named + ".jpg", orphan})
        test::writeFile(store.photoFile(name), "x");
    QDir(store.photosFolder()).mkdir(".incoming");
    test::writeFile(store.photosFolder() + "/.incoming/partial", "y");

    // One second ahead, so that the files written so far count as older than the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(1);
    const QString fresh = newUid() + ".jpg"; // written "after" start-up
    test::writeFile(store.photoFile(fresh), "z");
    QFile f(store.photoFile(fresh));
    // ReadWrite keeps the content, and setFileTime needs an open file. The new time is about six
    // seconds ahead of the clock, five past the start.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(start.addSecs(5), QFileDevice::FileModificationTime);
    f.close();

    qn::test::waitFor(cleanOrphanPhotos(&store, &db, start));
    QStringList left = store.listPhotoFileNames();
    // Both lists are sorted because the uids are fresh on every run and have no fixed order.
    left.sort();
    QStringList expected{named + ".jpg", fresh};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFile::exists(store.photosFolder() + "/.incoming/partial"));
}

} // namespace
} // namespace qn
