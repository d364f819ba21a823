/*
 * Filters the stream of sync statuses into the value the screens show, and words a status as one
 * line of text. A received status is stored as the latest, and update then decides whether to show
 * it, keep what is shown or show nothing. The show delay and the hold both end in another update,
 * and publish signals only a value that differs from the last one.
 */
#include "app/features/account/sync_status_indicator.h"

#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"

namespace qn {

namespace {
// update asks this only about states other than syncing, which it times separately.
bool isNotable(SyncState state) {
    switch (state) {
    case SyncState::syncing:
    case SyncState::offline:
    case SyncState::error:
    case SyncState::needsUpdate:
    case SyncState::accountSwitchPending:
        return true;
    case SyncState::idle:
    case SyncState::off:
    case SyncState::signedOut:
        return false;
    }
    return false;
}
} // namespace

QString syncStatusText(const HarbolinSyncLocalizations &texts, const SyncStatus &status,
                       const QDateTime &now) {
    switch (status.state) {
    case SyncState::off:
    case SyncState::signedOut:
        return texts.offLabel();
    case SyncState::idle: {
        if (!status.lastSyncAt)
            return texts.notSyncedYet();
        // Units are rounded down: 3599 seconds reads as 59 minutes, 86400 as 1 day. A last sync
        // later than now gives a negative number and reads as just now.
        const qint64 seconds = status.lastSyncAt->secsTo(now);
        if (seconds < 60)
            return texts.syncedJustNow();
        if (seconds < 3600)
            return texts.syncedMinAgo(seconds / 60);
        if (seconds < 86400)
            return texts.syncedHAgo(seconds / 3600);
        return texts.syncedDaysAgo(seconds / 86400);
    }
    case SyncState::syncing:
        return texts.syncingLabel();
    case SyncState::offline:
        return texts.noConnectionWe();
    case SyncState::needsUpdate:
        return texts.updateQuillnestToKeep(QStringLiteral("Quillnest"));
    case SyncState::error:
        return texts.syncFailed();
    case SyncState::accountSwitchPending:
        return texts.waitingForConfirmationChanges();
    }
    return {};
}

SyncStatusIndicator::SyncStatusIndicator(SyncStatus current, Broadcast<SyncStatus> &stream,
                                         QObject *parent)
    : QObject(parent)
    , m_latest(std::move(current)) {
    m_showDelay.setSingleShot(true);
    m_showDelay.setInterval(kShowDelayMs);
    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    connect(&m_showDelay, &QTimer::timeout, this, &SyncStatusIndicator::showDelayElapsed);
    connect(&m_hold, &QTimer::timeout, this, &SyncStatusIndicator::holdElapsed);
    m_subscription = stream.subscribe([this](const SyncStatus &status) { receive(status); });
    update();
}

SyncStatusIndicator::~SyncStatusIndicator() {
    dispose();
}

void SyncStatusIndicator::dispose() {
    // From here on a status or timer end that still arrives does nothing.
    m_disposed = true;
    m_showDelay.stop();
    m_hold.stop();
    m_subscription.cancel();
}

void SyncStatusIndicator::receive(const SyncStatus &status) {
    if (m_disposed)
        return;
    m_latest = status;
    update();
}

void SyncStatusIndicator::showDelayElapsed() {
    m_showDelay.stop();
    if (m_disposed)
        return;
    m_delayElapsed = true;
    update();
}

void SyncStatusIndicator::holdElapsed() {
    m_hold.stop();
    update();
}

// A cycle that ends after 300 ms never shows. One that starts at 0 shows at 500, and if it turns
// idle at 700 it stays until the hold ends at 1500.
void SyncStatusIndicator::update() {
    if (m_disposed)
        return;
    const bool shownSyncing = m_value.shown && m_value.shown->state == SyncState::syncing;
    std::optional<SyncStatus> shown = m_value.shown;
    if (m_latest.state != SyncState::syncing) {
        m_showDelay.stop();
        m_delayElapsed = false;
        if (isNotable(m_latest.state)) {
            // A notable state does not wait for the hold: it replaces a shown syncing at once.
            m_hold.stop();
            shown = m_latest;
        } else if (!shownSyncing || !m_hold.isActive()) {
            m_hold.stop();
            shown.reset();
        }
    } else if (shownSyncing) {
        // A cycle that starts during the hold goes on showing, with no new delay and no new hold.
        shown = m_latest;
    } else if (m_delayElapsed) {
        startShowingSyncing();
        return;
    } else if (!m_showDelay.isActive()) {
        // Repeated syncing statuses must not restart the delay, or it might never end. What was
        // shown before, such as an error, stays meanwhile.
        m_showDelay.start();
    }
    publish(shown);
}

void SyncStatusIndicator::startShowingSyncing() {
    m_showDelay.stop();
    m_hold.stop();
    m_hold.start();
    publish(m_latest);
}

void SyncStatusIndicator::publish(std::optional<SyncStatus> shown) {
    // Taken from the latest status, not the shown one: signing out during the hold turns it off
    // while syncing still shows.
    const bool canRefresh =
        m_latest.state != SyncState::off && m_latest.state != SyncState::signedOut;
    HomeSyncStatusValue next{std::move(shown), canRefresh, false};
    if (next == m_value)
        return;
    // Stored before the signal, because the slots read value().
    m_value = std::move(next);
    emit valueChanged();
}

} // namespace qn
