#include "app/features/backup/backup_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <cerrno>
#include <future>
#include <qcoro/qcorofuture.h>

#include "app/features/backup/backup_format.h"
#include "app/features/backup/backup_zip.h"
#include "app/photos/photo_file_store.h"
#include "app/settings/settings_store.h"
#include "app/store/day_keys.h"
#include "app/store/journal_queries.h"
#include "app/store/record_times.h"
#include "core/log.h"
#include "core/worker.h"

namespace qn {
namespace {

constexpr qint64 kCopyChunk = 1 << 20;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A file error with the operating system's code, so a full disk can be told apart.
class FileSystemException : public Error {
public:
    FileSystemException(const QString &what, int osError)
        : Error(what.toStdString())
        , m_osError(osError) {}
    const char *typeName() const noexcept override { return "FileSystemException"; }
    int osError() const { return m_osError; }

private:
    int m_osError;
};

[[noreturn]] void fileError(const QFile &file, int osError) {
    throw FileSystemException(file.fileName() + QStringLiteral(": ") + file.errorString(), osError);
}

} // namespace

BuildBackupArchive::BuildBackupArchive(EntryRepository entries, TagRepository, PromptRepository,
                                       PhotoFileStore &files, QString backupTempFolder,
                                       StoreClock clock, MissingPhotoFetcher fetchMissing)
    : m_entries(entries)
    , m_files(files)
    , m_tempFolder(std::move(backupTempFolder))
    , m_clock(std::move(clock))
    , m_fetchMissing(std::move(fetchMissing)) {}

double ExportProgress::fraction() const {
    if (entryCount == 0 && photoBytes == 0)
        return 1.0;
    // backup.json and the photos each take their share of the work; an entry weighs as
    // much as a kilobyte and a half of text, about what one holds.
    constexpr double kEntryBytes = 1536;
    const double total = double(entryCount) * kEntryBytes + double(photoBytes);
    const double done = double(std::min(entriesDone, entryCount)) * kEntryBytes +
                        double(std::min(photoBytesDone, photoBytes));
    return std::clamp(done / total, 0.0, 1.0);
}

namespace {

struct EncodedPage {
    std::string bytes;
    std::int64_t lastId = 0;
    std::int64_t count = 0;
};

// Reads one page of the snapshot and encodes it, on the pool, and hands it over; on the UI
// thread, started from the writer's thread.
QCoro::Task<> readPage(std::shared_ptr<JournalSnapshot> snapshot, std::int64_t afterId,
                       std::int64_t firstIndex,
                       std::shared_ptr<std::promise<EncodedPage>> promise) {
    try {
        std::vector<EntryWithDetails> rows = co_await snapshot->read([afterId](db::Connection &c) {
            return queries::entriesWithDetailsAfter(c, afterId, kExportPageEntries);
        });
        EncodedPage page = co_await runOnWorker([rows = std::move(rows), firstIndex] {
            EncodedPage p;
            std::int64_t index = firstIndex;
            for (const EntryWithDetails &d : rows)
                appendBackupJsonEntry(p.bytes, d, index++);
            p.count = std::int64_t(rows.size());
            p.lastId = rows.empty() ? 0 : rows.back().entry.id;
            return p;
        });
        promise->set_value(std::move(page));
    } catch (...) {
        promise->set_exception(std::current_exception());
    }
}

// backup.json's pieces for the writer's thread: the head, the pages as the journal gives
// them (the next one already on its way while the writer deflates this one), the tail.
class JournalJsonPieces {
public:
    JournalJsonPieces(std::shared_ptr<JournalSnapshot> snapshot, std::string head,
                      QObject *uiContext, std::function<void(std::int64_t entriesDone)> progress)
        : m_snapshot(std::move(snapshot))
        , m_head(std::move(head))
        , m_context(uiContext)
        , m_progress(std::move(progress)) {}

    std::string next() {
        switch (m_phase) {
        case Phase::head:
            m_phase = Phase::entries;
            request(0);
            return std::move(m_head);
        case Phase::entries: {
            EncodedPage page = m_next.get();
            if (page.count == 0) {
                m_phase = Phase::done;
                return backupJsonTail(m_written);
            }
            m_written += page.count;
            request(page.lastId);
            if (m_progress)
                m_progress(m_written);
            return std::move(page.bytes);
        }
        case Phase::done:
            break;
        }
        return {};
    }

    std::int64_t entriesWritten() const { return m_written; }

private:
    void request(std::int64_t afterId) {
        auto promise = std::make_shared<std::promise<EncodedPage>>();
        m_next = promise->get_future();
        const bool posted = QMetaObject::invokeMethod(
            m_context,
            [snapshot = m_snapshot, afterId, index = m_written, promise] {
                readPage(snapshot, afterId, index, promise);
            },
            Qt::QueuedConnection);
        if (!posted)
            promise->set_exception(
                std::make_exception_ptr(BackupFileException("the journal cannot be read")));
    }

