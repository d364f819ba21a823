#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/settings/preferences_access.h"
#include "app/settings/settings_sync_mark.h"
#include "app/sync/sync_entity_source.h"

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

    // Keeps the context and stamps the keys written before it.
    QCoro::Task<> attachSyncContext(SyncStore &store, HlcClock &clock, OutboxNotifier &outbox);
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

    // The synced key of a record uid: the short form this computer sends, or the full
    // hash some peers send.
    static std::optional<QString> syncedKeyForUid(const QString &uid);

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

    PreferencesAccess m_preferences;
    std::vector<SyncParent> m_parents;
    QStringList m_pending;
    SyncStore *m_store = nullptr;
    HlcClock *m_clock = nullptr;
    OutboxNotifier *m_outbox = nullptr;
};

} // namespace qn
