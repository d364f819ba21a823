/*
 * Keeps the journal's photo files and the program's temporary folders on disk. The process makes
 * its private temporary folder once and locks an owner file in it; the stale sweep tries that lock
 * in sibling folders to tell a running owner from a gone one. A photo enters through
 * storePreparedPhoto under a fresh uid that no row names yet, so sweepOrphans, which compares the
 * photos folder with the photo_model table, spares files written since start-up. Failed deletions
 * are logged and the work goes on.
 */
#include "app/photos/photo_file_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "core/log.h"

namespace qn {

namespace {

// The folder's owner file, locked for the life of the process: the descriptor is never
// closed, and no program this one starts inherits it. A lock that cannot be taken
// leaves no owner file, so no later start takes the folder for a left one.
void holdOwnerLock(const QString &folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(kTemporaryOwnerName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // LOCK_NB makes the call return at once instead of waiting. The kernel drops the lock when the
    // process ends, even by a crash, and ownerOf relies on that.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return;
    // Logged before the close and unlink below, which could overwrite errno.
    logText("fotos: não deu para marcar a pasta temporária: ",
            QString::fromLocal8Bit(std::strerror(errno)));
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.constData());
}

QString privateTemporaryFolder() {
    // Qt hands out the runtime folder only when it is the user's own, mode 0700.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the cache folder serves as the base. An empty result means there is
    // no private folder, and callers must test for it.
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (base.isEmpty() || !QDir().mkpath(base))
            return {};
    }
    // Being static, the folder lives until the process exits normally and is then removed with its
    // contents. After a crash it stays behind for sweepStaleTemporaryFolders.
    static const QTemporaryDir folder(QDir(base).filePath(QStringLiteral("quillnest-XXXXXX")));
    if (!folder.isValid()) {
        logText("fotos: não deu para criar a pasta temporária: ", folder.errorString());
        return {};
    }
    holdOwnerLock(folder.path());
    return folder.path();
}

} // namespace

TemporaryFolders TemporaryFolders::ofProcess() {
    // Created on the first call; later calls get the same answer, even an empty one.
    static const QString appTemporary = privateTemporaryFolder();
    return {appTemporary, QDir::tempPath()};
}

QString importRootFolder(const TemporaryFolders &folders) {
    return QDir(folders.appTemporary).filePath(QLatin1String(kImportRootName));
}

QString exportRootFolder(const TemporaryFolders &folders) {
    return QDir(folders.appTemporary).filePath(QLatin1String(kExportRootName));
}

QString dropsFolder(const TemporaryFolders &folders) {
    return QDir(folders.systemTemporary).filePath(QLatin1String(kDropsFolderName));
}

void deleteFileLogged(const QString &path) {
    const QFileInfo info(path);
    // exists() follows links and reports a dangling one as missing, so isSymLink() keeps such a
    // link deletable.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        logText("fotos: não deu para apagar ", path + QStringLiteral(": ") + file.errorString());
}

namespace {

bool isTemporaryRoot(const QString &root) {
    const QString name = QFileInfo(root).fileName();
    return name == QLatin1String(kImportRootName) || name == QLatin1String(kExportRootName) ||
           name == QLatin1String(kDropsFolderName);
}

// Whole path components, never a text prefix: /tmp/Drops2 is not inside /tmp/Drops.
bool isSameOrInside(const QString &target, const QString &root) {
    // Cleaning resolves ".." in the text, so root/../x is not taken for something inside root.
    // Links are not resolved here.
    const QString t = QDir::cleanPath(QDir(target).absolutePath());
    const QString r = QDir::cleanPath(QDir(root).absolutePath());
    return t == r || t.startsWith(r + QLatin1Char('/'));
}

} // namespace

