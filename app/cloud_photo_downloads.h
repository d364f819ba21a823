#pragma once

#include <QHash>
#include <memory>

#include "app/editor/photo_availability.h"

namespace qn {

class PhotoBlobSync;

// The photo tiles' and the viewer's source of photos that are not on this computer:
// the cloud's photo sync, one notifier per photo shared by everyone who shows it.
class CloudPhotoDownloads final : public PhotoDownloads {
public:
    explicit CloudPhotoDownloads(PhotoBlobSync &sync)
        : m_sync(sync) {}
    std::shared_ptr<BlobAvailabilityNotifier> availabilityOf(const QString &uid) override;
    void ensureDownload(const QString &uid) override;

private:
    PhotoBlobSync &m_sync;
    QHash<QString, std::weak_ptr<BlobAvailabilityNotifier>> m_notifiers;
};

} // namespace qn
