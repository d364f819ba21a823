/*
 * Connects the editor's photo interface to the importer, the file store and the attach and remove
 * use cases, adding no rules of its own. It also answers device names for tests, looking first at
 * names registered by hand and then at the wrapped account lookup.
 */
#include "app/editor/editor_photo_pipeline.h"

namespace qn {

// The importer and the file store are held by reference and must outlive this object; the two use
// cases are owned.
PhotosRoomPipeline::PhotosRoomPipeline(PhotoImporter &importer, PhotoFileStore &files,
                                       std::unique_ptr<AttachPhotosToEntry> attach,
                                       std::unique_ptr<RemovePhoto> remove)
    : m_importer(importer)
    , m_files(files)
    , m_attach(std::move(attach))
    , m_remove(std::move(remove)) {}

PhotosRoomPipeline::~PhotosRoomPipeline() = default;

QCoro::Task<PreparedPhotos> PhotosRoomPipeline::preparePhotos(std::vector<PhotoSource> sources,
                                                              int room) {
    return m_importer.preparePhotos(std::move(sources), room);
}

QCoro::Task<AddPhotosOutcome>
PhotosRoomPipeline::storePreparedPhotos(PreparedPhotos prepared, EntryDraft draft,
                                        std::optional<std::int64_t> entryId) {
    // The qualifier picks the free function; the bare name would find this member instead.
    return qn::storePreparedPhotos(&m_importer, &m_files, m_attach.get(), std::move(prepared),
                                   std::move(draft), entryId);
}

void PhotosRoomPipeline::cleanUpImport(const PreparedPhotos &prepared) {
    m_importer.cleanUpImport(prepared);
}

QCoro::Task<std::optional<std::int64_t>> PhotosRoomPipeline::removePhoto(std::int64_t photoId) {
    return m_remove->call(photoId);
}

TestDeviceNames::TestDeviceNames(std::unique_ptr<DeviceNameLookup> account)
    : m_account(std::move(account)) {}

// The id must equal the last 32 characters of the stamps it should match. Naming an id again
// replaces its earlier name.
void TestDeviceNames::nameDevice(const QString &deviceId, const QString &name) {
    m_names[deviceId] = name;
}

QCoro::Task<std::optional<QString>> TestDeviceNames::deviceNameOf(std::optional<QString> stamp) {
    // A stamp ends with the 32 characters of the device that wrote it.
    if (stamp && stamp->size() > 32) {
        const auto named = m_names.find(stamp->right(32));
        if (named != m_names.end())
            co_return QString(named->second);
    }
    if (!m_account)
        co_return std::nullopt;
    co_return co_await m_account->deviceNameOf(std::move(stamp));
}

} // namespace qn