    enum class Phase { head, entries, done };
    std::shared_ptr<JournalSnapshot> m_snapshot;
    std::string m_head;
    QPointer<QObject> m_context;
    std::function<void(std::int64_t)> m_progress;
    Phase m_phase = Phase::head;
    std::future<EncodedPage> m_next;
    std::int64_t m_written = 0;
};

} // namespace

QCoro::Task<ExportArchiveResult> BuildBackupArchive::build(BuildHooks hooks) {
    const QDateTime exportedAt = m_clock();
    // Everything the archive holds is read from one state of the journal, whatever is
    // written while the export runs; the snapshot reads past the file map.
    const std::shared_ptr<JournalSnapshot> snapshot =
        co_await m_entries.dao().database().openSnapshot();
    struct Header {
        std::vector<Tag> tags;
        std::vector<Prompt> prompts;
        std::int64_t entryCount = 0;
    };
    Header header = co_await snapshot->read([](db::Connection &c) {
        return Header{queries::listTags(c), queries::listPrompts(c), queries::countEntries(c)};
    });
    const std::vector<Tag> &tags = header.tags;
    const std::vector<Prompt> &prompts = header.prompts;
    const std::int64_t entryCount = header.entryCount;
    std::string head = backupJsonHead(exportedAt, prompts, tags);

    // The photo rows come a page at a time and only the files in the folder are kept: a
    // journal whose photos were never fetched holds no list of every photo it names.
    const QDir photos(m_files.photosFolder());
    std::vector<std::pair<QString, QString>> list;
    qint64 photoBytes = 0;
    std::optional<queries::PhotoFileRow> after;
    for (;;) {
        std::vector<queries::PhotoFileRow> rows =
            co_await snapshot->read([after](db::Connection &c) {
                return queries::photoFilesInEntryOrderAfter(c, after, kExportPageEntries);
            });
        if (rows.empty())
            break;
        if (m_fetchMissing) {
            QStringList missing;
            for (const queries::PhotoFileRow &row : rows)
                if (!QFileInfo(photos.filePath(row.fileName)).isFile())
                    missing.append(row.uid);
            if (!missing.isEmpty())
                co_await m_fetchMissing(missing);
        }
        for (const queries::PhotoFileRow &row : rows) {
            // Only names of the photo form ever become paths.
            if (!isUid(row.uid) || QFileInfo(row.fileName).fileName() != row.fileName ||
                row.fileName.startsWith('.'))
                continue;
            const QString path = photos.filePath(row.fileName);
            const QFileInfo info(path);
            if (!info.isFile())
                continue; // the writer would pass it by
            photoBytes += std::max<qint64>(0, info.size());
            list.emplace_back(path, row.uid);
        }
        after = std::move(rows.back());
    }

    // Emptied, never removed: the folder is the private one the service made, and one made
    // anew would be neither.
    for (const QFileInfo &info : QDir(m_tempFolder)
                                     .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    const QString zipPath = QDir(m_tempFolder).filePath(backupFileName(exportedAt));
    // Progress is told on this thread, from what the writer's thread last counted.
    struct Counter {
        std::atomic<std::int64_t> entries{0};
        std::atomic<qint64> photoBytes{0};
        std::atomic<bool> posted{false};
    };
    auto counter = std::make_shared<Counter>();
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    const auto progress = hooks.progress;
    const ExportProgress base{0, entryCount, 0, photoBytes};
    const auto post = [counter, app, progress, base] {
        if (!progress || !app || counter->posted.exchange(true))
            return; // one report waits already and will read the newest counts
        QMetaObject::invokeMethod(
            app,
            [counter, progress, base] {
                counter->posted = false;
                ExportProgress p = base;
                p.entriesDone = counter->entries;
                p.photoBytesDone = counter->photoBytes;
                progress(p);
            },
            Qt::QueuedConnection);
    };
    auto pieces = std::make_shared<JournalJsonPieces>(snapshot, std::move(head), app.data(),
                                                      [counter, post](std::int64_t done) {
                                                          counter->entries = done;
                                                          post();
                                                      });
    ZipWriteHooks zipHooks;
    if (hooks.cancelled)
        zipHooks.isCancelled = [flag = hooks.cancelled] { return flag->load(); };
    zipHooks.photoBytesWritten = [counter, post](qint64 bytes) {
        counter->photoBytes = bytes;
        post();
    };
    const ZipWriteResult written =
        co_await runOnWorker([pieces, list = std::move(list), zipPath, zipHooks] {
            return writeBackupZip([pieces] { return pieces->next(); }, list, zipPath, zipHooks);
        });
    co_return ExportArchiveResult{zipPath, int(pieces->entriesWritten()), written.photosWritten};
}

bool copyFileWithProgress(const QString &source, const QString &target,
                          const CancelCheck &isCancelled, const CopyProgress &progress) {
    QFile in(source);
    QFile out(target);
    const qint64 length = QFileInfo(source).size();
    if (!in.open(QIODevice::ReadOnly))
        fileError(in, errno);
    // A backup holds the whole journal: a file it creates is its owner's only.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
        fileError(out, errno);
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (isCancelled && isCancelled())
            return false;
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            fileError(in, errno);
        if (n == 0)
            break;
        errno = 0;
        if (out.write(chunk.constData(), n) != n || !out.flush())
            fileError(out, errno);
        copied += n;
        if (progress)
            progress(length == 0 ? 1.0 : double(copied) / double(length));
    }
    errno = 0;
    if (!out.flush())
        fileError(out, errno);
    const int fd = out.handle();
    if (fd >= 0 && ::fsync(fd) != 0)
        fileError(out, errno);
    out.close();
    if (out.error() != QFileDevice::NoError)
        fileError(out, errno);
    return true;
}

void deletePartFile(const std::optional<QString> &path) {
    if (!path || !path->endsWith(QLatin1String(".part")) || !QFileInfo::exists(*path))
        return;
    if (!QFile::remove(*path))
        logText("backup: não deu para apagar um .part (", QStringLiteral("FileSystemException)"));
}

QCoro::Task<BackupWriteResult>
writeExportToDestination(QString temporaryFolder, std::shared_ptr<std::atomic<bool>> cancelled,
                         CopyProgress progress, QString archive, QString destination) {
    // Progress is reported on the UI thread, never from the worker.
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    const CopyProgress post = [progress, app](double fraction) {
        if (progress && app)
            QMetaObject::invokeMethod(
                app, [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
    };
    QFuture<BackupWriteResult> job = QtConcurrent::run([=]() -> BackupWriteResult {
        // The part files live in a folder of this copy's own, made fresh and closed to
        // everyone else, so no name that someone else holds is ever used.
        std::optional<QTemporaryDir> folder;
        std::optional<QString> first, second;
        const auto isCancelled = [cancelled] { return cancelled->load(); };
        BackupWriteResult result = BackupWriteResult::failed;
        try {
            QDir().mkpath(temporaryFolder);
            folder.emplace(
                QDir(temporaryFolder).filePath(kExportFolderPrefix + QStringLiteral("XXXXXX")));
            if (!folder->isValid())
                throw FileSystemException(QStringLiteral("cannot create ") + folder->path(),
                                          EACCES);
            first = folder->filePath(newUid() + QStringLiteral(".part"));
            if (!copyFileWithProgress(archive, *first, isCancelled, post) || isCancelled()) {
                result = BackupWriteResult::cancelled;
            } else {
                // rename() replaces an existing destination atomically; QFile::rename would not.
                if (::rename(QFile::encodeName(*first).constData(),
                             QFile::encodeName(destination).constData()) == 0) {
                    first.reset();
                    result = BackupWriteResult::saved;
                } else if (errno == EXDEV) {
                    // Another volume: a part file beside the destination, then a rename there.
                    second = destination + QLatin1Char('.') + newUid().left(12) +
                             QStringLiteral(".part");
                    QFile exclusive(*second);
                    if (!exclusive.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
                        fileError(exclusive, errno);
                    exclusive.close();
                    if (!copyFileWithProgress(*first, *second, isCancelled) || isCancelled()) {
                        result = BackupWriteResult::cancelled;
                    } else if (::rename(QFile::encodeName(*second).constData(),
                                        QFile::encodeName(destination).constData()) == 0) {
                        second.reset();
                        result = BackupWriteResult::saved;
                    } else {
                        throw FileSystemException(QStringLiteral("rename failed"), errno);
                    }
                } else {
                    throw FileSystemException(QStringLiteral("rename failed"), errno);
                }
            }
        } catch (const FileSystemException &e) {
            logText("backup: não deu para gravar o arquivo (",
                    QStringLiteral("FileSystemException)"));
            result = e.osError() == ENOSPC ? BackupWriteResult::noSpace : BackupWriteResult::failed;
        } catch (const std::exception &e) {
            logText("backup: não deu para gravar o arquivo (",
                    QString::fromStdString(errorTypeName(e)) + ')');
            result = BackupWriteResult::failed;
        }
        deletePartFile(first);
        deletePartFile(second);
        return result;
    });
    const BackupWriteResult result = co_await job;
    co_return result;
}

QCoro::Task<> writeLastExport(SettingsStore *settings, QDateTime time) {
    co_await settings->writeSetting(QStringLiteral("last_export_at"), toUtcIsoString(time));
}

} // namespace qn
