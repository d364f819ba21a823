/*
 * Runs the wipe of the local journal as ten numbered steps, each announced to the optional probe
 * before its work starts. Later steps rely on earlier ones: rows go before photo files, listeners
 * hear of it once both are gone, and the meta keys are trimmed near the end. Any exception ends
 * the run in clearLocalJournal, which turns it into a false result.
 */
#include "app/sync/journal_wipe.h"

#include "app/store/database_compactor.h"
#include "app/store/journal_database.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {
namespace {

const QString kClearPending = QStringLiteral("clear_pending");
const QString kOwner = QStringLiteral("owner_user_id");
const QString kLegacyOwner = QStringLiteral("user_id");

} // namespace

JournalWipe::JournalWipe(Parts parts)
    : m_parts(std::move(parts)) {}

void JournalWipe::step(int number) {
    if (m_parts.stepProbe)
        m_parts.stepProbe(number);
}

QCoro::Task<bool> JournalWipe::isClearPending() {
    const auto mark = co_await m_parts.store.getMeta(kClearPending);
    co_return mark.has_value();
}

QCoro::Task<bool> JournalWipe::clearLocalJournal() {
    try {
        co_await runSteps();
        co_return true;
    } catch (...) {
        logError("sync: falha ao limpar o diário local: ", std::current_exception());
        co_return false;
    }
}

QCoro::Task<> JournalWipe::runSteps() {
    SyncStore &store = m_parts.store;
    step(1);
    co_await store.setMeta(kClearPending, QStringLiteral("1"));
    step(2);
    co_await store.clearOutbox();
    step(3);
    co_await m_parts.db.transaction([](db::Connection &c) {
        for (const char *table : {"entry_tag_model", "photo_model", "entry_model", "tag_model",
                                  "prompt_model", "sync_tombstone_model"})
            c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    });
    // Comes after the transaction has finished: if deleting the rows throws, the photo files are
    // still there for them.
    if (m_parts.wipePhotoFiles)
        m_parts.wipePhotoFiles();
    if (m_parts.compactor)
        co_await m_parts.compactor->compact();
    if (m_parts.notifier)
        m_parts.notifier->notifyChanged();
    step(4);
    if (m_parts.resetSyncedSettings)
        co_await m_parts.resetSyncedSettings();
    step(5);
    co_await store.clearParked();
    step(6);
    // The clock's keys are among those keptMetaKeys lists, so the values written here outlive the
    // trimming in step 7.
    co_await m_parts.clock.persist();
    step(7);
    QStringList kept = keptMetaKeys(m_parts.syncedSettingKeys);
    // Both owner keys and the mark must outlast this trimming; a run that stops before step 9
    // still finds the mark.
    kept << kOwner << kLegacyOwner << kClearPending;
    co_await store.keepOnlyMeta(kept);
    step(8);
    for (const char *key : {"settings_adopt", "settings_left_by_owner", "snapshot_pending"})
        co_await store.setMeta(QString::fromLatin1(key), QStringLiteral("1"));
    step(9);
    co_await store.setMeta(kOwner, std::nullopt);
    co_await store.setMeta(kLegacyOwner, std::nullopt);
    co_await store.setMeta(kClearPending, std::nullopt);
    step(10);
}

} // namespace qn
