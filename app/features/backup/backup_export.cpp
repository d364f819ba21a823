#include "app/features/backup/backup_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <cerrno>
#include <qcoro/qcorofuture.h>

#include "app/features/backup/backup_format.h"
#include "app/features/backup/backup_zip.h"
#include "app/photos/photo_file_store.h"
#include "app/settings/settings_store.h"
#include "app/store/day_keys.h"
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

BuildBackupArchive::BuildBackupArchive(EntryRepository entries, TagRepository tags,
                                       PromptRepository prompts, PhotoFileStore &files,
                                       QString backupTempFolder, StoreClock clock,
                                       MissingPhotoFetcher fetchMissing)
    : m_entries(entries)
    , m_tags(tags)
    , m_prompts(prompts)
    , m_files(files)
    , m_tempFolder(std::move(backupTempFolder))
    , m_clock(std::move(clock))
    , m_fetchMissing(std::move(fetchMissing)) {}

QCoro::Task<ExportArchiveResult> BuildBackupArchive::build() {
    const QDateTime exportedAt = m_clock();
    const std::vector<EntryWithDetails> entries = co_await m_entries.allEntriesWithDetails();
    const std::vector<Tag> tags = co_await m_tags.listTags();
    const std::vector<Prompt> prompts = co_await m_prompts.listPrompts();
    const QString json = encodeBackupJson(entries, exportedAt, prompts, tags);

    const QString photos = m_files.photosFolder();
    QStringList missing;
    for (const EntryWithDetails &d : entries)
        for (const Photo &p : d.photos)
            if (!QFileInfo(QDir(photos).filePath(p.fileName)).isFile())
                missing.append(p.uid);
    if (m_fetchMissing)
        co_await m_fetchMissing(missing);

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
    std::vector<std::pair<QString, QString>> list;
    for (const EntryWithDetails &d : entries)
        for (const Photo &p : d.photos)
            // Only names of the photo form ever become paths.
            if (isUid(p.uid) && QFileInfo(p.fileName).fileName() == p.fileName &&
                !p.fileName.startsWith('.'))
                list.emplace_back(QDir(photos).filePath(p.fileName), p.uid);
    const ZipWriteResult written =
        co_await runOnWorker([json, list, zipPath] { return writeBackupZip(json, list, zipPath); });
    co_return ExportArchiveResult{zipPath, int(entries.size()), written.photosWritten};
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

QCoro::Task<> writeLastExport(SettingsStore &settings, const QDateTime &time) {
    co_await settings.writeSetting(QStringLiteral("last_export_at"), toUtcIsoString(time));
}

} // namespace qn
