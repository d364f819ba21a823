// Search after the last key, on the generated timeline journals of 100,000 and 1,000,000
// entries: the day index and the first page the timeline asks for, timed for words
// never searched before (each search is the first of its text: a write drops what the
// last one kept), with the text index beside the journal and with the plain scan (the
// same file opened without a cache folder, as before the index). Then words typed key by
// key, each key narrowing the last matches, and the index's build time and size.
//
//   search_bench [SIZE …]   (default 100000 1000000)
// QN_BENCH_JOURNALS names a folder where the generated journals are kept between runs;
// QN_BENCH_CACHE another for the indexes, so that builds of two versions each keep theirs.
// QN_BENCH_PROFILE="text,…" searches only those texts, each once with the index, for a
// profiler. QN_BENCH_VOCABULARY=N writes journals whose text is drawn from N words with a
// Zipf spread and punctuation attached (about a million distinct pieces at 1M entries),
// rather than from a few dozen.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/search_index.h"
#include "bench/store/timeline_journal.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

constexpr int kHour = 3600 * 1000;

struct Query {
    const char *kind;
    const char *text;
};

// Each text once per run, so no search finds what an earlier one kept.
const Query kQueries[] = {
    {"rare", "quixotesco"},
    {"rare", "uixotesc"},
    {"rare", "xotesc"},
    {"rare", "quixot"},
    {"rare", "tesco"},
    {"common", "cafe"},
    {"common", "chuva"},
    {"common", "jardim"},
    {"common", "amigos"},
    {"common", "bicicleta"},
    {"common", "散歩"},
    {"multi-word", "cafe chuva"},
    {"multi-word", "gato mar"},
    {"multi-word", "livro filme sol"},
    {"multi-word", "praia vento"},
    {"multi-word", "quixotesco casa"},
    {"no match", "zebra"},
    {"one letter", "b"},
    {"one letter", "c"},
    {"one letter", "q"},
    {"one letter", "x"},
    {"one letter", "雨"},
    {"two letters", "bi"},
    {"two letters", "qu"},
    {"two letters", "ca"},
    {"two letters", "de"},
    {"two letters", "zk"},
    {"multi-word", "tranquilo c"},
    {"multi-word", "b cafe"},
};

// The timeline's two reads after the last key: the day index, then the first page.
double searchOnce(JournalDatabase &db, const QString &text, std::int64_t *matches) {
    QElapsedTimer t;
    t.start();
    *matches = test::waitFor(db.run([text](db::Connection &c) {
        EntryFilter f;
        f.text = text;
        const DayIndex days = queries::loadDayIndex(c, f);
        EntryPageRequest r;
        r.filter = f;
        queries::loadEntriesPage(c, r);
        return days.total;
    }),
                             kHour);
    return double(t.nsecsElapsed()) / 1e6;
}

// A write that drops what the last search kept (nothing of the journal changes).
void forget(JournalDatabase &db) {
    test::waitFor(db.run([](db::Connection &c) {
        c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS qn_bench_forget (x)"));
        c.execute(QStringLiteral("INSERT INTO qn_bench_forget VALUES (1)"));
    }));
}

QString journalFolder(int size, std::unique_ptr<QTemporaryDir> &temporary) {
    const QString kept = qEnvironmentVariable("QN_BENCH_JOURNALS");
    if (kept.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        return temporary->path();
    }
    return QDir(kept).filePath(QStringLiteral("timeline-%1").arg(size));
}

void ensureJournal(const QString &folder, int size) {
    JournalDatabase db(folder);
    const std::int64_t present = test::waitFor(db.run([](db::Connection &c) {
        return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))->integer("n");
    }));
    if (present == size)
        return;
    std::fprintf(stderr, "writing a journal of %d entries in %s\n", size, qPrintable(folder));
    test::waitFor(db.run([size](db::Connection &c) {
        for (const char *t : {"entry_model", "entry_tag_model", "photo_model", "tag_model"})
            c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        bench::fillTimelineJournal(c, size, qEnvironmentVariableIntValue("QN_BENCH_VOCABULARY"));
    }),
                  24 * kHour);
}

