#include <QSignalSpy>

#include "tests/store/journal_fixture.h"

namespace qn {
namespace {

// Thousands of stamps inside one long transaction must not queue one clock write each:
// every one of those writes would wait behind the transaction and hold up the reads after
// it (a backup import or a first sync stamps tens of thousands of rows).
using test::JournalFixture;

TEST_F(JournalFixture, ALongTransactionWritesTheClockAFewTimesNotOncePerStamp) {
    QSignalSpy changes(&db, &JournalDatabase::tablesChanged);
    auto body = [this](JournalTx &tx) {
        for (int i = 0; i < 500; ++i)
            JournalDao::insertEntry(tx, draft(QStringLiteral("bulk %1").arg(i)), now);
    };
    qn::test::waitFor(runner.runInTransaction(std::move(body)), 60000);
    // Let every queued clock write reach the database.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        read([](db::Connection &) {});
    }
    int clockWrites = 0;
    for (const QList<QVariant> &args : changes)
        clockWrites +=
            args.at(0).value<QSet<QString>>() == QSet<QString>{QStringLiteral("sync_meta")};
    EXPECT_GE(clockWrites, 1);
    EXPECT_LE(clockWrites, 3);
    // The last write holds the clock as it is now.
    const QString stored = read([](db::Connection &c) {
        return c.queryOne(QStringLiteral("SELECT value FROM sync_meta WHERE key = 'hlc_last'"))
            ->text("value");
    });
    EXPECT_EQ(stored.section(QLatin1Char('-'), 0, 0).toLongLong(), clock.lastMs());
}

} // namespace
} // namespace qn
