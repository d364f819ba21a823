#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "app/sync/sync_status.h"
#include "core/broadcast.h"

namespace qn {

class HarbolinSyncLocalizations;

// What the screens show of sync: a calmer value than the engine's stream.
struct HomeSyncStatusValue {
    std::optional<SyncStatus> shown; // none while nothing is worth showing
    bool canRefresh = false;         // false while sync is off or signed out
    bool pulled = false;
    friend bool operator==(const HomeSyncStatusValue &, const HomeSyncStatusValue &) = default;
};

// The one-line text of a status.
QString syncStatusText(const HarbolinSyncLocalizations &texts, const SyncStatus &status,
                       const QDateTime &now = QDateTime::currentDateTimeUtc());

// Turns the engine's many statuses into a value worth reading: a short cycle never
// shows, and "syncing" once shown stays at least a second. Offline, errors, an update
// or a waiting account switch show at once.
class SyncStatusIndicator : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 500;
    static constexpr int kHoldMs = 1000;

    SyncStatusIndicator(SyncStatus current, Broadcast<SyncStatus> &stream,
                        QObject *parent = nullptr);
    ~SyncStatusIndicator() override;

    const HomeSyncStatusValue &value() const { return m_value; }
    void dispose();

    // The timers' ends, run by the timers (tests run them directly).
    void showDelayElapsed();
    void holdElapsed();
    bool isShowDelayRunning() const { return m_showDelay.isActive(); }
    bool isHoldRunning() const { return m_hold.isActive(); }

signals:
    void valueChanged();

private:
    void receive(const SyncStatus &status);
    void update();
    void startShowingSyncing();
    void publish(std::optional<SyncStatus> shown);

    SyncStatus m_latest;
    HomeSyncStatusValue m_value;
    QTimer m_showDelay;
    QTimer m_hold;
    bool m_delayElapsed = false;
    bool m_disposed = false;
    Subscription m_subscription;
};

} // namespace qn
