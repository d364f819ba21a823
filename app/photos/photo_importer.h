#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/photos/photo_file_store.h"
#include "imaging/conversion_budget.h"
#include "imaging/photo_kind.h"

namespace qn {

class BinaryMessenger;
class KeepAwakeService;

struct PhotoFileSource {
    QString path;
    bool isFolder = false;
    friend bool operator==(const PhotoFileSource &, const PhotoFileSource &) = default;
};
struct PastedImageSource {
    QByteArray bytes;
    friend bool operator==(const PastedImageSource &, const PastedImageSource &) = default;
};
using PhotoSource = std::variant<PhotoFileSource, PastedImageSource>;

// Why a source was not taken. notSaved: it converted, but the disk would not keep
// the photo (full, or the folder cannot be written); the file itself is fine.
enum class PhotoRefusal { folder, format, notImage, tooLarge, notSaved };

inline constexpr qint64 kMaxPhotoSourceBytes = 104'857'600; // 100 MiB
inline constexpr int kMaxPhotosPerEntry = 10;

struct PreparedPhotos {
    QString importFolder;
    QStringList preparedPaths; // converted JPEGs, in source order
    std::map<PhotoRefusal, int> refusals;
    int leftOut = 0;           // acceptable sources beyond the room
    QSet<QString> dropFolders; // sub-folders of the drops folder to remove afterwards
    int refused(PhotoRefusal reason) const;
};

struct TranscodeOutcome {
    int width = 0;
    int height = 0;
    std::optional<PhotoRefusal> failure; // none: success
    friend bool operator==(const TranscodeOutcome &, const TranscodeOutcome &) = default;
};

class PhotoTranscoder {
public:
    virtual ~PhotoTranscoder() = default;
    virtual bool accepts(PhotoKind kind) const = 0;
    virtual QCoro::Task<TranscodeOutcome> transcode(QString source, QString target) = 0;
};

// Converts in this process on a worker thread (Qt's image readers), within the budget.
class InProcessPhotoTranscoder final : public PhotoTranscoder {
public:
    explicit InProcessPhotoTranscoder(ConversionBudget &budget = ConversionBudget::shared())
        : m_budget(&budget) {}
    bool accepts(PhotoKind kind) const override;
    QCoro::Task<TranscodeOutcome> transcode(QString source, QString target) override;

private:
    ConversionBudget *m_budget;
};

// Asks the host to convert over quillnest/photos.
class HostPhotoTranscoder final : public PhotoTranscoder {
public:
    explicit HostPhotoTranscoder(BinaryMessenger &messenger)
        : m_messenger(&messenger) {}
    bool accepts(PhotoKind kind) const override;
    QCoro::Task<TranscodeOutcome> transcode(QString source, QString target) override;

private:
    BinaryMessenger *m_messenger;
};

// Checks and converts what the user hands in, into a private temporary folder.
class PhotoImporter {
public:
    PhotoImporter(PhotoTranscoder &transcoder, TemporaryFolders folders,
                  KeepAwakeService *keepAwake);

    // room: how many photos the entry can still take.
    QCoro::Task<PreparedPhotos> preparePhotos(std::vector<PhotoSource> sources, int room);
    std::optional<PhotoRefusal> checkSource(const QString &path) const;
    void cleanUpImport(const PreparedPhotos &prepared) const;
    void rememberDropFolder(const QString &path, PreparedPhotos &prepared) const;

    const TemporaryFolders &folders() const { return m_folders; }

private:
    QCoro::Task<std::optional<QString>> convertOne(QString candidate, QString target,
                                                   PreparedPhotos *prepared);

    PhotoTranscoder &m_transcoder;
    TemporaryFolders m_folders;
    KeepAwakeService *m_keepAwake;
};

} // namespace qn
