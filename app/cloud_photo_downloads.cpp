#include "app/cloud_photo_downloads.h"

#include "app/photo_sync/photo_blob_sync.h"
#include "core/broadcast.h"

namespace qn {
namespace {

// Follows the photo sync's value for as long as somebody shows the photo.
class FollowingNotifier final : public BlobAvailabilityNotifier {
public:
    FollowingNotifier(BlobAvailabilityValue &value)
        : BlobAvailabilityNotifier(value.state().value_or(BlobAvailability::downloading)) {
        m_subscription = value.listen([this](const std::optional<BlobAvailability> &v) {
            if (v)
                setValue(*v);
        });
    }

private:
    Subscription m_subscription;
};

} // namespace

std::shared_ptr<BlobAvailabilityNotifier> CloudPhotoDownloads::availabilityOf(const QString &uid) {
    if (auto existing = m_notifiers.value(uid).lock())
        return existing;
    auto notifier = std::make_shared<FollowingNotifier>(m_sync.availabilityOf(uid));
    m_notifiers.insert(uid, notifier);
    return notifier;
}

void CloudPhotoDownloads::ensureDownload(const QString &uid) {
    // The outcome arrives through the notifier; nobody waits here.
    m_sync.ensureDownload(uid);
}

} // namespace qn
