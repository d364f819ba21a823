/*
 * Writes backup archives through libzip and reads them back within size limits. For writing, each
 * member becomes a StreamSource whose data libzip pulls during zip_close; an exception thrown in a
 * callback is parked in its source and rethrown after libzip has returned. Reading starts in
 * readDirectory, which maps member names to indexes, and the JSON reader, the single-member read
 * and the photo extraction then work from that map while the archive stays open. Sizes claimed by
 * the archive serve as hints or early refusals, and the caps count the bytes really inflated. A
 * failed write or extraction deletes what it put on disk.
 */
#include "app/features/backup/backup_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <cstring>
#include <memory>
#include <zip.h>

#include "core/utf8_text.h"
#include "imaging/photo_kind.h"

namespace qn {
namespace {

// 1 MiB: the largest single read of a photo or capped member, and the least by which readMember
// asks its buffer to grow.
constexpr qint64 kChunk = 1 << 20;

// Discards instead of closing, since these handles are for reading and have no changes to write
// back.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The error owns the string it returns, so the text is copied into a QString before zip_error_fini
// releases it.
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Gives nullopt when the volume cannot tell its free space; backupExtractionBudget then goes by
// the archive's size alone.
std::optional<qint64> freeBytesAt(const QString &folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return storage.bytesAvailable();
}

// For files that cannot be accepted as a backup at all. Failures while reading an archive that did
// open are mostly thrown as BackupFileException instead, so callers can tell the two apart.
[[noreturn]] void refuse(const QString &message) {
    throw BackupFormatException(BackupFileError::invalid, message);
}

// The file members by name; a later member of the same name wins.
struct Directory {
    // The indexes in members mean something only for this handle, so the two travel together.
    ZipHandle zip;
    QHash<QString, zip_uint64_t> members;
};

Directory readDirectory(const QString &path) {
    {
        // Checked before libzip sees the path, so that a directory or an unreadable file is
        // refused with its own message and not as a bad zip. The inner scope closes the probe
        // before zip_open.
        QFile probe(path);
        if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("não abre: ") + (QFileInfo(path).isDir()
                                                       ? QStringLiteral("is a directory")
                                                       : probe.errorString()));
    }
    int code = 0;
    Directory d;
    d.zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!d.zip)
        refuse(QStringLiteral("não é um .zip: ") + zipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(d.zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // A name libzip cannot give is skipped, not fatal: the member just cannot be found later.
        const char *name = zip_get_name(d.zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString n = textFromUtf8(name);
        if (n.endsWith(QLatin1Char('/')))
            continue; // a directory member
        d.members.insert(n, zip_uint64_t(i));
    }
    return d;
}

// The whole member in one buffer: it starts with the room the directory claims and grows
// geometrically with what the member shows, never past limit, so a size that lies in
// either direction cannot make it bigger than the cap.
BoundedMember readMember(zip_t *zip, zip_uint64_t index, qint64 limit) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    qint64 claimed = 0;
    // The claimed size only sets the first reservation, cut to limit, so a member claiming 4 GiB
    // under a 10 MiB limit reserves 10 MiB at most. Without a claim the buffer starts empty and
    // grows from there.
    if (zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        claimed = qint64(std::min(stat.size, zip_uint64_t(limit)));
    ZipFileHandle file(zip_fopen_index(zip, index, 0));
    if (!file)
        throw BackupFileException(zip_strerror(zip));
    const auto read = [&file](char *into, qint64 length) {
        const zip_int64_t n = zip_fread(file.get(), into, zip_uint64_t(length));
        if (n < 0)
            throw BackupFileException(zip_file_strerror(file.get()));
        return qint64(n);
    };
    BoundedMember member;
    QByteArray &buffer = member.bytes;
    buffer.reserve(claimed);
    qint64 size = 0;
    for (;;) {
        // A member that exactly fills its room ends here: with 10 bytes claimed and 10 present,
        // the probe reads 0 and no growth happens. If a byte does come, it is either the first one
        // past limit or the first of the enlarged buffer, so it must be appended and not lost.
        if (size == buffer.capacity()) {
            // Full: one more byte tells whether the member goes on.
            char probe = 0;
            if (read(&probe, 1) == 0)
                break;
            if (size >= limit) {
                // The bytes up to the limit stay in the buffer, and this position marks the result
                // as cut short.
                member.overLimitAt = size + 1;
                break;
            }
            // Doubles, but by at least 1 MiB: from 10 bytes the request is 1 MiB + 10, from 4 MiB
            // it is 8 MiB, and limit caps both.
            buffer.reserve(std::min(limit, std::max(size * 2, size + kChunk)));
            buffer.append(probe);
            ++size;
        }
        const qint64 room = std::min(kChunk, buffer.capacity() - size);
        buffer.resize(size + room); // within the reserved room: no new allocation
        const qint64 n = read(buffer.data() + size, room);
        size += n;
        // Cuts off the part of the room the read did not fill; the capacity stays for the next
        // round.
        buffer.resize(size);
        if (n == 0)
            break;
    }
    member.largestBuffer = buffer.capacity(); // the room only ever grows
    return member;
}

} // namespace

namespace {

// A libzip source that reads through a function: libzip cannot carry C++ exceptions, so
// what the function throws is kept here and thrown again once zip_close returns.
struct StreamSource {
    std::function<qint64(char *into, qint64 size)> read; // 0 at the end
    std::function<void()> open;
    std::function<void()> close;
    // Left empty when the length is not known beforehand, as for JSON made piece by piece.
    std::optional<zip_uint64_t> size;
    time_t mtime = 0;
    std::exception_ptr failure;
    zip_error_t error{};

