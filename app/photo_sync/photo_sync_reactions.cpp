/*
 * Turns sync status changes into photo work. The constructor's subscription feeds
 * onSyncStatusChanged, which resets the availabilities when the user differs from the last one
 * seen and starts a pass on a step from syncing to idle. Nobody awaits that pass, so it shares the
 * m_alive flag with the destructor.
 */
#include "app/photo_sync/photo_sync_reactions.h"

#include "app/account/account_service.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "core/log.h"

namespace qn {

PhotoSyncReactions::PhotoSyncReactions(Parts parts)
    : m_account(parts.account)
    , m_photos(parts.photos)
    , m_beforeUploads(std::move(parts.beforeUploads))
    , m_lastUserId(parts.account.userId()) {
    m_listening =
        parts.statuses.subscribe([this](const SyncStatus &status) { onSyncStatusChanged(status); });
}

PhotoSyncReactions::~PhotoSyncReactions() {
    *m_alive = false;
}

void PhotoSyncReactions::onSyncStatusChanged(const SyncStatus &status) {
    const SyncState previous = m_lastState;
    m_lastState = status.state;
    const std::optional<QString> userId = m_account.userId();
    if (userId != m_lastUserId) {
        m_lastUserId = userId;
        m_photos.resetAvailability();
    }
    if (previous == SyncState::syncing && status.state == SyncState::idle)
        runPostCyclePass(); // runs on by itself
}

QCoro::Task<> PhotoSyncReactions::runPostCyclePass() {
    // The coroutine frame keeps its own reference to the flag. Members may be touched after a
    // co_await only once the flag is read again, as the object may be gone by then.
    const auto alive = m_alive;
    ++m_passes;
    if (m_beforeUploads) {
        try {
            co_await m_beforeUploads();
        } catch (...) {
            logError("sync: ", std::current_exception());
        }
        if (!*alive)
            co_return;
    }
    const int uploaded = co_await m_photos.uploadPendingPhotos();
    if (!*alive)
        co_return;
    if (uploaded > 0)
        logText("sync: ", QString::number(uploaded) + QStringLiteral(" foto(s) subiram"));
    m_photos.retryMissingPhotos();
    --m_passes;
}

} // namespace qn