// Deletes nothing unless the root carries one of the three known folder names and the target is
// that root or lies inside it. The root itself is a valid target, which cleanTemporaryFolders
// uses.
void deleteTempFolderSafely(const QString &target, const QString &root) {
    if (!isTemporaryRoot(root) || !isSameOrInside(target, root))
        return;
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return;
    // A link is removed as a link; its target is never walked.
    const bool removed = info.isSymLink() || info.isFile() ? QFile::remove(target)
                                                           : QDir(target).removeRecursively();
    if (!removed)
        logText("fotos: não deu para limpar uma pasta temporária: ",
                QStringLiteral("FileSystemException"));
}

void cleanTemporaryFolders(const TemporaryFolders &folders) {
    // Joined to an empty base, the root names would point into the current working directory, so
    // nothing is deleted.
    if (folders.appTemporary.isEmpty() || folders.systemTemporary.isEmpty()) {
        logText("fotos: falha ao limpar os temporários: ",
                QStringLiteral("MissingPlatformDirectory"));
        return;
    }
    for (const QString &root :
         {importRootFolder(folders), exportRootFolder(folders), dropsFolder(folders)})
        deleteTempFolderSafely(root, root);
}

namespace {

// The names QTemporaryDir gives "quillnest-XXXXXX".
bool isApplicationTemporaryName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^quillnest-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// unknown means that the folder has no owner file, so the lock can tell nothing.
enum class Owner { running, gone, unknown };

// Whose the folder is, by its owner file's lock. A folder left through a link is no
// folder of ours.
Owner ownerOf(const QString &folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(kTemporaryOwnerName));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // Any error but a missing file, a link in its place included, counts as running, which keeps
    // the folder.
    if (fd < 0)
        return errno == ENOENT ? Owner::unknown : Owner::running;
    // Getting the lock proves that no live process holds it; the close gives it up again at once.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? Owner::gone : Owner::running;
}

} // namespace

// Looks through the siblings of the own folder and returns how many it removed. A folder goes only
// if its name, type, user, age and owner all allow it.
int sweepStaleTemporaryFolders(const StaleTemporarySweep &sweep) {
    if (sweep.ownFolder.isEmpty())
        return 0;
    const QFileInfo own(sweep.ownFolder);
    const QDir base = own.absoluteDir();
    // Another process may have created its folder and not locked it yet, so the last minute is
    // spared. At 12:00:00 a folder modified at 11:59:30 is skipped, and one from 11:58:00 is
    // examined.
    const QDateTime settled = sweep.now.addSecs(-60);
    // Filled at the first folder without an owner file, so the processes are searched at most once
    // per sweep.
    std::optional<bool> othersRun;
    int removed = 0;
    for (const QString &name : base.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name == own.fileName() || !isApplicationTemporaryName(name))
            continue;
        const QString folder = base.filePath(name);
        struct stat info{};
        // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test and is
        // left alone.
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        if (QFileInfo(folder).lastModified() > settled)
            continue;
        switch (ownerOf(folder)) {
        case Owner::running:
            // continue goes on to the next folder, while the break of the other cases leaves the
            // switch and reaches the removal.
            continue;
        case Owner::unknown:
            // With no function to ask, another instance is assumed to run and the folder stays.
            if (!othersRun)
                othersRun = sweep.otherInstanceRuns ? sweep.otherInstanceRuns() : true;
            if (*othersRun)
                continue;
            break;
        case Owner::gone:
            break;
        }
        if (QDir(folder).removeRecursively())
            ++removed;
        else
            logText("fotos: não deu para limpar uma pasta temporária: ", folder);
    }
    return removed;
}

void sweepStaleTemporaryFoldersInBackground(const TemporaryFolders &folders) {
    if (folders.appTemporary.isEmpty())
        return;
    (void)QtConcurrent::run([own = folders.appTemporary] {
        // Runs on a pool thread with its own copy of the path; the count of removed folders is
        // dropped.
        sweepStaleTemporaryFolders({.ownFolder = own,
                                    .now = QDateTime::currentDateTime(),
                                    .otherInstanceRuns = otherQuillnestProcessRuns});
    });
}