    // The single entry point libzip calls for every command, with state being the StreamSource. No
    // exception may leave it, because the frames above belong to a C library.
    static zip_int64_t call(void *state, void *data, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto *self = static_cast<StreamSource *>(state);
        try {
            switch (cmd) {
            case ZIP_SOURCE_OPEN:
                if (self->open)
                    self->open();
                return 0;
            case ZIP_SOURCE_READ:
                return zip_int64_t(self->read(static_cast<char *>(data),
                                              qint64(std::min<zip_uint64_t>(length, 1 << 30))));
            case ZIP_SOURCE_CLOSE:
                if (self->close)
                    self->close();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto *st = static_cast<zip_stat_t *>(data);
                zip_stat_init(st);
                st->mtime = self->mtime;
                st->valid |= ZIP_STAT_MTIME;
                // A field counts for libzip only when its valid bit is set, so an unknown size is
                // left unflagged rather than reported as 0.
                if (self->size) {
                    st->size = *self->size;
                    st->valid |= ZIP_STAT_SIZE;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                return 0; // owned by the writer
            case ZIP_SOURCE_SUPPORTS:
                // No seek command is offered, so libzip must take the data front to back. The list
                // has to end with -1.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
        } catch (...) {
            // Keeps the first exception, which is the cause; later ones may only follow from it.
            // The -1 makes libzip give up, and its next ZIP_SOURCE_ERROR call fetches the error
            // set here.
            if (!self->failure)
                self->failure = std::current_exception();
            zip_error_set(&self->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }
};

} // namespace

// Builds the archive in two stages: the members are first registered with their metadata, then
// zip_close pulls all the data through the sources. Cancellation, progress and most read errors
// therefore happen inside zip_close. On failure the target file is removed and the source's own
// exception, if there is one, reaches the caller.
ZipWriteResult writeBackupZip(const BackupJsonPieces &json,
                              const std::vector<std::pair<QString, QString>> &photos,
                              const QString &zipPath, const ZipWriteHooks &hooks) {
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    QFile::remove(zipPath);
    ZipWriteResult result;
    int code = 0;
    // A raw pointer, since zip_close frees the archive when it succeeds and only a failure needs
    // the discard in fail.
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw BackupFileException(zipErrorText(code).toStdString());
    // Sources live until the writer is gone; libzip only borrows them.
    std::vector<std::unique_ptr<StreamSource>> sources;
    const auto firstFailure = [&sources]() -> std::exception_ptr {
        for (const auto &source : sources)
            if (source->failure)
                return source->failure;
        return nullptr;
    };
    const auto fail = [&](const std::string &what) {
        // Taken before the discard, so that a cancellation comes out as BackupCancelledException
        // and not as libzip's general error. The parameter is a std::string because libzip's text
        // dies with the archive.
        const std::exception_ptr failure = firstFailure();
        zip_discard(zip);
        QFile::remove(zipPath);
        if (failure)
            std::rethrow_exception(failure);
        throw BackupFileException(what);
    };
    const auto checkCancel = [&hooks] {
        // Thrown from within a read callback, so StreamSource::call catches it first and fail
        // throws it again.
        if (hooks.isCancelled && hooks.isCancelled())
            throw BackupCancelledException("cancelled");
    };
    const auto addSource = [&](std::unique_ptr<StreamSource> source, const QByteArray &name) {
        zip_error_init(&source->error);
        zip_source_t *zs = zip_source_function(zip, &StreamSource::call, source.get());
        // Stored before any check, so the state is still alive when fail discards the archive.
        // Growing the vector moves the unique_ptr but not the object, so the pointer libzip holds
        // stays good.
        sources.push_back(std::move(source));
        if (!zs)
            fail(zip_strerror(zip));
        const zip_int64_t index = zip_file_add(zip, name.constData(), zs, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only once zip_file_add succeeds; until then it has to be
            // freed by hand.
            zip_source_free(zs);
            fail(zip_strerror(zip));
        }
        return index;
    };
    // Level 6, as zip itself deflates: the best level takes twice the time for a few per cent.
    const auto setMeta = [&](zip_int64_t index, zip_int32_t method, time_t mtime) {
        // The Unix mode sits in the upper 16 bits of the external attributes, hence the shift.
        if (zip_set_file_compression(zip, zip_uint64_t(index), method,
                                     method == ZIP_CM_DEFLATE ? 6 : 0) < 0 ||
            zip_file_set_mtime(zip, zip_uint64_t(index), mtime, 0) < 0 ||
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0100644) << 16) < 0)
            fail(zip_strerror(zip));
    };

    const time_t now = QDateTime::currentSecsSinceEpoch();
    {
        auto source = std::make_unique<StreamSource>();
        auto pending = std::make_shared<std::string>();
        auto at = std::make_shared<size_t>(0);
        source->mtime = now;
        // Pieces and read sizes need not match, so the rest of a piece waits in pending: a
        // 100-byte piece read 40 bytes at a time goes out as 40, 40 and 20 before json is called
        // again. An empty piece ends the member, so json must not return one midway.
        source->read = [&json, &checkCancel, pending, at](char *into, qint64 size) -> qint64 {
            while (*at == pending->size()) {
                checkCancel();
                *pending = json();
                *at = 0;
                if (pending->empty())
                    return 0;
            }
            const size_t n = std::min(size_t(size), pending->size() - *at);
            std::memcpy(into, pending->data() + *at, n);
            *at += n;
            return qint64(n);
        };
        const zip_int64_t index = addSource(std::move(source), "backup.json");
        setMeta(index, ZIP_CM_DEFLATE, now);
    }

    // Shared by all photo sources, so the hook gets a running total over the whole archive and not
    // per photo.
    auto photoBytes = std::make_shared<qint64>(0);
    for (const auto &[path, uid] : photos) {
        const QFileInfo info(path);
        if (!info.isFile()) {
            // A photo gone from disk does not fail the backup; it is counted and gets no member.
            ++result.photosMissing;
            continue;
        }
        auto source = std::make_unique<StreamSource>();
        auto file = std::make_shared<QFile>(path);
        source->mtime = info.lastModified().toSecsSinceEpoch();
        source->size = zip_uint64_t(info.size());
        // Opened only when libzip reaches this member and closed after it, so a long list of
        // photos does not hold as many files open.
        source->open = [file] {
            if (!file->open(QIODevice::ReadOnly))
                throw BackupFileException(file->errorString().toStdString());
        };
        source->close = [file] { file->close(); };
        source->read = [file, &hooks, &checkCancel, photoBytes](char *into, qint64 size) {
            checkCancel();
            // At most 1 MiB per call, which keeps cancel checks and progress frequent even if
            // libzip asks for more.
            const qint64 n = file->read(into, std::min(size, kChunk));
            if (n < 0)
                throw BackupFileException(file->errorString().toStdString());
            *photoBytes += n;
            if (hooks.photoBytesWritten && n > 0)
                hooks.photoBytesWritten(*photoBytes);
            return n;
        };
        const QByteArray name = (QStringLiteral("photos/") + uid + QStringLiteral(".jpg")).toUtf8();
        const zip_int64_t index = addSource(std::move(source), name);
        // Stored without deflating, as JPEG data is already compressed and would hardly shrink.
        setMeta(index, ZIP_CM_STORE, info.lastModified().toSecsSinceEpoch());
        ++result.photosWritten;
    }
    if (zip_close(zip) < 0) {
        // A failed zip_close leaves the archive allocated, so its message can still be read and
        // fail still has to discard it.
        const std::string what = zip_strerror(zip);
        fail(what);
    }
    // The whole journal is in it: its owner's only.
    if (!QFile::setPermissions(zipPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // An archive whose permissions cannot be narrowed is deleted and reported as a failure.
        QFile::remove(zipPath);
        throw BackupFileException("cannot restrict " + zipPath.toStdString());
    }
    result.zipBytes = QFileInfo(zipPath).size();
    return result;
}

ZipWriteResult writeBackupZip(const QString &json,
                              const std::vector<std::pair<QString, QString>> &photos,
                              const QString &zipPath) {
    auto text = std::make_shared<std::string>(json.toStdString());
    return writeBackupZip(
        [text]() {
            // The first call moves the whole text out and the next finds it empty, which is the
            // end mark the writer waits for. The text is shared so that copies of the function see
            // the same state.
            std::string piece;
            piece.swap(*text);
            return piece;
        },
        photos, zipPath);
}

BoundedMember readBoundedMember(const QString &path, const QString &name, qint64 limit) {
    Directory d = readDirectory(path);
    const auto member = d.members.constFind(name);
    // A missing member is a BackupFileException here, whereas a path that is no zip was already
    // refused by readDirectory.
    if (member == d.members.constEnd())
        throw BackupFileException(("no member " + name).toStdString());
    return readMember(d.zip.get(), *member, limit);
}

struct BackupArchiveReader::State {
    Directory directory;
    zip_uint64_t json = 0;
};

// Refuses an archive without backup.json, then gathers what can be known without inflating
// anything: the claimed JSON size, the stamp and the photo ids.
BackupArchiveReader::BackupArchiveReader(const QString &path)
    : m_state(std::make_unique<State>()) {
    m_state->directory = readDirectory(path);
    Directory &d = m_state->directory;
    const auto json = d.members.constFind(QStringLiteral("backup.json"));
    if (json == d.members.constEnd())
        refuse(QStringLiteral("sem o backup.json"));
    m_state->json = *json;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(d.zip.get(), *json, 0, &stat) == 0) {
        // The archive's sizes are unsigned 64-bit, so a huge claim is cut to INT64_MAX instead of
        // turning negative.
        if (stat.valid & ZIP_STAT_SIZE)
            m_claimedJsonBytes = qint64(std::min<zip_uint64_t>(stat.size, INT64_MAX));
        if (stat.valid & ZIP_STAT_CRC)
            m_stamp.jsonCrc = stat.crc;
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            m_stamp.jsonCompressedBytes = stat.comp_size;
    }
    const QFileInfo info(path);
    m_stamp.fileBytes = info.size();
    m_stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    // The whole name must match, with exactly 32 lowercase hex digits. A name with another folder
    // in it, uppercase digits or a trailing newline is left out, and the captured id can hold no
    // path separator.
    static const QRegularExpression photoName(QStringLiteral("\\Aphotos/([0-9a-f]{32})\\.jpg\\z"));
    for (auto it = d.members.constBegin(); it != d.members.constEnd(); ++it) {
        const QRegularExpressionMatch m = photoName.match(it.key());
        if (m.hasMatch())
            m_photoUids.insert(m.captured(1));
    }
}

BackupArchiveReader::~BackupArchiveReader() = default;

// Each call opens the member anew from its start. The returned function uses this reader, so it
// must not be called after the reader is gone; the last copy of it closes the member.
BackupByteSource BackupArchiveReader::openJson() {
    zip_t *zip = m_state->directory.zip.get();
    std::shared_ptr<zip_file_t> file(zip_fopen_index(zip, m_state->json, 0), [](zip_file_t *f) {
        // A shared_ptr runs its deleter even for a null pointer, unlike unique_ptr, so the check
        // is needed when the open fails.
        if (f)
            zip_fclose(f);
    });
    if (!file)
        refuse(QStringLiteral("backup.json ilegível: ") + QString::fromUtf8(zip_strerror(zip)));
    return [file, this](char *into, qint64 size) -> qint64 {
        const zip_int64_t n = zip_fread(file.get(), into, zip_uint64_t(size));
        if (n < 0)
            throw BackupFileException(zip_file_strerror(file.get()));
        // Adds up over all calls; opening the JSON again does not set it back.
        m_jsonBytesRead += n;
        return qint64(n);
    };
}

BackupArchive openBackupArchive(const QString &path) {
    BackupArchiveReader reader(path);
    BackupArchive archive;
    readBackupJson(
        [&reader] { return reader.openJson(); },
        [&archive](const BackupJsonHeader &header) {
            archive.document.exportedAt = header.exportedAt;
            archive.document.tags = header.tags;
            archive.document.prompts = header.prompts;
            // A header that arrives again starts the document over, so entries of an earlier pass
            // are not doubled.
            archive.document.entries.clear();
        },
        [&archive](BackupEntry &&entry) { archive.document.entries.push_back(std::move(entry)); });
    archive.photoUids = reader.photoUids();
    return archive;
}

qint64 backupExtractionBudget(qint64 archiveBytes, std::optional<qint64> freeBytes) {
    const qint64 budget = archiveBytes * kBackupInflationLimit + kBackupExtractionSlack;
    if (!freeBytes)
        return budget;
    // With less free space than the reserve the difference is negative and becomes 0, and then no
    // photo fits. The clamp needs a budget of at least 0, so archiveBytes must not be negative.
    return std::clamp(*freeBytes - kBackupFreeSpaceReserve, qint64(0), budget);
}

// Writes each wanted photo to its target path and returns the ids written. A photo that is
// missing, too big or no JPEG is only reported as not written. An exception undoes every photo of
// this call, while a stop keeps the finished ones and removes the one in progress; ids not reached
// get no decided call.
QSet<QString> extractBackupPhotos(const QString &path, const QMap<QString, QString> &targets,
                                  const PhotoExtractionHooks &hooks) {
    Directory d = readDirectory(path);
    const qint64 archiveBytes = QFileInfo(path).size();
    const auto decided = [&hooks](const QString &uid, bool written) {
        if (hooks.decided)
            hooks.decided(uid, written);
    };
    const auto stopped = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    // In the order the members stand in the archive: read front to back, and in the
    // order of the entries when the program wrote it.
    std::vector<std::pair<zip_uint64_t, QMap<QString, QString>::const_iterator>> order;
    for (auto it = targets.constBegin(); it != targets.constEnd(); ++it) {
        const auto member =
            d.members.constFind(QStringLiteral("photos/") + it.key() + QStringLiteral(".jpg"));
        if (member == d.members.constEnd())
            decided(it.key(), false);
        else
            order.emplace_back(*member, it);
    }
    // The map runs by id, which says nothing about where a member lies in the archive.
    std::sort(order.begin(), order.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::optional<qint64> budget; // taken on the disk of the first photo written
    QSet<QString> written;
    QString current;
    try {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        for (const auto &[index, it] : order) {
            if (stopped())
                break;
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(d.zip.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
                stat.size > zip_uint64_t(kMaxBackupPhotoBytes)) {
                // The claim alone is enough to refuse, before anything is inflated. A claim that
                // is too low is caught by the running total below.
                decided(it.key(), false);
                continue;
            }
            ZipFileHandle in(zip_fopen_index(d.zip.get(), index, 0));
            if (!in)
                throw BackupFileException(zip_strerror(d.zip.get()));
            const auto read = [&in, &chunk] {
                const zip_int64_t n = zip_fread(in.get(), chunk.data(), zip_uint64_t(chunk.size()));
                if (n < 0)
                    throw BackupFileException(zip_file_strerror(in.get()));
                return qint64(n);
            };
            // The first chunk is read before the target is opened, so a refused member neither
            // creates nor truncates a file.
            qint64 n = read();
            // Only a JPEG by its first bytes becomes a photo, whatever its name says.
            if (photoKindOf(chunk.first(std::min<qint64>(n, 32))) != PhotoKind::jpeg) {
                decided(it.key(), false);
                continue;
            }
            const QString folder = QFileInfo(it.value()).absolutePath();
            QDir().mkpath(folder);
            if (!budget)
                budget = backupExtractionBudget(archiveBytes, freeBytesAt(folder));
            // Set before the file is opened, so the handler below also finds a half-written one.
            current = it.value();
            QFile out(current);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw BackupFileException(out.errorString().toStdString());
            qint64 total = 0;
            bool dropped = false;
            // Starts with the chunk already checked above. Since n is tested before the stop, n is
            // still above 0 when a stop cuts the photo short and 0 when the photo is complete,
            // even if a stop was requested meanwhile.
            for (; n > 0 && !stopped(); n = read()) {
                total += n;
                // Counted on the bytes inflated: the directory may lie about sizes.
                if (total > kMaxBackupPhotoBytes || total > *budget) {
                    // With 3 MiB of budget left and full 1 MiB chunks, the fourth chunk brings
                    // total to 4 MiB and the photo is dropped before that chunk is written.
                    dropped = true;
                    break;
                }
                if (out.write(chunk.constData(), n) != n)
                    throw BackupFileException(out.errorString().toStdString());
            }
            // Writes are buffered, so a full disk may show only at the flush or the close; both
            // are checked before the photo counts as written.
            if (!out.flush())
                throw BackupFileException(out.errorString().toStdString());
            out.close();
            if (out.error() != QFileDevice::NoError)
                throw BackupFileException(out.errorString().toStdString());
            // Leaves current set, so the partial file is removed after the loop.
            if (n > 0 && !dropped) // stopped midway: the file is no photo
                break;
            current.clear();
            if (dropped) {
                // The space is free again, so nothing is taken off the budget and a smaller photo
                // later on may still fit.
                QFile::remove(it.value());
            } else {
                *budget -= total;
                written.insert(it.key());
            }
            decided(it.key(), !dropped);
        }
    } catch (...) {
        // Finished photos are tracked in written and the unfinished one in current, so both have
        // to be cleared.
        for (const QString &uid : written)
            QFile::remove(targets.value(uid));
        if (!current.isEmpty())
            QFile::remove(current);
        throw;
    }
    // Reached with a path only after a stop in the middle of a photo.
    if (!current.isEmpty())
        QFile::remove(current);
    return written;
}

} // namespace qn
