#include <QSignalSpy>

#include "tests/store/journal_fixture.h"
#include "tests/support/statement_log.h"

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

// The offset changes only when the server corrects the clock, so a save of the clock
// writes it then and otherwise writes the last stamp alone.
TEST_F(JournalFixture, TheClockWritesItsOffsetOnlyWhenItChanged) {
    const auto metaWrites = [this](const std::function<void()> &change) {
        test::StatementLog log(db);
        change();
        qn::test::waitFor(clock.persist());
        int writes = 0;
        for (const QString &sql : log.stop())
            writes += sql.startsWith(QLatin1String("INSERT INTO sync_meta"));
        return writes;
    };
    const auto stored = [this](const char *key) {
        return qn::test::waitFor(syncStore.getMeta(QString::fromLatin1(key)));
    };
    EXPECT_EQ(metaWrites([this] { clock.now(); }), 2) << "an offset never stored yet";
    EXPECT_EQ(metaWrites([this] { clock.now(); }), 1);
    const std::int64_t server = QDateTime::currentMSecsSinceEpoch() + 5000;
    EXPECT_EQ(metaWrites([this, server] { clock.setOffset(server); }), 2);
    EXPECT_EQ(stored("hlc_offset_ms"), QString::number(clock.offsetMs()));
    EXPECT_EQ(metaWrites([this] { clock.now(); }), 1);

    // Read back at start, the stored offset is not written again.
    HlcClock restarted(&syncStore);
    qn::test::waitFor(
        restarted.restoreFromStore(QStringLiteral("0123456789abcdef0123456789abcdef")));
    EXPECT_EQ(restarted.offsetMs(), clock.offsetMs());
    test::StatementLog log(db);
    restarted.now();
    qn::test::waitFor(restarted.persist());
    int writes = 0;
    for (const QString &sql : log.stop())
        writes += sql.startsWith(QLatin1String("INSERT INTO sync_meta"));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored("hlc_last").value_or(QString()),
              HlcClock::lastText(restarted.lastMs(), restarted.counter()));
}

} // namespace
} // namespace qn
