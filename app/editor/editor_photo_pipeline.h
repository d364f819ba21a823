#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/photos/photo_use_cases.h"
#include "app/store/journal_records.h"
#include "core/error.h"

namespace qn {

QN_ERROR_TYPE(PhotoPipelineMissingError, Error);

// The photo work the editor hands off: preparing sources, storing and attaching them to
// the open entry (or to a new entry made from the draft), cleaning up, and removing one
// photo. The editor calls it only from its serial queue, except for preparing.
class EditorPhotoPipeline {
public:
    virtual ~EditorPhotoPipeline() = default;
    virtual QCoro::Task<PreparedPhotos> preparePhotos(std::vector<PhotoSource> sources,
                                                      int room) = 0;
    virtual QCoro::Task<AddPhotosOutcome>
    storePreparedPhotos(PreparedPhotos prepared, EntryDraft draft,
                        std::optional<std::int64_t> entryId) = 0;
    virtual void cleanUpImport(const PreparedPhotos &prepared) = 0;
    // The entry the photo was removed from, or none when it no longer existed.
    virtual QCoro::Task<std::optional<std::int64_t>> removePhoto(std::int64_t photoId) = 0;
};

// The photos room behind that interface: its importer, file store and use cases.
class PhotosRoomPipeline final : public EditorPhotoPipeline {
public:
    PhotosRoomPipeline(PhotoImporter &importer, PhotoFileStore &files,
                       std::unique_ptr<AttachPhotosToEntry> attach,
                       std::unique_ptr<RemovePhoto> remove);
    ~PhotosRoomPipeline() override;

    QCoro::Task<PreparedPhotos> preparePhotos(std::vector<PhotoSource> sources, int room) override;
    QCoro::Task<AddPhotosOutcome> storePreparedPhotos(PreparedPhotos prepared, EntryDraft draft,
                                                      std::optional<std::int64_t> entryId) override;
    void cleanUpImport(const PreparedPhotos &prepared) override;
    QCoro::Task<std::optional<std::int64_t>> removePhoto(std::int64_t photoId) override;

private:
    PhotoImporter &m_importer;
    PhotoFileStore &m_files;
    std::unique_ptr<AttachPhotosToEntry> m_attach;
    std::unique_ptr<RemovePhoto> m_remove;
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
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString>) override {
        co_return std::nullopt;
    }
};

// The test build's device names: a name given for a device id answers first, so a
// change simulated as another device's is named; any other stamp goes to the account.
class TestDeviceNames final : public DeviceNameLookup {
public:
    explicit TestDeviceNames(std::unique_ptr<DeviceNameLookup> account);
    void nameDevice(const QString &deviceId, const QString &name);
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp) override;

private:
    std::unique_ptr<DeviceNameLookup> m_account;
    std::map<QString, QString> m_names;
};

} // namespace qn
