/*
 * Reads the family stream first, by snapshot or from the stored cursor, and only then pushes local
 * settings, so the push starts from a known position. The stored cursor also tells adoption that
 * the stream was read once. A record format above 1, met in any reply, is stored and keeps later
 * steps away from the stream. Each page is applied in a database transaction of its own, before
 * the next one is fetched.
 */
#include "app/sync/sync_engine.h"

#include <QDateTime>

#include "app/account/cloud_errors.h"
#include "app/store/journal_database.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_engine_detail.h"

// The settings family stream shared with the account's other applications, and a new owner adopting
// its settings.

namespace qn {

using namespace sync_engine_detail;

// A missing or unreadable mark counts as 0 and allows the stream; a stored 2 or more bars it.
QCoro::Task<bool> SyncEngine::isFamilyAllowed() {
    const auto schema = decimal(co_await m_parts.store.getMeta(kFamilySchema)).value_or(0);
    co_return schema < 2;
}

QCoro::Task<> SyncEngine::syncSettingsFamily() {
    if (!m_parts.settings || m_familyDisabled)
        co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The spacing holds only while nothing is due: 20 seconds after the last step an idle call
    // returns here, but a due one goes on. A failed step leaves the due flag as it was.
    if (!m_familyDue && m_lastFamilyStepAt &&
        m_lastFamilyStepAt->msecsTo(now) < std::chrono::milliseconds(kFamilySpacing).count())
        co_return;
    m_lastFamilyStepAt = now;
    try {
        co_await runFamilySync();
        m_familyDue = false;
    } catch (const SyncApiException &e) {
        // The family stream never fails the journal's cycle; without it the step is off.
        if (e.status == 403 || e.status == 404)
            m_familyDisabled = true;
    } catch (const SyncNetworkException &) {
    }
}

QCoro::Task<> SyncEngine::runFamilySync() {
    const bool allowed = co_await isFamilyAllowed();
    if (!allowed)
        co_return;
    const std::optional<QString> stored = co_await m_parts.store.getMeta(kFamilyCursor);
    std::int64_t cursor = 0;
    if (!stored) {
        cursor = co_await snapshotFamily();
    } else {
        // A coroutine cannot await inside a catch handler, so the flag carries the 410 out to
        // where the snapshot can run.
        bool gone = false;
        try {
            cursor = co_await pullFamily(decimal(stored).value_or(0));
        } catch (const SyncApiException &e) {
            if (e.status != 410)
                throw;
            gone = true;
        }
        if (gone)
            cursor = co_await snapshotFamily();
    }
    // Below 0 means a newer record format: the old cursor stays and nothing is pushed.
    if (cursor < 0)
        co_return;
    co_await m_parts.store.setMeta(kFamilyCursor, QString::number(cursor));

    SettingsSyncSource *settings = m_parts.settings;
    const std::vector<FamilySettingChange> outgoing =
        co_await m_parts.database.transaction([settings](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            return settings->collectFamilyChanges(scope);
        });
    if (outgoing.empty())
        co_return;
    PushRequest request{newBatchId(), cursor, {}};
    for (const FamilySettingChange &item : outgoing) {
        std::optional<SyncPayload> payload;
        if (item.value)
            payload =
                SyncPayload{{"key", item.key.toStdString()}, {"value", item.value->toStdString()}};
        request.changes.push_back(
            SyncChange{kSettingsEntity, settingUid(item.key), item.hlc, !item.value, 1, payload});
    }
    const PushResponse reply =
        co_await m_parts.api.pushTo(QLatin1String(kFamilyApp), std::move(request));
    // Refused settings keep their mark and go again.
    QSet<std::int64_t> refused;
    // The indexes are positions in the request, which match those in `outgoing` because the loop
    // above adds one change per item, in order.
    for (const std::int64_t i : reply.rejectedIndexes)
        refused.insert(i);
    std::vector<FamilySettingChange> sent;
    for (std::size_t i = 0; i < outgoing.size(); ++i)
        if (!refused.contains(std::int64_t(i)))
            sent.push_back(outgoing[i]);
    // Marks are cleared only after the reply, so a push that throws leaves them all set.
    co_await m_parts.database.transaction([settings, sent](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (const FamilySettingChange &item : sent)
            settings->clearFamilyDirty(scope, item);
    });
    // The cursor may skip this device's own records only if they directly follow it. With cursor
    // 40 and a reply covering 41 to 43 it becomes 43; if the first is 43, it stays at 40 so that
    // 41 and 42 are still pulled.
    if (!reply.replayed && reply.firstSeq == cursor + 1)
        co_await m_parts.store.setMeta(kFamilyCursor, QString::number(reply.acceptedUntilSeq));
    if (reply.maxSchemaVersion > 1)
        co_await m_parts.store.setMeta(kFamilySchema, QString::number(reply.maxSchemaVersion));
}

QCoro::Task<> SyncEngine::applyFamilyPage(std::vector<SyncChange> changes) {
    SettingsSyncSource *settings = m_parts.settings;
    co_await m_parts.database.transaction([settings, changes](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (const SyncChange &change : changes)
            settings->applyFamilyChange(scope, change);
    });
}

QCoro::Task<std::int64_t> SyncEngine::pullFamily(std::int64_t since) {
    for (;;) {
        const PullPage page = co_await m_parts.api.pullFrom(QLatin1String(kFamilyApp), since);
        // Checked before applying, so no record of a page in a newer format reaches the settings.
        if (page.maxSchemaVersion > 1) {
            co_await m_parts.store.setMeta(kFamilySchema, QString::number(page.maxSchemaVersion));
            co_return -1;
        }
        std::vector<SyncChange> changes;
        for (const IncomingChange &incoming : page.changes)
            if (incoming.deviceId != m_deviceId)
                changes.push_back(incoming.change);
        co_await applyFamilyPage(std::move(changes));
        // A cursor that does not advance ends the loop even if more is announced, or the same page
        // would be fetched forever.
        if (!page.hasMore || since >= page.nextCursor) {
            const std::int64_t next = page.nextCursor;
            co_return next;
        }
        since = page.nextCursor;
    }
}

QCoro::Task<std::int64_t> SyncEngine::snapshotFamily() {
    std::optional<QString> after;
    std::optional<std::int64_t> cursor;
    for (;;) {
        const SnapshotPage page =
            co_await m_parts.api.snapshotFrom(QLatin1String(kFamilyApp), after);
        if (page.maxSchemaVersion > 1) {
            co_await m_parts.store.setMeta(kFamilySchema, QString::number(page.maxSchemaVersion));
            co_return -1;
        }
        // The first page's cursor counts: if it says 70 and a later page 75, the result is 70, and
        // the next pull covers what changed while paging.
        if (!cursor)
            cursor = page.cursor;
        co_await applyFamilyPage(page.state);
        if (!page.hasMore || !page.nextAfter || page.nextAfter == after)
            break;
        after = page.nextAfter;
    }
    const std::int64_t result = *cursor;
    co_return result;
}

QCoro::Task<> SyncEngine::adoptSettings() {
    if (!m_parts.settings)
        co_return;
    if (co_await m_parts.store.getMeta(kSettingsAdopt) != QStringLiteral("1"))
        co_return;
    // Adoption waits until the family stream was read once.
    const bool familyInUse = !m_familyDisabled && co_await isFamilyAllowed();
    // With the stream disabled or barred there is nothing to wait for, and adoption goes ahead
    // without a cursor.
    if (familyInUse && !co_await m_parts.store.getMeta(kFamilyCursor))
        co_return;
    const bool leftByOwner =
        co_await m_parts.store.getMeta(kSettingsLeftByOwner) == QStringLiteral("1");
    const bool received =
        co_await m_parts.store.getMeta(kSettingsAdoptReceived) == QStringLiteral("1");
    co_await m_parts.settings->adoptLocalSettings(leftByOwner || received);
    // Cleared only once adoption has finished; if it throws, the marks remain and the next call
    // tries again.
    for (const QString &key : {kSettingsAdopt, kSettingsAdoptReceived, kSettingsLeftByOwner})
        co_await m_parts.store.setMeta(key, std::nullopt);
}

} // namespace qn
