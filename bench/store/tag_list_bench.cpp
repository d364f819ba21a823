// The first read of the whole tag list with its usage counts, as the sidebar makes it at
// start (nothing kept on the connection yet), with 5,000 and 20,000 tags; beside it the
// same rows read straight through the SQLite C API with nothing folded or sorted (the
// ratio is what sorting by folded name costs on top of the read). The time is the work on
// the journal's thread alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/text_fold.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

struct Journal {
    QTemporaryDir folder;
    std::unique_ptr<JournalDatabase> db;
    sqlite3 *raw = nullptr;
    ~Journal() { sqlite3_close(raw); }
};

// Names as people write them: words, some accented or not in Latin script, many with a
// number or a second word.
QString tagName(int i) {
    static const QStringList words =
        QStringLiteral("garden travel family work reading health music friends ideas dreams "
                       "café cats summer winter Berlin Lisboa project running cooking film "
                       "school market beach mountain city night morning birthday Kaffee 散歩 "
                       "Überraschung déjà-vu")
            .split(QLatin1Char(' '));
    QString name = words[i % words.size()];
    if (i >= words.size())
        name += (i % 3 == 0 ? QStringLiteral(" ") + words[(i / 7) % words.size()] : QString()) +
                QLatin1Char(' ') + QString::number(i / words.size());
    return name;
}

Journal &journal(int tags) {
    static std::map<int, std::unique_ptr<Journal>> journals;
    auto &slot = journals[tags];
    if (slot)
        return *slot;
    slot = std::make_unique<Journal>();
    Journal &j = *slot;
    j.db = std::make_unique<JournalDatabase>(j.folder.path());
    qn::test::waitFor(j.db->run([tags](db::Connection &c) {
        db::Transaction tx(c);
        db::Statement tag(c, QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                            "created_at, hlc) VALUES (?, ?, ?, 0, '')"));
        for (int i = 0; i < tags; ++i) {
            const QString name = tagName(i);
            tag.bind({QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0')), name,
                      normalizeTagName(name)});
            tag.run();
        }
        db::Statement entry(c, QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, "
                                              "title, content, search_text, created_at, "
                                              "updated_at, hlc) VALUES (?, 0, '2026-01-01', "
                                              "'', '', '', 0, 0, '')"));
        db::Statement link(c, QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"));
        // A few thousand entries, each with up to five tags: counts for part of the list.
        for (int e = 0; e < 4000; ++e) {
            entry.bind({QStringLiteral("e%1").arg(e)});
            entry.run();
            const std::int64_t id = c.lastInsertRowId();
            for (int k = 0; k < e % 6; ++k) {
                link.bind({id, std::int64_t(1 + (e * 7 + k * 131) % tags)});
                link.run();
            }
        }
        tx.commit();
    }));
    const QByteArray file = QDir(j.folder.path()).filePath("quillnest.sqlite").toUtf8();
    sqlite3_open_v2(file.constData(), &j.raw, SQLITE_OPEN_READONLY, nullptr);
    return j;
}

void BM_TagListFirstRead_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state) {
        // A write to both tables, so that nothing read before is kept.
        qn::test::waitFor(j.db->run([](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE tag_model SET name = name WHERE id = 1"));
            c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = -1"));
        }));
        const qint64 ns = qn::test::waitFor(j.db->run([](db::Connection &c) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(queries::listTags(c));
            benchmark::DoNotOptimize(queries::tagUsageCounts(c));
            return t.nsecsElapsed();
        }));
        state.SetIterationTime(double(ns) / 1e9);
    }
}

void BM_TagListFirstRead_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    sqlite3_stmt *tags = nullptr;
    sqlite3_stmt *counts = nullptr;
    sqlite3_prepare_v2(j.raw, "SELECT id, uid, name, created_at FROM tag_model ORDER BY id", -1,
                       &tags, nullptr);
    sqlite3_prepare_v2(j.raw, "SELECT tag_id, COUNT(*) FROM entry_tag_model GROUP BY tag_id", -1,
                       &counts, nullptr);
    struct Row {
        sqlite3_int64 id, createdAt;
        std::string uid, name;
    };
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::vector<Row> rows;
        while (sqlite3_step(tags) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(tags, 0), sqlite3_column_int64(tags, 3),
                            reinterpret_cast<const char *>(sqlite3_column_text(tags, 1)),
                            reinterpret_cast<const char *>(sqlite3_column_text(tags, 2))});
        sqlite3_reset(tags);
        std::map<sqlite3_int64, sqlite3_int64> used;
        while (sqlite3_step(counts) == SQLITE_ROW)
            used[sqlite3_column_int64(counts, 0)] = sqlite3_column_int64(counts, 1);
        sqlite3_reset(counts);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(used);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    sqlite3_finalize(tags);
    sqlite3_finalize(counts);
}

BENCHMARK(BM_TagListFirstRead_Ours)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_TagListFirstRead_Raw)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
