#include "app/photo_sync/sync_sign_out.h"

#include "app/account/account_service.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_store.h"

namespace qn {

SyncSignOut::SyncSignOut(Parts parts)
    : m_parts(parts) {}

bool SyncSignOut::isSigningOut() const {
    return m_parts.engine.isSigningOut();
}

QCoro::Task<std::int64_t> SyncSignOut::countUnsent() {
    const std::int64_t rows = co_await m_parts.store.countOutbox();
    // A record this computer could not send is still only here.
    const auto refused = co_await m_parts.store.listRefused();
    const int photos = co_await m_parts.photos.countUnsentPhotos();
    co_return rows + std::int64_t(refused.size()) + photos;
}

QCoro::Task<SignOutResult> SyncSignOut::signOutSync(bool discardUnsent) {
    if (!m_parts.account.currentSession())
        co_return SignOutResult{};
    SyncEngine &engine = m_parts.engine;
    if (engine.status().state == SyncState::accountSwitchPending) {
        // The new account goes; the previous owner's journal and outbox stay.
        co_await m_parts.account.logout();
        co_await engine.startSync(std::nullopt);
        co_return SignOutResult{SignOutStatus::signedOut, 0, false, false};
    }
    std::int64_t pending = co_await countUnsent();
    bool offline = false;
    if (pending > 0) {
        // The last send: the photos first, so their records go out in the same push.
        co_await m_parts.photos.uploadPendingPhotos();
        co_await engine.requestSync();
        pending = co_await countUnsent();
        offline = engine.status().state == SyncState::offline;
    }
    if (pending > 0 && !discardUnsent)
        co_return SignOutResult{SignOutStatus::unsentChanges, pending, offline, false};

    // From here no cycle starts: not from a live notice or a local change while the
    // logout call is out, nor a retry, so nothing is pushed for an account going away.
    engine.setSigningOut(true);
    try {
        co_await engine.quiesce();
        co_await m_parts.store.setMeta(QStringLiteral("clear_pending"), QStringLiteral("1"));
        std::exception_ptr logoutFailure;
        try {
            co_await m_parts.account.logout();
        } catch (...) {
            logoutFailure = std::current_exception();
        }
        if (logoutFailure) {
            // Still signed in: the journal stays as it was.
            co_await m_parts.store.setMeta(QStringLiteral("clear_pending"), std::nullopt);
            std::rethrow_exception(logoutFailure);
        }
        co_await engine.startSync(std::nullopt);
        // Nothing can start a cycle now, but the wipe must never run beside one.
        co_await engine.quiesce();
        const bool cleared = co_await m_parts.wipe.clearLocalJournal();
        if (cleared)
            engine.journalWiped();
        engine.setSigningOut(false);
        co_return SignOutResult{SignOutStatus::signedOut, pending, offline, cleared};
    } catch (...) {
        engine.setSigningOut(false);
        throw;
    }
}

} // namespace qn
