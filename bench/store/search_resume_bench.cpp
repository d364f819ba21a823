// The search index's build stopped by the close and gone on with at the next start, on a
// journal of the timeline bench (written with qn_make_timeline_journal; use a copy, as the
// journal is opened for writing):
//
//   search_resume_bench FOLDER [SECONDS …]   (default 20 40)
//
// QN_BENCH_STAMP_ALONE=1 times the close's stamp on its own, and the close after it, in
// place of the close that stops a slice under way.
// For each time: a build from nothing in idle slices for that long; the close, stopping a
// slice under way and stamping the progress (with the sync of every page written since the
// system last wrote them, timed on its own first); then the next start: the idle slices that count
// again what the last run held in memory only (the cost of going on), the rest of the build, and a
// few searches against the scan.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <memory>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/search_index.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

constexpr int kHour = 3600 * 1000;

struct Slices {
    std::vector<double> ms;
    double total() const {
        double all = 0;
        for (const double t : ms)
            all += t;
        return all;
    }
    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double share(double overMs) const {
        return ms.empty() ? 0
                          : double(std::count_if(ms.begin(), ms.end(),
                                                 [overMs](double t) { return t > overMs; })) /
                                double(ms.size());
    }
};

// Idle slices one after another, as the worker runs them, while more says so.
template <class More> Slices runSlices(db::Connection &c, SearchIndex &index, More &&more) {
    Slices out;
    while (index.hasIdleWork() && more()) {
        QElapsedTimer t;
        t.start();
        index.idleStep(c);
        out.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

void print(const char *what, const Slices &s) {
    std::printf("%s: %zu slices, %.1f s of idle time, longest %.1f ms, over 16 ms: %.3f %%\n", what,
                s.ms.size(), s.total() / 1000.0, s.longest(), 100.0 * s.share(16.0));
}

std::int64_t matches(JournalDatabase &db, const QString &text) {
    return test::waitFor(db.run([text](db::Connection &c) {
        EntryFilter f;
        f.text = text;
        return queries::loadDayIndex(c, f).total;
    }),
                         kHour);
}

void runFor(const QString &folder, double seconds) {
    QTemporaryDir cache;
    std::printf("\n== the build stopped after %.0f s of idle time\n", seconds);
    std::int64_t through = 0;
    {
        JournalDatabase db(folder);
        db.setCacheFolder(cache.path());
        const auto [first, built] = test::waitFor(db.run([seconds](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            QElapsedTimer since;
            since.start();
            const Slices s = runSlices(c, *index, [&since, seconds] {
                return double(since.nsecsElapsed()) / 1e9 < seconds;
            });
            return std::tuple(s, index->builtThrough());
        }),
                                                  kHour);
        through = built;
        print("build from nothing", first);
        std::printf("indexed through id %lld\n", static_cast<long long>(through));
        // What the close's sync waits for: the pages the build wrote that the system has
        // not written yet. Synced here first, the close after it is timed without them.
        const double syncMs = [&cache, &folder] {
            QElapsedTimer t;
            t.start();
            const QString copy = SearchIndex::fileFor(
                cache.path(), QDir(folder).filePath(QLatin1String(kJournalFileName)));
            const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
            return double(t.nsecsElapsed()) / 1e6;
        }();
        std::printf("the sync of the pages the build wrote since the system last wrote them: %.1f "
                    "ms\n",
                    syncMs);
        if (qEnvironmentVariableIsSet("QN_BENCH_STAMP_ALONE")) {
            // The stamp on its own, then the close with nothing left for the index to do.
            const double stampMs = test::waitFor(db.run([](db::Connection &c) {
                QElapsedTimer t;
                t.start();
                SearchIndex::of(c)->save(c);
                return double(t.nsecsElapsed()) / 1e6;
            }));
            QElapsedTimer closing;
            closing.start();
            db.close();
            std::printf(
                "then the stamp of the progress alone: %.1f ms, and the close after it: %.1f "
                "ms\n",
                stampMs, double(closing.nsecsElapsed()) / 1e6);
        } else {
            // The build goes on as idle time runs it, and the close stops the slice under way.
            std::promise<void> started;
            QCoro::Task<std::int64_t> building = db.run([&started](db::Connection &c) {
                SearchIndex *index = SearchIndex::of(c);
                started.set_value();
                while (index->hasIdleWork())
                    index->idleStep(c);
                return index->builtThrough();
            });
            started.get_future().wait();
            QElapsedTimer closing;
            closing.start();
            db.close();
            const double closeMs = double(closing.nsecsElapsed()) / 1e6;
            through = test::waitFor(std::move(building));
            std::printf("then the close, stopping a slice under way and stamping the progress: "
                        "%.1f ms (through id %lld)\n",
                        closeMs, static_cast<long long>(through));
        }
    }
    JournalDatabase db(folder);
    db.setCacheFolder(cache.path());
    QElapsedTimer opened;
    opened.start();
    const auto [builds, recount, rest, ready] = test::waitFor(db.run([](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        const Slices counted = runSlices(c, *index, [index] { return index->recounting(); });
        const Slices after = runSlices(c, *index, [] { return true; });
        return std::tuple(index->builds(), counted, after, index->isReady());
    }),
                                                              kHour);
    std::printf("next start: %s\n", builds == 0 ? "gone on with" : "built from nothing");
    print("counted again", recount);
    print("the rest of the build", rest);
    std::printf("ready: %s, %.1f s after the start\n", ready ? "yes" : "no",
                double(opened.nsecsElapsed()) / 1e9);
    JournalDatabase scan(folder);
    for (const char *text : {"cafe", "quixotesco", "b", "cafe chuva"}) {
        const QString q = QString::fromUtf8(text);
        const std::int64_t indexed = matches(db, q), scanned = matches(scan, q);
        std::printf("%-12s %9lld%s\n", text, static_cast<long long>(indexed),
                    indexed == scanned ? "" : "  MISMATCH");
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: search_resume_bench FOLDER [SECONDS ...]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<double> times;
    for (int i = 2; i < argc; ++i)
        times.push_back(std::atof(argv[i]));
    if (times.empty())
        times = {20, 40};
    for (const double seconds : times)
        runFor(folder, seconds);
    return 0;
}
