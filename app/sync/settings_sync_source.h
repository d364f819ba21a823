#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/settings/preferences_access.h"
#include "app/settings/settings_sync_mark.h"
#include "app/sync/sync_entity_source.h"
#include "core/broadcast.h"

namespace qn {

class HlcClock;
class OutboxNotifier;
class SyncStore;

// The smallest stamp: a value adopted as a baseline that any received version replaces.
inline const QString kZeroSettingStamp =
    QStringLiteral("0000000000000-0000-00000000000000000000000000000000");

// One key to send on the settings family stream: its stamp and value (none: removed).
struct FamilySettingChange {
    QString key;
    QString hlc;
    std::optional<QString> value;
    friend bool operator==(const FamilySettingChange &, const FamilySettingChange &) = default;
};

// The synced settings as the fifth sync source: one record per synced key, stamped in
// the sync tables when written here. Writes before sync starts are kept and stamped
// when the context arrives, so none is lost or stamped twice.
class SettingsSyncSource final : public SyncEntitySource, public SettingsSyncMark {
public:
    explicit SettingsSyncSource(PreferencesAccess preferences);
    ~SettingsSyncSource() override;

    // The keys whose received value sync has just written into the settings store (and
    // those a wipe put back to their defaults), delivered on the thread that made the
    // source. Local writes give no event.
    Broadcast<QString> &changes() { return m_changes; }
    // Safe from the database worker: the key reaches the listeners on the owner's thread.
    // Nothing once the stream is closed.
    void notifySettingChanged(const QString &key);
    void closeChanges();

    // Keeps the context and stamps the keys written before it.
    QCoro::Task<> attachSyncContext(SyncStore *store, HlcClock *clock, OutboxNotifier *outbox);
    bool isAttached() const { return m_store != nullptr; }
    const QStringList &pendingKeys() const { return m_pending; }

    // The settings store's hook after a synced key was written.
    QCoro::Task<> mark(QString key) override;
    // Stamps and enqueues one setting; false when skipIfUnchanged found nothing changed.
    QCoro::Task<bool> markLocalSettingChange(QString key, bool family = false,
                                             bool skipIfUnchanged = false);

    // A new owner's stored settings: as baselines any received version replaces
    // (asBaseline), or stamped and sent as the account's values. Keys that already
    // have a stamp are left alone.
    QCoro::Task<> adoptLocalSettings(bool asBaseline);

    // A new owner's wipe: every synced setting but the reminder's goes back to its
    // default (the stored value removed) and loses its baseline; the reminder keeps both.
    QCoro::Task<> resetSyncedSettings();
    static QStringList resetKeys();

    // The synced key of a record uid: the short form this computer sends, or the full
    // hash some peers send.
    static std::optional<QString> syncedKeyForUid(const QString &uid);
    // Either form stands for the short one, so one key never has two records here.
    QString canonicalUid(const QString &uid) const override;

    QString entity() const override { return QStringLiteral("settings"); }
    const std::vector<SyncParent> &parents() const override { return m_parents; }
    bool acceptsUid(const QString &uid) const override;
    std::optional<LocalRecord> readLocalRecord(SyncWriteScope &scope, const QString &uid) override;
    bool writeLocal(SyncWriteScope &scope, const QString &uid, bool deleted, const QString &hlc,
                    const std::optional<SyncPayload> &payload) override;
    QStringList listLocalUids(SyncWriteScope &scope) override;
    QStringList childrenOf(SyncWriteScope &, const SyncParent &, const QSet<QString> &) override {
        return {};
    }

    // The family stream's side, on the worker inside one page's transaction.
    // A received family record: true when it changed the local value.
    bool applyFamilyChange(SyncWriteScope &scope, const SyncChange &change);
    // The keys whose local value the family has not seen yet, marking them dirty.
    std::vector<FamilySettingChange> collectFamilyChanges(SyncWriteScope &scope);
    // Clears the dirty mark unless the key was stamped again since.
    void clearFamilyDirty(SyncWriteScope &scope, const FamilySettingChange &change);

private:
    void storeReceived(SyncWriteScope &scope, const QString &key, const QString &hlc,
                       const std::optional<SyncPayload> &value);

    void publishAnnounced();

    PreferencesAccess m_preferences;
    std::vector<SyncParent> m_parents;
    Broadcast<QString> m_changes;
    // Lives on the owner's thread: the announcements of the worker are queued to it.
    std::unique_ptr<QObject> m_announceContext = std::make_unique<QObject>();
    std::mutex m_announceLock;
    QStringList m_announced;
    bool m_announceQueued = false;
    bool m_changesClosed = false;
    QStringList m_pending;
    SyncStore *m_store = nullptr;
    HlcClock *m_clock = nullptr;
    OutboxNotifier *m_outbox = nullptr;
};

} // namespace qn
