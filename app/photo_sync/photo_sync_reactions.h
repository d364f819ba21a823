#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/sync/sync_status.h"
#include "core/broadcast.h"

namespace qn {

class AccountService;
class PhotoBlobSync;

// What sync does for photos as its status moves: a change of signed-in user forgets
// every shown photo state, and each finished cycle uploads the photos that have no
// blob yet and retries the downloads that did not come.
class PhotoSyncReactions {
public:
    struct Parts {
        Broadcast<SyncStatus> &statuses;
        AccountService &account;
        PhotoBlobSync &photos;
        // Runs first in each post-cycle pass (the old tombstones' purge); none: nothing.
        std::function<QCoro::Task<>()> beforeUploads;
    };
    explicit PhotoSyncReactions(Parts parts);
    ~PhotoSyncReactions();

    void onSyncStatusChanged(const SyncStatus &status);
    // The pass after a cycle; completes when its uploads are done.
    QCoro::Task<> runPostCyclePass();
    bool isPassRunning() const { return m_passes > 0; }

private:
    AccountService &m_account;
    PhotoBlobSync &m_photos;
    std::function<QCoro::Task<>()> m_beforeUploads;
    SyncState m_lastState = SyncState::off;
    std::optional<QString> m_lastUserId;
    int m_passes = 0;
    Subscription m_listening;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