// Memory of the process's own (not the journal's mapped pages), in MiB.
double anonymousMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Slices' times: the median, the 95th and 99th percentiles and the longest.
QString spread(std::vector<double> v) {
    if (v.empty())
        return QStringLiteral("none");
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    return QStringLiteral("median %1 ms, 95th %2 ms, 99th %3 ms, longest %4 ms")
        .arg(at(0.5), 0, 'f', 1)
        .arg(at(0.95), 0, 'f', 1)
        .arg(at(0.99), 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1);
}

// The full-text index's segments, level by level.
void printSegments(JournalDatabase &db, const char *when) {
    const std::vector<int> levels = test::waitFor(
        db.run([](db::Connection &c) { return SearchIndex::of(c)->segmentsByLevel(); }));
    QStringList each;
    int all = 0;
    for (const int n : levels) {
        each << QString::number(n);
        all += n;
    }
    std::printf("segments %s: %d on %zu levels (%s)\n", when, all, levels.size(),
                qPrintable(each.join(QLatin1Char(' '))));
}

void runSize(int size) {
    std::unique_ptr<QTemporaryDir> temporary;
    const QString folder = journalFolder(size, temporary);
    ensureJournal(folder, size);
    // The index is kept beside a kept journal, so a second run times the searches alone.
    QTemporaryDir temporaryCache;
    const QString kept = qEnvironmentVariable("QN_BENCH_JOURNALS");
    const QString keptCache = qEnvironmentVariable("QN_BENCH_CACHE");
    const QString cache =
        !keptCache.isEmpty() ? QDir(keptCache).filePath(QStringLiteral("search-cache-%1").arg(size))
        : kept.isEmpty()     ? temporaryCache.path()
                             : QDir(kept).filePath(QStringLiteral("search-cache-%1").arg(size));
    const QString journalPath = QDir(folder).filePath(QLatin1String(kJournalFileName));
    const QString indexPath = SearchIndex::fileFor(cache, journalPath);

    // The build, as idle time does it, timed whole.
    auto ours = std::make_unique<JournalDatabase>(folder);
    ours->setCacheFolder(cache);
    QElapsedTimer built;
    built.start();
    // Slice by slice, as idle time runs them, each holding back the work queued behind it.
    const auto [builds, buildSlices] = test::waitFor(ours->run([](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        std::vector<double> slices;
        while (index->hasIdleWork()) {
            QElapsedTimer t;
            t.start();
            index->idleStep(c);
            slices.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        return std::tuple(index->builds(), slices);
    }),
                                                     24 * kHour);
    const double buildSeconds = double(built.nsecsElapsed()) / 1e9;
    // Closed and opened again, as at the next start: the copy is trusted.
    ours.reset();
    ours = std::make_unique<JournalDatabase>(folder);
    ours->setCacheFolder(cache);
    const bool ready =
        test::waitFor(ours->run([](db::Connection &c) { return SearchIndex::of(c)->isReady(); }));
    auto scan = std::make_unique<JournalDatabase>(folder);
    const double beforeTerms = anonymousMiB();

    const double journalMiB = double(QFileInfo(journalPath).size()) / 1048576.0;
    const double indexMiB = double(QFileInfo(indexPath).size()) / 1048576.0;
    std::printf("\n== %d entries: journal %.1f MiB, index %.1f MiB (%.2f of the journal), "
                "%s in %.1f s, ready at the next start: %s\n",
                size, journalMiB, indexMiB, indexMiB / journalMiB,
                builds > 0 ? "built" : "kept copy checked", buildSeconds, ready ? "yes" : "no");
    std::printf("build in %zu slices: %s\n", buildSlices.size(), qPrintable(spread(buildSlices)));
    // Warm both files' pages alike, with a text searched by neither later, after the
    // whole journal's day index that the timeline reads at start.
    for (JournalDatabase *db : {ours.get(), scan.get()})
        test::waitFor(db->run([](db::Connection &c) { queries::loadDayIndex(c, EntryFilter{}); }),
                      kHour);
    // A word too short for the index scans on both sides, so each connection's map of the
    // journal is touched once before the figures (each has a map of its own).
    std::int64_t ignored = 0;
    searchOnce(*ours, QStringLiteral("qz"), &ignored);
    searchOnce(*scan, QStringLiteral("qz"), &ignored);
    // The list of pieces is read whole before the first search the index answers.
    forget(*ours);
    searchOnce(*ours, QStringLiteral("cafe"), &ignored);
    const auto [pieces, pieceBytes, gramChunks] = test::waitFor(ours->run([](db::Connection &c) {
        const SearchIndex *index = SearchIndex::of(c);
        return std::tuple(index->pieces(), index->pieceBytes(), index->gramChunks());
    }));
    std::printf("chunks of the character table: %lld\n", static_cast<long long>(gramChunks));
    printSegments(*ours, "after the build");
    std::printf("pieces in memory: %zu, %.1f MiB (%.1f bytes a piece); the process's own "
                "memory %.1f MiB, %.1f MiB more than before the list was read\n",
                pieces, double(pieceBytes) / 1048576.0,
                pieces ? double(pieceBytes) / double(pieces) : 0.0, anonymousMiB(),
                anonymousMiB() - beforeTerms);

    if (const QString profiled = qEnvironmentVariable("QN_BENCH_PROFILE"); !profiled.isEmpty()) {
        std::vector<double> times;
        for (const QString &text : profiled.split(QLatin1Char(','))) {
            std::int64_t found = 0;
            forget(*ours);
            times.push_back(searchOnce(*ours, text, &found));
            std::printf("%-17s %9lld %8.1f ms\n", qPrintable(text), static_cast<long long>(found),
                        times.back());
        }
        std::printf("min %.1f median %.1f max %.1f ms\n",
                    *std::min_element(times.begin(), times.end()), median(times),
                    *std::max_element(times.begin(), times.end()));
        return;
    }
    std::printf("%-11s %-17s %9s %10s %10s %7s\n", "kind", "query", "matches", "index ms",
                "scan ms", "ratio");
    std::map<std::string, std::vector<double>> byKind, scanByKind;
    for (const Query &q : kQueries) {
        const QString text = QString::fromUtf8(q.text);
        std::int64_t found = 0, scanned = 0;
        forget(*ours);
        const double indexed = searchOnce(*ours, text, &found);
        forget(*scan);
        const double scanMs = searchOnce(*scan, text, &scanned);
        std::printf("%-11s %-17s %9lld %10.1f %10.1f %7.2f%s\n", q.kind, q.text,
                    static_cast<long long>(found), indexed, scanMs, indexed / scanMs,
                    found == scanned ? "" : "  MISMATCH");
        byKind[q.kind].push_back(indexed);
        scanByKind[q.kind].push_back(scanMs);
    }
    for (const auto &[kind, times] : byKind)
        std::printf("median %-11s index %.1f ms, scan %.1f ms, worst index %.1f ms\n", kind.c_str(),
                    median(times), median(scanByKind[kind]),
                    *std::max_element(times.begin(), times.end()));

    // A save while a search shows: the search's day index after it, moved by the one
    // entry written instead of counted anew.
    for (const char *word : {"cafe", "quixotesco"}) {
        const QString text = QString::fromUtf8(word);
        std::vector<double> after;
        std::int64_t found = 0;
        forget(*ours);
        searchOnce(*ours, text, &found);
        for (int n = 0; n < 5; ++n) {
            test::waitFor(ours->run([n](db::Connection &c) {
                // A word added, or taken away again by the next run.
                c.execute(QStringLiteral("UPDATE entry_model SET search_text = CASE WHEN "
                                         "search_text LIKE '% qnbench' THEN substr(search_text, 1, "
                                         "length(search_text) - 8) ELSE search_text || ' qnbench' "
                                         "END WHERE id = ?"),
                          {std::int64_t(1000 + n)});
            }));
            QElapsedTimer t;
            t.start();
            test::waitFor(ours->run([text](db::Connection &c) {
                EntryFilter f;
                f.text = text;
                return queries::loadDayIndex(c, f).total;
            }),
                          kHour);
            after.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("day index of \"%s\" after a save: min %.1f median %.1f max %.1f ms\n", word,
                    *std::min_element(after.begin(), after.end()), median(after),
                    *std::max_element(after.begin(), after.end()));
    }

    // Two thousand entries written at once (a sync's burst): idle time catches the index
    // up a slice at a time, each slice holding back the reads queued behind it.
    {
        const std::int64_t every = std::max<std::int64_t>(1, size / 2000);
        test::waitFor(ours->run([every](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = CASE WHEN search_text "
                                     "LIKE '% qnburst' THEN substr(search_text, 1, "
                                     "length(search_text) - 8) ELSE search_text || ' qnburst' "
                                     "END WHERE id % ? = 7"),
                      {every});
        }));
        const std::vector<double> slices = test::waitFor(ours->run([](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            std::vector<double> times;
            while (index->hasIdleWork()) {
                QElapsedTimer t;
                t.start();
                index->idleStep(c);
                times.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            return times;
        }),
                                                         kHour);
        double total = 0;
        for (const double ms : slices)
            total += ms;
        std::printf("2000 entries written at once: caught up in %zu slices, %.1f ms in all: %s\n",
                    slices.size(), total, qPrintable(spread(slices)));
        printSegments(*ours, "after the burst");
        // The searches again, with the segments the burst left.
        for (const char *text : {"cafe", "cafe chuva", "quixotesco", "zk"}) {
            std::int64_t found = 0, scanned = 0;
            forget(*ours);
            const double indexed = searchOnce(*ours, QString::fromUtf8(text), &found);
            forget(*scan);
            const double scanMs = searchOnce(*scan, QString::fromUtf8(text), &scanned);
            std::printf("after the burst: %-12s %9lld %8.1f ms (scan %.1f ms)%s\n", text,
                        static_cast<long long>(found), indexed, scanMs,
                        found == scanned ? "" : "  MISMATCH");
        }
    }

    // Typed key by key with no write between keys: each key narrows the last matches.
    // The figure is the last key's search, as the debounce lets every key through.
    for (const char *word : {"bicicletas", "tranquilo cafe", "quixotesco", "cafe tranquilo c"}) {
        const QString full = QString::fromUtf8(word);
        forget(*ours);
        std::vector<double> keys, scanKeys;
        std::int64_t found = 0, scanned = 0;
        for (qsizetype n = 1; n <= full.size(); ++n) {
            keys.push_back(searchOnce(*ours, full.left(n), &found));
            // The scan as before: every key read the journal afresh.
            forget(*scan);
            scanKeys.push_back(searchOnce(*scan, full.left(n), &scanned));
        }
        const auto slowest = size_t(std::max_element(keys.begin(), keys.end()) - keys.begin());
        std::printf("typed \"%s\": last key %.1f ms (scan %.1f ms), keys min %.1f median %.1f "
                    "ms, slowest key \"%s\" %.1f ms (scan's slowest %.1f ms), %lld matches%s\n",
                    word, keys.back(), scanKeys.back(), *std::min_element(keys.begin(), keys.end()),
                    median(keys), qPrintable(full.left(qsizetype(slowest) + 1)), keys[slowest],
                    *std::max_element(scanKeys.begin(), scanKeys.end()),
                    static_cast<long long>(found), found == scanned ? "" : "  MISMATCH");
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Each figure as it comes, also into a file: a million entries take minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};
    for (const int size : sizes)
        runSize(size);
    return 0;
}
