/*
 * Turns the synced settings into sync records: values live in the preferences, while stamps and
 * other bookkeeping live as meta entries in the sync store, under a prefix plus the setting's key.
 * A local write is stamped, noted as seen and enqueued by markLocalSettingChange; a received one
 * goes through storeReceived, which keeps the sender's stamp and queues an announcement for the
 * owner's thread. Writes made before attachSyncContext wait in m_pending and are stamped there. A
 * separate family stamp and dirty mark follow what the family stream still has to be sent, apart
 * from the outbox.
 */
#include "app/sync/settings_sync_source.h"

#include <cmath>

#include "app/settings/settings_keys.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_store.h"
#include "core/utf8_text.h"

namespace qn {
namespace {

const QString kEntity = QStringLiteral("settings");
const QString kAdopt = QStringLiteral("settings_adopt");
const QString kAdoptReceived = QStringLiteral("settings_adopt_received");

// The stamp of the setting's current version. Without this entry a stored value counts as older
// than sync.
QString hlcKey(const QString &key) {
    return QStringLiteral("settings_hlc:") + key;
}
// The canonical text of the value at its last stamp, by which a repeated write of the same value
// is told from a change.
QString seenKey(const QString &key) {
    return QStringLiteral("settings_seen:") + key;
}
// The newest version taken up for the family stream, received from it or picked for sending. It
// moves apart from the setting's own stamp.
QString familyHlcKey(const QString &key) {
    return QStringLiteral("family_hlc:") + key;
}
// Holds "1" while the version under the family stamp still has to be sent.
QString familyDirtyKey(const QString &key) {
    return QStringLiteral("family_dirty:") + key;
}

QStringList syncedKeys() {
    QStringList keys;
    for (const auto &k : settings_keys::settingsSyncKeys)
        keys.append(QString(k));
    return keys;
}

// A missing value becomes JSON null and a text becomes a JSON string, so a removed setting and an
// empty one stay different.
QString seenText(const std::optional<QString> &value) {
    return canonicalJson(value ? SyncPayload(value->toStdString()) : SyncPayload(nullptr));
}

// The key travels in the payload because the uid is a hash and cannot be turned back into it.
SyncPayload recordPayload(const QString &key, const QString &value) {
    return SyncPayload{{"key", key.toStdString()}, {"value", value.toStdString()}};
}

// A received value as the store keeps it: texts as they are, integral numbers without a
// fraction ("3", not "3.0"), anything else in its JSON form.
QString storedText(const SyncPayload &value) {
    if (value.is_string())
        return textFromUtf8(value.get_ref<const std::string &>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    if (value.is_number_float()) {
        // The bound is 2^53: from there on a double can no longer tell neighbouring integers
        // apart, and below it the cast fits qint64. -4.0 becomes "-4"; 2.5 fails the floor test
        // and falls through to its JSON form.
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return canonicalJson(value);
}

// No stamp is older than any stamp, and an equal one is not older, so the same version arriving
// twice is not applied again.
bool isOlder(const std::optional<QString> &stamp, const QString &than) {
    return !stamp || compareStamps(*stamp, than) < 0;
}

} // namespace

SettingsSyncSource::SettingsSyncSource(PreferencesAccess preferences)
    : m_preferences(std::move(preferences)) {}

SettingsSyncSource::~SettingsSyncSource() = default;

void SettingsSyncSource::notifySettingChanged(const QString &key) {
    std::lock_guard lock(m_announceLock);
    if (m_changesClosed)
        return;
    // A key changed twice before delivery is announced once.
    if (!m_announced.contains(key))
        m_announced.append(key);
    if (std::exchange(m_announceQueued, true))
        return;
    // One queued call per burst: a page's keys reach the listeners together, after the
    // worker's transaction has moved on.
    QMetaObject::invokeMethod(
        m_announceContext.get(), [this] { publishAnnounced(); }, Qt::QueuedConnection);
}

void SettingsSyncSource::publishAnnounced() {
    QStringList keys;
    {
        std::lock_guard lock(m_announceLock);
        // The flag falls under the same lock that empties the list. A key added just afterwards
        // then queues a new call instead of waiting in a list that no call will read.
        m_announceQueued = false;
        if (m_changesClosed)
            return;
        keys = std::exchange(m_announced, {});
    }
    // Published after the lock is released: a listener that leads back into notifySettingChanged
    // would otherwise block on the same mutex.
    for (const QString &key : keys)
        m_changes.publish(key);
}

// A call already queued still runs, but finds the flag set and delivers nothing.
void SettingsSyncSource::closeChanges() {
    std::lock_guard lock(m_announceLock);
    m_changesClosed = true;
    m_announced.clear();
}

QCoro::Task<> SettingsSyncSource::attachSyncContext(SyncStore *store, HlcClock *clock,
                                                    OutboxNotifier *outbox) {
    m_store = store;
    m_clock = clock;
    m_outbox = outbox;
    // The list is moved out because the loop suspends; mark, with m_store set by now, stamps
    // directly and adds nothing more to it.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString &key : pending) {
        // With skipIfUnchanged, a setting changed and put back before the context came gets no new
        // stamp.
        const bool marked = co_await markLocalSettingChange(key, true, true);
        Q_UNUSED(marked);
    }
}

QCoro::Task<> SettingsSyncSource::mark(QString key) {
    if (!settings_keys::isSyncedKey(key))
        co_return;
    // Just the key is kept, not its value. The value is read when the key is stamped, so several
    // early writes end as one record with the latest value.
    if (!m_store) {
        if (!m_pending.contains(key))
            m_pending.append(key);
        co_return;
    }
    const bool marked = co_await markLocalSettingChange(key, true, true);
    Q_UNUSED(marked);
}

QCoro::Task<bool> SettingsSyncSource::markLocalSettingChange(QString key, bool family,
                                                             bool skipIfUnchanged) {
    // Read before the first suspension: a write made during the awaits is not noted as seen here,
    // so its own mark still finds a difference.
    const QString seen = seenText(m_preferences.readPreference(key));
    if (skipIfUnchanged) {
        const std::optional<QString> before = co_await m_store->getMeta(seenKey(key));
        if (before == seen)
            co_return false;
    }
    const QString stamp = m_clock->nowText();
    co_await m_store->setMeta(hlcKey(key), stamp);
    co_await m_store->setMeta(seenKey(key), seen);
    if (family && settings_keys::isSyncedKey(key)) {
        // Both stamps become equal, so collectFamilyChanges finds this key by its dirty mark and
        // not by comparing stamps.
        co_await m_store->setMeta(familyHlcKey(key), stamp);
        co_await m_store->setMeta(familyDirtyKey(key), QStringLiteral("1"));
    }
    // Enqueued last, so a push that follows already finds the new stamp.
    co_await m_outbox->enqueue(kEntity, settingUid(key));
    co_return true;
}

QCoro::Task<> SettingsSyncSource::adoptLocalSettings(bool asBaseline) {
    for (const QString &key : syncedKeys()) {
        if (co_await m_store->getMeta(hlcKey(key)))
            continue;
        const std::optional<QString> value = m_preferences.readPreference(key);
        if (!value)
            continue;
        // A baseline gets the smallest stamp and no outbox row, and collectFamilyChanges passes
        // over that stamp. The other branch leaves the family entries alone, yet the key still
        // reaches the family, because its own stamp is then the newer one.
        if (asBaseline) {
            co_await m_store->setMeta(hlcKey(key), kZeroSettingStamp);
            co_await m_store->setMeta(seenKey(key), seenText(value));
        } else {
            const bool marked = co_await markLocalSettingChange(key);
            Q_UNUSED(marked);
        }
    }
}

QStringList SettingsSyncSource::resetKeys() {
    QStringList keys = syncedKeys();
    for (const auto &kept : {settings_keys::reminderMinutes, settings_keys::reminderWeekdays,
                             settings_keys::reminderSkipIfWritten})
        keys.removeAll(QString(kept));
    return keys;
}

QCoro::Task<> SettingsSyncSource::resetSyncedSettings() {
    for (const QString &key : resetKeys()) {
        // Keys already at their default are passed over, so listeners hear of real changes.
        if (!m_preferences.readPreference(key))
            continue;
        m_preferences.removePreference(key);
        if (m_store)
            co_await m_store->setMeta(seenKey(key), std::nullopt);
        notifySettingChanged(key);
    }
}

std::optional<QString> SettingsSyncSource::syncedKeyForUid(const QString &uid) {
    // The length tells the two forms apart. Neither hash can be reversed, so the synced keys are
    // hashed one by one until one matches; a uid of no synced key gives none.
    if (uid.size() != 32 && uid.size() != 64)
        return std::nullopt;
    for (const auto &k : settings_keys::settingsSyncKeys) {
        const QString key(k);
        if (uid.size() == 32 ? settingUid(key) == uid : sha256Hex(key) == uid)
            return key;
    }
    return std::nullopt;
}

bool SettingsSyncSource::acceptsUid(const QString &uid) const {
    return syncedKeyForUid(uid).has_value();
}

// An unknown uid comes back unchanged.
QString SettingsSyncSource::canonicalUid(const QString &uid) const {
    const std::optional<QString> key = syncedKeyForUid(uid);
    return key ? settingUid(*key) : uid;
}

std::optional<LocalRecord> SettingsSyncSource::readLocalRecord(SyncWriteScope &scope,
                                                               const QString &uid) {
    const std::optional<QString> key = syncedKeyForUid(uid);
    if (!key)
        return std::nullopt;
    db::Connection &c = scope.connection;
    const std::optional<QString> value = m_preferences.readPreference(*key);
    std::optional<QString> stamp = m_store ? m_store->getMeta(c, hlcKey(*key)) : std::nullopt;
    if (!stamp) {
        if (!value)
            return std::nullopt;
        // A value that predates sync: while a new owner's settings are adopted it does
        // not exist for the stream yet; otherwise it gets its stamp now.
        if (m_store && m_store->getMeta(c, kAdopt) == QStringLiteral("1"))
            return std::nullopt;
        stamp = m_clock ? m_clock->nowText() : kZeroSettingStamp;
        // Kept at once with its seen text, so the next read returns this stamp instead of making
        // the record look newer each time.
        if (m_store) {
            m_store->setMeta(c, hlcKey(*key), *stamp);
            m_store->setMeta(c, seenKey(*key), seenText(value));
        }
    }
    // A stamp without a value is a removal. It is returned as a deleted record, so the deletion
    // has a stamp to be compared by.
    if (!value)
        return LocalRecord{*stamp, true, std::nullopt};
    return LocalRecord{*stamp, false, recordPayload(*key, *value)};
}

void SettingsSyncSource::storeReceived(SyncWriteScope &scope, const QString &key,
                                       const QString &hlc,
                                       const std::optional<SyncPayload> &value) {
    // JSON null counts as a removal, just like no value.
    if (!value || value->is_null())
        m_preferences.removePreference(key);
    else
        m_preferences.writePreference(key, storedText(*value));
    if (m_store) {
        // The given stamp is kept as it is and nothing is enqueued, so a received version does not
        // go back out as a local change.
        m_store->setMeta(scope.connection, hlcKey(key), hlc);
        m_store->setMeta(scope.connection, seenKey(key),
                         canonicalJson(value ? *value : SyncPayload(nullptr)));
    }
    // A local version stamped again is no received value.
    if (!scope.restamping)
        notifySettingChanged(key);
}

bool SettingsSyncSource::writeLocal(SyncWriteScope &scope, const QString &uid, bool deleted,
                                    const QString &hlc, const std::optional<SyncPayload> &payload) {
    const std::optional<QString> key = syncedKeyForUid(uid);
    if (!key)
        return false;
    std::optional<SyncPayload> value;
    if (!deleted) {
        // A payload without "value" is refused and changes nothing, while one whose "value" is
        // null goes on and removes the setting.
        if (!payload || !payload->is_object() || !payload->contains("value"))
            return false;
        value = payload->at("value");
    }
    // Something arrived while a new owner's settings wait for adoption: they become
    // baselines, so the account's values win.
    if (m_store && !scope.restamping &&
        m_store->getMeta(scope.connection, kAdopt) == QStringLiteral("1"))
        m_store->setMeta(scope.connection, kAdoptReceived, QStringLiteral("1"));
    storeReceived(scope, *key, hlc, value);
    return true;
}

// Lists settings that have a value; a removed one is left out even though its stamp remains.
QStringList SettingsSyncSource::listLocalUids(SyncWriteScope &) {
    QStringList uids;
    for (const QString &key : syncedKeys())
        if (m_preferences.readPreference(key))
            uids.append(settingUid(key));
    return uids;
}

bool SettingsSyncSource::applyFamilyChange(SyncWriteScope &scope, const SyncChange &change) {
    // The clock takes in the stamp even if the record is refused below, so later local stamps sort
    // after it.
    if (m_clock && isHlcText(change.hlc))
        m_clock->observe(change.hlc);
    if (change.entity != kEntity || !m_store || !isHlcText(change.hlc))
        return false;
    std::optional<QString> key;
    // The key named in the payload comes first; a deletion may carry no payload, and then the uid
    // is looked up.
    if (change.payload && change.payload->is_object() && change.payload->contains("key") &&
        change.payload->at("key").is_string())
        key = textFromUtf8(change.payload->at("key").get_ref<const std::string &>());
    else
        key = syncedKeyForUid(change.uid);
    // The key must hash to the uid in either form.
    if (!key || !settings_keys::isSyncedKey(*key) ||
        (settingUid(*key) != change.uid && sha256Hex(*key) != change.uid))
        return false;
    std::optional<SyncPayload> value;
    if (!change.deleted) {
        if (!change.payload || !change.payload->is_object() || !change.payload->contains("value"))
            return false;
        value = change.payload->at("value");
    }
    db::Connection &c = scope.connection;
    if (!isOlder(m_store->getMeta(c, familyHlcKey(*key)), change.hlc))
        return false;
    // The family stamp rises even when the local value wins. With the local stamp at 5, the
    // family's at 3 and 4 received, the family's becomes 4 and the value stays;
    // collectFamilyChanges then finds 5 above 4 and picks the key for sending.
    m_store->setMeta(c, familyHlcKey(*key), change.hlc);
    m_store->setMeta(c, familyDirtyKey(*key), std::nullopt);
    if (!isOlder(m_store->getMeta(c, hlcKey(*key)), change.hlc))
        return false; // the local value is newer and goes to the family next
    storeReceived(scope, *key, change.hlc, value);
    return true;
}

std::vector<FamilySettingChange> SettingsSyncSource::collectFamilyChanges(SyncWriteScope &scope) {
    std::vector<FamilySettingChange> out;
    if (!m_store)
        return out;
    db::Connection &c = scope.connection;
    for (const QString &key : syncedKeys()) {
        const std::optional<QString> local = m_store->getMeta(c, hlcKey(key));
        const std::optional<QString> family = m_store->getMeta(c, familyHlcKey(key));
        const bool dirty = m_store->getMeta(c, familyDirtyKey(key)) == QStringLiteral("1");
        const bool newer =
            local && *local != kZeroSettingStamp && (!family || compareStamps(*local, *family) > 0);
        QString hlc;
        // Raising the family stamp before the send means the key no longer looks newer if the send
        // fails. The dirty mark brings it back through the next branch on a later call.
        if (newer) {
            m_store->setMeta(c, familyHlcKey(key), *local);
            m_store->setMeta(c, familyDirtyKey(key), QStringLiteral("1"));
            hlc = *local;
        } else if (dirty && family) {
            hlc = *family;
        } else {
            continue;
        }
        out.push_back({key, hlc, m_preferences.readPreference(key)});
    }
    return out;
}

void SettingsSyncSource::clearFamilyDirty(SyncWriteScope &scope,
                                          const FamilySettingChange &change) {
    if (!m_store)
        return;
    db::Connection &c = scope.connection;
    // A different family stamp means that a later version owns the dirty mark. A local change
    // stamped without the family flag leaves this stamp equal, but is found again because its own
    // stamp is ahead.
    if (m_store->getMeta(c, familyHlcKey(change.key)) == change.hlc)
        m_store->setMeta(c, familyDirtyKey(change.key), std::nullopt);
}

} // namespace qn
