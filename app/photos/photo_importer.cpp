/*
 * Turns files and pasted images into JPEGs in a fresh import folder, counting why each source that
 * fails was refused. preparePhotos screens every source with checkSource, then starts convertOne
 * for the accepted ones in waves, and convertOne hands the work to the PhotoTranscoder given at
 * construction, either in this process or over the host channel. Refusals, finished paths and drop
 * folders gather in one PreparedPhotos. The caller passes that object to cleanUpImport once it no
 * longer needs the JPEGs, since they lie inside the folder removed there.
 */
#include "app/photos/photo_importer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "core/log.h"
#include "engine/method_channel.h"
#include "imaging/photo_converter.h"

namespace qn {

// The map holds only reasons that occurred, so a missing key means zero.
int PreparedPhotos::refused(PhotoRefusal reason) const {
    const auto it = refusals.find(reason);
    return it == refusals.end() ? 0 : it->second;
}

// A kind turned down here is counted by checkSource as a format refusal, before any conversion
// starts.
bool InProcessPhotoTranscoder::accepts(PhotoKind kind) const {
    return kind != PhotoKind::heic && kind != PhotoKind::avif;
}

QCoro::Task<TranscodeOutcome> InProcessPhotoTranscoder::transcode(QString source, QString target) {
    // Paths in, numbers out: the worker shares nothing with the UI thread.
    const JpegConversion done = co_await convertToJpegWithin(
        m_budget, source, target,
        ConversionLimits{.maxSide = 2048, .quality = 85, .maxPixels = 50'000'000});
    switch (done.failure) {
    case ConversionFailure::none:
        co_return TranscodeOutcome{done.width, done.height, std::nullopt};
    case ConversionFailure::tooLarge:
        co_return TranscodeOutcome{0, 0, PhotoRefusal::tooLarge};
    // Leaves the switch for the final return, so notImage is also the answer for a value no case
    // names.
    case ConversionFailure::notImage:
        break;
    case ConversionFailure::write:
        co_return TranscodeOutcome{0, 0, PhotoRefusal::notSaved};
    }
    co_return TranscodeOutcome{0, 0, PhotoRefusal::notImage};
}

bool HostPhotoTranscoder::accepts(PhotoKind kind) const {
    return kind != PhotoKind::avif;
}

// The limits sent differ from the in-process ones: quality is a fraction here (0.85 against 85),
// and the pixel cap is twice as high. Each reply or channel error is mapped to a PhotoRefusal,
// with notImage as the fallback.
QCoro::Task<TranscodeOutcome> HostPhotoTranscoder::transcode(QString source, QString target) {
    MethodChannel channel(*m_messenger, QStringLiteral("quillnest/photos"));
    EncodableMap arguments{
        {EncodableValue("source"), EncodableValue(source.toStdString())},
        {EncodableValue("target"), EncodableValue(target.toStdString())},
        {EncodableValue("maxSide"), EncodableValue(std::int32_t{2048})},
        {EncodableValue("quality"), EncodableValue(0.85)},
        {EncodableValue("maxPixels"), EncodableValue(std::int32_t{100'000'000})},
    };
    EncodableValue reply;
    try {
        reply = co_await channel.invokeMethod(std::string("transcode"), EncodableValue(arguments));
    } catch (const MissingPluginException &) {
        logText("fotos: o canal das fotos não existe neste computador", QString());
        co_return TranscodeOutcome{0, 0, PhotoRefusal::format};
    } catch (const PlatformException &e) {
        logText("fotos: o Image I/O falhou: ", QString::fromStdString(e.code));
        co_return TranscodeOutcome{0, 0, PhotoRefusal::notImage};
    }
    if (reply.isNull())
        co_return TranscodeOutcome{0, 0, PhotoRefusal::notImage};
    const EncodableValue *ok = reply.find("ok");
    if (ok && ok->is<bool>() && *ok->as<bool>()) {
        const EncodableValue *w = reply.find("width");
        const EncodableValue *h = reply.find("height");
        const auto width = w ? w->asInteger() : std::nullopt;
        const auto height = h ? h->asInteger() : std::nullopt;
        // The range is tested on the wide integers, before the casts below narrow them to int. A
        // success reply without usable sizes counts as a failure.
        if (!width || !height || *width < 1 || *height < 1 || *width > INT32_MAX ||
            *height > INT32_MAX)
            co_return TranscodeOutcome{0, 0, PhotoRefusal::notImage};
        co_return TranscodeOutcome{int(*width), int(*height), std::nullopt};
    }
    const EncodableValue *error = reply.find("error");
    // A missing or non-string error becomes the empty string, which matches neither kind below and
    // ends as notImage.
    const std::string kind = error && error->is<std::string>() ? *error->as<std::string>() : "";
    if (kind == "tooLarge")
        co_return TranscodeOutcome{0, 0, PhotoRefusal::tooLarge};
    // The host read the picture but could not write the JPEG: a fault of the disk.
    if (kind == "write")
        co_return TranscodeOutcome{0, 0, PhotoRefusal::notSaved};
    co_return TranscodeOutcome{0, 0, PhotoRefusal::notImage};
}

PhotoImporter::PhotoImporter(PhotoTranscoder &transcoder, TemporaryFolders folders,
                             KeepAwakeService *keepAwake)
    : m_transcoder(transcoder)
    , m_folders(std::move(folders))
    , m_keepAwake(keepAwake) {}

// Returns nullopt when the source is acceptable. The order matters: a folder gets its own reason
// before the isFile test, which a missing path or dangling link fails, and the file is opened only
// once its size has passed. Exactly kMaxPhotoSourceBytes is still accepted.
std::optional<PhotoRefusal> PhotoImporter::checkSource(const QString &path) const {
    const QFileInfo info(path); // follows symbolic links
    if (info.isDir())
        return PhotoRefusal::folder;
    if (!info.isFile())
        return PhotoRefusal::notImage;
    const qint64 size = info.size();
    if (size == 0)
        return PhotoRefusal::notImage;
    if (size > kMaxPhotoSourceBytes)
        return PhotoRefusal::tooLarge;
    const auto head = readFileHead(path);
    if (!head)
        return PhotoRefusal::notImage;
    const auto kind = photoKindOf(*head);
    if (!kind)
        return PhotoRefusal::notImage;
    if (!m_transcoder.accepts(*kind))
        return PhotoRefusal::format;
    return std::nullopt;
}

void PhotoImporter::rememberDropFolder(const QString &path, PreparedPhotos &prepared) const {
    const QString drops = QDir::cleanPath(QDir(dropsFolder(m_folders)).absolutePath());
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The added slash keeps a sibling whose name merely begins like the drops folder from
    // matching.
    if (!clean.startsWith(drops + QLatin1Char('/')))
        return;
    const QStringList parts =
        clean.mid(drops.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Two parts mean the file sits in a sub-folder: for drops/a1/x.jpg the parts are a1 and x.jpg,
    // and drops/a1 is recorded. A file directly in the drops folder gives one part and records
    // nothing. The set keeps one entry when several files share a sub-folder.
    if (parts.size() >= 2)
        prepared.dropFolders.insert(QDir(drops).filePath(parts.first()));
}

void PhotoImporter::cleanUpImport(const PreparedPhotos &prepared) const {
    if (!prepared.importFolder.isEmpty())
        deleteTempFolderSafely(prepared.importFolder, importRootFolder(m_folders));
    for (const QString &folder : prepared.dropFolders)
        deleteTempFolderSafely(folder, dropsFolder(m_folders));
}

// The strings are taken by value so that they live in the coroutine's own frame, as the caller's
// target goes out of scope while the conversion is still suspended. prepared must outlive the
// task.
QCoro::Task<std::optional<QString>> PhotoImporter::convertOne(QString candidate, QString target,
                                                              PreparedPhotos *prepared) {
    TranscodeOutcome outcome;
    try {
        // An exception becomes a refusal of this one photo, so the others in the wave carry on.
        outcome = co_await m_transcoder.transcode(candidate, target);
    } catch (const std::exception &e) {
        logError("fotos: falha no tratamento: ", e);
        outcome.failure = PhotoRefusal::notImage;
    }
    if (outcome.failure) {
        ++prepared->refusals[*outcome.failure];
        co_return std::nullopt;
    }
    // A reported success counts only if the JPEG is really on disk.
    if (!QFileInfo::exists(target)) {
        ++prepared->refusals[PhotoRefusal::notImage];
        co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<PreparedPhotos> PhotoImporter::preparePhotos(std::vector<PhotoSource> sources,
                                                         int room) {
    PreparedPhotos prepared;
    if (m_folders.appTemporary.isEmpty())
        throw PhotoStorageError("no private temporary folder");
    prepared.importFolder = QDir(importRootFolder(m_folders)).filePath(newUid());
    if (!QDir().mkpath(prepared.importFolder))
        throw PhotoStoreError("cannot create the import folder");

    std::optional<qint64> token;
    if (!sources.empty() && m_keepAwake)
        token = co_await m_keepAwake->beginKeepAwake(QStringLiteral("Quillnest: fotos"));
    // co_await is not allowed inside a catch handler, so the exception is kept here and rethrown
    // after the keep-awake request has been ended.
    std::exception_ptr failure;
    try {
        // Checks are cheap and come first, in source order; every refusal is counted
        // whatever the room.
        QStringList candidates;
        for (const PhotoSource &source : sources) {
            QString candidate;
            if (const auto *file = std::get_if<PhotoFileSource>(&source)) {
                // Comes before the folder test, so that a refused item's drop folder is still
                // cleaned up.
                rememberDropFolder(file->path, prepared);
                if (file->isFolder) {
                    ++prepared.refusals[PhotoRefusal::folder];
                    continue;
                }
                candidate = file->path;
            } else {
                const QByteArray &bytes = std::get<PastedImageSource>(source).bytes;
                // Tested before writing, so an oversized paste never reaches the disk.
                if (bytes.size() > kMaxPhotoSourceBytes) {
                    ++prepared.refusals[PhotoRefusal::tooLarge];
                    continue;
                }
                candidate =
                    QDir(prepared.importFolder).filePath(QStringLiteral("colado-") + newUid());
                QFile out(candidate);
                // NewOnly fails if the name already exists. The explicit flush brings out a late
                // write error, which the destructor would hide. A failure here ends the whole
                // import instead of counting as a refusal.
                if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                    out.write(bytes) != bytes.size() || !out.flush())
                    throw PhotoStoreError("cannot write the pasted image");
            }
            if (const auto refusal = checkSource(candidate)) {
                ++prepared.refusals[*refusal];
                continue;
            }
            candidates.append(candidate);
        }

        // Conversions are handed over side by side, never more at once than the room
        // left, so the photos kept are the ones a one-by-one run would keep; how many
        // run at once is the conversion budget's to say.
        std::vector<std::pair<int, QString>> done; // candidate index, JPEG
        int next = 0;
        while (next < candidates.size() && int(done.size()) < room) {
            // With room 3 and five candidates the first wave is 3. If one of them fails, two are
            // done, so the next wave is min(1, 2) = 1. If that succeeds the loop ends with next at
            // 4, and leftOut becomes 1.
            const int wave = std::min(room - int(done.size()), int(candidates.size()) - next);
            std::vector<QCoro::Task<std::optional<QString>>> running;
            running.reserve(size_t(wave));
            for (int i = 0; i < wave; ++i) {
                const QString target =
                    QDir(prepared.importFolder).filePath(newUid() + QStringLiteral(".jpg"));
                // A QCoro task starts running when it is called, so this loop sets the whole wave
                // going before the first await below.
                running.push_back(convertOne(candidates[next + i], target, &prepared));
            }
            // Awaiting in starting order keeps done sorted by candidate index, whichever
            // conversion finishes first.
            for (int i = 0; i < wave; ++i) {
                const std::optional<QString> jpeg = co_await running[size_t(i)];
                if (jpeg)
                    done.emplace_back(next + i, *jpeg);
            }
            next += wave;
        }
        // Failed conversions are behind next and so are not counted here. With no room the loop
        // never runs and every candidate is left out.
        prepared.leftOut = int(candidates.size()) - next;
        for (const auto &[index, path] : done)
            prepared.preparedPaths.append(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (token && m_keepAwake)
        co_await m_keepAwake->endKeepAwake(*token);
    if (failure)
        std::rethrow_exception(failure);
    co_return prepared;
}

} // namespace qn
