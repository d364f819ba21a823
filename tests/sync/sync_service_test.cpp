#include <gtest/gtest.h>

#include "app/store/local_date_time.h"
#include "app/sync/sync_service.h"
#include "core/log.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

const QString kUser = QStringLiteral("user-1");
const QString kDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, QTimeZone::utc());

// The service the app starts hands another owner's journal over itself once nothing of
// it is unsent, the photos no blob holds yet counting as unsent, and then deletes the
// photo files with the rows.
TEST(SyncServiceTest, AnotherOwnersJournalIsHandedOverOnlyOnceNothingIsUnsent) {
    test::FakeCloud cloud;
    cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
    test::SyncDevice d(cloud, kUser, kDevice, {}, true);
    EntryDraft draft;
    draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
    draft.title = QStringLiteral("old owner's");
    test::waitFor(d.entries.insertEntry(draft, kNow));
    test::waitFor(
        d.db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); }));
    test::waitFor(d.store.setMeta(QStringLiteral("owner_user_id"), QStringLiteral("old-owner")));

    std::int64_t photosNotUploaded = 1;
    int photoWipes = 0;
    SyncService::Parts parts = d.serviceParts();
    parts.wipePhotoFiles = [&] { ++photoWipes; };
    parts.unsentPhotos = [&photosNotUploaded]() -> QCoro::Task<std::int64_t> {
        return [](auto *photosNotUploaded) -> QCoro::Task<std::int64_t> {
            co_return *photosNotUploaded;
        }(&photosNotUploaded);
    };
    SyncService service(std::move(parts));
    auto entries = [&] {
        return test::waitFor(d.db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT count(*) AS n FROM entry_model"))
                ->integer("n");
        }));
    };
    test::waitFor(service.ensureSyncServiceStarted(), 60000);
    ASSERT_TRUE(service.engine().isInitialised());
    ASSERT_TRUE(test::waitUntil(
        [&] { return service.engine().status().state == SyncState::accountSwitchPending; }));
    EXPECT_EQ(service.engine().pendingAccountSwitch(), 1) << "the photo alone";
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(photoWipes, 0);

    // The photo is uploaded for its owner: the next reaction hands the journal over.
    photosNotUploaded = 0;
    test::waitFor(service.engine().startSync(kUser, true), 60000);
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::waitFor(d.store.getMeta(QStringLiteral("owner_user_id"))) == kUser; }));
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(photoWipes, 1);
    EXPECT_FALSE(service.engine().pendingAccountSwitch());
    test::waitFor(service.stop());
}

// Quitting closes the journal while sync may still be starting: that is no failure, and
// the log says nothing of it.
TEST(SyncServiceTest, AStartCutShortByQuittingLogsNoFailure) {
    test::FakeCloud cloud;
    test::SyncDevice d(cloud, kUser, kDevice, {}, true);
    QStringList lines;
    setLogSink([&](const QString &line) { lines << line; });
    SyncService service(d.serviceParts());
    d.db.close();
    test::waitFor(service.ensureSyncServiceStarted(), 60000);
    setLogSink({});
    EXPECT_TRUE(lines.filter(QStringLiteral("sync:")).isEmpty()) << lines.join(u'\n').toStdString();
    test::waitFor(service.stop());
}

} // namespace
} // namespace qn