bool otherQuillnestProcessRuns() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries that are not process numbers convert to 0 and are skipped.
        if (pid == self || pid.toLongLong() <= 0)
            continue;
        struct stat info{};
        // A process may end between the listing and this call; it then counts as not running.
        if (::stat(QFile::encodeName(proc.filePath(pid)).constData(), &info) != 0 ||
            info.st_uid != ::getuid())
            continue;
        QFile comm(proc.filePath(pid) + QStringLiteral("/comm"));
        // The kernel ends the name in comm with a newline, which trimmed() takes off before the
        // comparison.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "quillnest")
            return true;
    }
    return false;
}

// Reads the size from the image header without decoding the pixels, and throws when there is none.
QSize readImageSize(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw PhotoStoreError("the stored file is no readable image");
    return size;
}

PhotoFileStore::PhotoFileStore(DataFolderSource dataFolder)
    : m_dataFolder(std::move(dataFolder)) {}

// The path is remembered only after success, so a failed call throws and the next one tries again.
QString PhotoFileStore::photosFolder() {
    if (m_photosFolder)
        return *m_photosFolder;
    const QDir data(m_dataFolder());
    const QString folder = data.filePath(QStringLiteral("photos"));
    // The owner-only permissions apply when the folder is created; an existing folder is taken as
    // it is.
    if (!QFileInfo(folder).isDir() &&
        !(QDir().mkpath(data.path()) &&
          data.mkdir(QStringLiteral("photos"),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)))
        throw PhotoStorageError("cannot create the photos folder");
    m_photosFolder = folder;
    return folder;
}

QString PhotoFileStore::photoFile(const QString &fileName) {
    return QDir(photosFolder()).filePath(fileName);
}

void PhotoFileStore::deletePhotoFile(const QString &fileName) {
    if (!PhotosFolderDeleter::isPhotoFileName(fileName)) {
        logText("fotos: não deu para apagar ",
                fileName + QStringLiteral(": not a photo file name"));
        return;
    }
    QString path;
    // photoFile can throw when the folder cannot be made; a deletion logs that instead of passing
    // it on.
    try {
        path = photoFile(fileName);
    } catch (const std::exception &e) {
        logText("fotos: não deu para apagar ",
                fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return;
    }
    deleteFileLogged(path);
}

namespace {

QStringList photoFileNamesIn(const QString &folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The System filter also lists sockets, pipes and broken links; only regular files get
        // through.
        if (!info.isSymLink() && info.isFile())
            names.append(info.fileName());
    }
    return names;
}

} // namespace

QStringList PhotoFileStore::listPhotoFileNames() {
    QString folder;
    try {
        folder = photosFolder();
    } catch (const std::exception &) {
        // Callers cannot tell a folder that failed from an empty one.
        return {};
    }
    return photoFileNamesIn(folder);
}

// The size is read before anything is written, and the prepared file is deleted only after the
// rename, so a failure leaves it in place for another try. The caller has to record the returned
// uid and name in a row, else the file is an orphan.
StoredPhotoFile PhotoFileStore::storePreparedPhoto(const QString &preparedFile) {
    QFile source(preparedFile);
    if (!source.open(QIODevice::ReadOnly))
        throw PhotoStorageError("cannot read the prepared photo");
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw PhotoStorageError("cannot read the prepared photo");
    source.close();
    const QSize size = readImageSize(bytes);

    const QString uid = newUid();
    const QString fileName = uid + QStringLiteral(".jpg");
    const QString destination = photoFile(fileName);
    // Written under a side name and renamed when complete, so the final name never shows half a
    // photo.
    const QString part = destination + QStringLiteral(".part");
    QFile out(part);
    // The steps stop at the first failure. A short write counts as one, and the flush brings out
    // errors still hidden in the buffer.
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         out.write(bytes) == bytes.size() && out.flush();
    out.close();
    // A fresh uid cannot name an existing file; rename never replaces one anyway.
    if (!written || out.error() != QFileDevice::NoError || !QFile::rename(part, destination)) {
        // Either file may be missing, depending on the step that failed; deleteFileLogged passes
        // over a missing one in silence.
        deleteFileLogged(part);
        deleteFileLogged(destination);
        throw PhotoStorageError("cannot write the photo into the photos folder");
    }
    deleteFileLogged(preparedFile);
    return {uid, fileName, size.width(), size.height()};
}

