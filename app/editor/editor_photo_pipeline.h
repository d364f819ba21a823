#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/store/journal_records.h"
#include "core/error.h"

namespace qn {

// What the user hands to adding photos: a file or folder on disk, or image bytes from
// the clipboard.
struct PhotoFileSource {
    QString path;
    bool isFolder = false;
};
struct PastedImageSource {
    QByteArray bytes;
};
using PhotoSource = std::variant<PhotoFileSource, PastedImageSource>;

// Why a source was not taken.
enum class PhotoRefusal { folder, format, notImage, tooLarge };

// Converted JPEGs waiting in a private import folder until they are stored or cleaned up.
struct PreparedPhotos {
    QString importFolder;
    QStringList preparedPaths;
    std::map<PhotoRefusal, int> refusals;
    int leftOut = 0;
    QSet<QString> dropFolders;
};

enum class PutPhotosStatus { created, added, full, nothing, notOpen, entryGone, failed };

struct AddPhotosOutcome {
    PutPhotosStatus status = PutPhotosStatus::failed;
    std::optional<std::int64_t> entryId;
    int added = 0;
    std::map<PhotoRefusal, int> refusals;
    int leftOut = 0;
};

QN_ERROR_TYPE(PhotoPipelineMissingError, Error);

// The photo work the editor hands off: preparing sources, storing and attaching them to
// the open entry (or to a new entry made from the draft), cleaning up, and removing one
// photo. The editor calls it only from its serial queue, except for preparing.
class EditorPhotoPipeline {
public:
    virtual ~EditorPhotoPipeline() = default;
    virtual QCoro::Task<PreparedPhotos> preparePhotos(std::vector<PhotoSource> sources, int room) = 0;
    virtual QCoro::Task<AddPhotosOutcome> storePreparedPhotos(PreparedPhotos prepared, EntryDraft draft,
                                                              std::optional<std::int64_t> entryId) = 0;
    virtual void cleanUpImport(const PreparedPhotos &prepared) = 0;
    // The entry the photo was removed from, or none when it no longer existed.
    virtual QCoro::Task<std::optional<std::int64_t>> removePhoto(std::int64_t photoId) = 0;
};

// Names the device that wrote a clock stamp, when someone is signed in and the device
// is known; none otherwise. It may go to the network, so callers bound their wait.
class DeviceNameLookup {
public:
    virtual ~DeviceNameLookup() = default;
    virtual QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp) = 0;
};

// With no account on this computer nobody is signed in, and no stamp has a known device.
class SignedOutDeviceNames final : public DeviceNameLookup {
public:
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString>) override { co_return std::nullopt; }
};

} // namespace qn
