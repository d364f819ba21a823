#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/features/backup/backup_format.h"

namespace qn {

struct ZipWriteResult {
    int photosWritten = 0;
    int photosMissing = 0;
    qint64 zipBytes = 0;
};

QN_ERROR_TYPE(BackupFileException, Error);

// The writer's view of its progress and of a cancel, both asked on its own thread.
struct ZipWriteHooks {
    std::function<bool()> isCancelled;
    std::function<void(qint64 photoBytes)> photoBytesWritten; // after each chunk
};
QN_ERROR_TYPE(BackupCancelledException, Error);

// Gives backup.json piece by piece, in order; an empty piece ends it. Called on the
// writer's thread; what it throws ends the writing and comes out of writeBackupZip.
using BackupJsonPieces = std::function<std::string()>;

// Writes the archive: backup.json deflated as its pieces come, then each existing photo
// stored, streamed from its file; nothing is held whole. Leaves no partial file behind
// when it fails or is cancelled (BackupCancelledException). Synchronous.
ZipWriteResult writeBackupZip(const BackupJsonPieces &json,
                              const std::vector<std::pair<QString, QString>> &photos, // path, uid
                              const QString &zipPath, const ZipWriteHooks &hooks = {});
ZipWriteResult writeBackupZip(const QString &json,
                              const std::vector<std::pair<QString, QString>> &photos, // path, uid
                              const QString &zipPath);

// What tells one archive file from another: an import reads the archive it previewed.
struct BackupArchiveStamp {
    qint64 fileBytes = 0;
    qint64 modifiedMs = 0;
    quint32 jsonCrc = 0;
    quint64 jsonCompressedBytes = 0;
    friend bool operator==(const BackupArchiveStamp &, const BackupArchiveStamp &) = default;
};

// An opened archive: its directory checked, backup.json readable as a stream as often as
// asked, from the start each time. Refusals are BackupFormatException. Synchronous;
// the streams it gives live no longer than it.
class BackupArchiveReader {
public:
    explicit BackupArchiveReader(const QString &path);
    ~BackupArchiveReader();
    BackupArchiveReader(const BackupArchiveReader &) = delete;
    BackupArchiveReader &operator=(const BackupArchiveReader &) = delete;

    const QSet<QString> &photoUids() const { return m_photoUids; }
    const BackupArchiveStamp &stamp() const { return m_stamp; }
    // backup.json's size as the directory claims it; only for progress.
    qint64 claimedJsonBytes() const { return m_claimedJsonBytes; }
    // The inflated bytes read so far by the streams, together.
    qint64 jsonBytesRead() const { return m_jsonBytesRead.load(std::memory_order_relaxed); }
    BackupByteSource openJson();

private:
    struct State;
    std::unique_ptr<State> m_state;
    QSet<QString> m_photoUids;
    BackupArchiveStamp m_stamp;
    qint64 m_claimedJsonBytes = 0;
    std::atomic<qint64> m_jsonBytesRead{0}; // counted by the thread that reads
};

// A member read whole, in chunks of at most 1 MiB, into one buffer that never holds room
// for more than limit bytes, whatever the directory claims.
struct BoundedMember {
    QByteArray bytes;
    std::optional<qint64> overLimitAt; // the bytes read once the member went past limit
    qint64 largestBuffer = 0;          // the most room the buffer ever held
};

// Refusals of the archive are BackupFormatException, a member that cannot be read is
// BackupFileException. Synchronous.
BoundedMember readBoundedMember(const QString &path, const QString &name, qint64 limit);

// Reads and checks an archive into memory, the whole document; refusals are
// BackupFormatException. Synchronous. The import streams instead (BackupArchiveReader).
BackupArchive openBackupArchive(const QString &path);

// The most one import writes. A backup's photos are stored and JPEG hardly deflates, so
// they come to about the archive's own size; the disk keeps room for the journal.
inline constexpr qint64 kBackupInflationLimit = 4;
inline constexpr qint64 kBackupExtractionSlack = 16 * 1024 * 1024;
inline constexpr qint64 kBackupFreeSpaceReserve = 64 * 1024 * 1024;
qint64 backupExtractionBudget(qint64 archiveBytes, std::optional<qint64> freeBytes);

// What an extraction tells as it goes, on its own thread: each target's outcome once it is
// known (written or not), and whether to stop before the next piece is written.
struct PhotoExtractionHooks {
    std::function<void(const QString &uid, bool written)> decided;
    std::function<bool()> stopRequested;
};

// Writes the wanted photo members (uid → destination) in the order they stand in the
// archive and returns the uids written. Only members that are JPEG files by their first
// bytes are written. Sizes count the bytes actually inflated, whatever the directory
// claims: a member over 50 MiB is skipped, and so is one that would take the written
// total past the budget. A failure removes every file it wrote; a stop leaves the whole
// ones written before it. Synchronous.
QSet<QString> extractBackupPhotos(const QString &path, const QMap<QString, QString> &targets,
                                  const PhotoExtractionHooks &hooks = {});

} // namespace qn