QCoro::Task<> PhotoFileStore::sweepOrphans(JournalDatabase *db, QDateTime notBefore) {
    // The folder is listed before the rows are read, so a row committed in between
    // only spares its file. A folder of a long-kept journal holds hundreds of thousands
    // of photos: it is listed on the background pool, not on the start's way.
    QString folder;
    try {
        folder = photosFolder();
    } catch (const std::exception &) {
        co_return;
    }
    const QStringList names =
        co_await QtConcurrent::run([folder] { return photoFileNamesIn(folder); });
    if (names.isEmpty())
        co_return;
    const QSet<QString> referenced = co_await db->run(
        [](db::Connection &c) {
            QSet<QString> set;
            db::Statement &s = c.cached(QStringLiteral("SELECT file_name FROM photo_model"));
            // The cached statement is shared between calls: the first reset rewinds it, and the
            // one after the loop ends the read so that it holds no lock.
            s.reset();
            while (s.step())
                set.insert(s.columnText(0));
            s.reset();
            return set;
        },
        ReadPriority::low); // after what the first frame reads
    for (const QString &name : names) {
        if (referenced.contains(name))
            continue;
        const QFileInfo info(QDir(folder).filePath(name));
        // With a start at 09:00:00, an unreferenced file from 08:59:59 is deleted and one from
        // 09:00:00 stays.
        if (info.lastModified() >= notBefore)
            continue; // written since start-up: its row may be on its way
        deletePhotoFile(name);
    }
}

// Waits for the sweep for ten seconds at most. A sweep that takes longer is not cancelled but runs
// on, so store and db must outlive it and not just this call.
QCoro::Task<> cleanOrphanPhotos(PhotoFileStore *store, JournalDatabase *db,
                                QDateTime processStart) {
    struct Race {
        QPromise<void> promise;
        bool finished = false;
        bool timedOut = false;
        QString failure;
        void finish() {
            // The timer and the sweep both end here; the first one finishes the promise and the
            // second does nothing.
            if (finished)
                return;
            finished = true;
            promise.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<void> future = race->promise.future();
    // The timer's reference keeps the race alive until it fires, even when the sweep ended long
    // before.
    QTimer::singleShot(10'000, [race] {
        if (!race->finished) {
            race->timedOut = true;
            race->finish();
        }
    });
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would die with the lambda object when this function returns.
    auto sweep = [](PhotoFileStore *s, JournalDatabase *d, QDateTime notBefore,
                    std::shared_ptr<Race> r) -> QCoro::Task<> {
        try {
            co_await s->sweepOrphans(d, notBefore);
        } catch (const std::exception &e) {
            r->failure = QString::fromUtf8(e.what());
            // An empty message would read as success below, so the exception's type name stands in
            // for it.
            if (r->failure.isEmpty())
                r->failure = QString::fromStdString(errorTypeName(e));
        }
        r->finish();
    };
    // Not awaited: the task starts at once and runs on by itself, which lets the timer win.
    sweep(store, db, processStart, race);
    co_await future;
    if (race->timedOut)
        logText("splash: falha ao limpar as fotos órfãs: ", QStringLiteral("TimeoutException"));
    else if (!race->failure.isEmpty())
        logText("splash: falha ao limpar as fotos órfãs: ", race->failure);
}

} // namespace qn
