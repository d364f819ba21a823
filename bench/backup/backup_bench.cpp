// Backup figures on a 10,000-entry journal with 2,000 photos of 500 kB (about 1 GB):
// our export beside writing the same files into a zip with libzip directly, and the
// import of that archive into an empty journal beside the store's bulk insert of the
// same rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <zip.h>

#include "tests/backup/backup_journal.h"

namespace {

using namespace qn;

// 10,000 / 2,000 = 5, so entries 0, 5, 10 and so on up to 9,995 carry one photo each, 2,000 in
// all. The division must stay exact and non-zero, because its result is used as the modulus that
// selects these entries.
constexpr int kEntries = 10'000;
constexpr int kPhotos = 2'000;
constexpr int kPhotoBytes = 500 * 1024;

// The filled journal that the benchmarks share, with a temporary folder for the archives they
// write. zip stays empty until the export benchmark has stored the path of its archive there.
struct Source {
    test::Journal journal;
    QTemporaryDir tmp;
    QString zip;
    std::vector<std::pair<QString, QString>> photoFiles;
    QString json;
    Source() {
        // The fixed seed gives the same photo bytes on each run. Random bytes hardly compress,
        // much like real photo files.
        QRandomGenerator rng(7);
        QByteArray photo(kPhotoBytes, Qt::Uninitialized);
        auto body = [&](JournalTx &tx) {
            // Three entries share a day (i / 3), so the last one, 9,999, falls 3,333 days after
            // the first.
            for (int i = 0; i < kEntries; ++i) {
                EntryDraft d = journal.draft(QStringLiteral("Entry %1").arg(i),
                                             LocalDateTime(2020, 1, 1).date.addDays(i / 3));
                d.content = QString(400, QLatin1Char('x'));
                const std::int64_t id = JournalDao::insertEntry(tx, d, journal.now);
                if (i % (kEntries / kPhotos) == 0) {
                    const QString uid = newUid();
                    // Fills the buffer four bytes at a time. 512,000 is a multiple of four, so the
                    // last write ends exactly at the end of the buffer; another photo size must
                    // keep that.
                    for (qsizetype k = 0; k < photo.size(); k += 4)
                        *reinterpret_cast<quint32 *>(photo.data() + k) = rng.generate();
                    QFile f(journal.files.photoFile(uid + ".jpg"));
                    f.open(QIODevice::WriteOnly);
                    f.write(photo);
                    JournalDao::insertPhoto(tx, id, {uid, uid + ".jpg", 2048, 1536}, journal.now,
                                            0);
                    photoFiles.emplace_back(journal.files.photoFile(uid + ".jpg"), uid);
                }
            }
        };
        // The body refers to locals of this constructor, so the transaction has to finish before
        // the constructor returns.
        test::waitFor(journal.runner.runInTransaction(std::move(body)), 600000);
    }
};

// Built by whichever benchmark asks first. Each benchmark asks before its timing loop, so filling
// the journal is not part of a figure.
Source &source() {
    static Source s;
    return s;
}

double gib(qint64 bytes) {
    return double(bytes) / (1 << 30);
}

// Reads the journal and writes the archive in each round. The path left in s.zip is what the
// import benchmark reads later.
void BM_Export_Ours(benchmark::State &state) {
    Source &s = source();
    qint64 bytes = 0;
    for (auto _ : state) {
        BuildBackupArchive build(s.journal.entries, s.journal.tags, s.journal.prompts,
                                 s.journal.files, s.tmp.filePath("ours"),
                                 [&s] { return s.journal.now; });
        const ExportArchiveResult r = test::waitFor(build.build(), 600000);
        s.zip = r.zipPath;
        bytes = QFileInfo(r.zipPath).size();
    }
    // The size of the last archive stands for each round; kIsRate divides the total by the
    // measured time.
    state.counters["GiB_per_s"] =
        benchmark::Counter(gib(bytes) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Export_LibzipDirect(benchmark::State &state) {
    Source &s = source();
    // Stands in for the journal's JSON by size only: one repeated character deflates to almost
    // nothing, so the figure is mostly the cost of the photos.
    const QByteArray json(3'000'000, '{');
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString path = s.tmp.filePath("direct.zip");
        int code = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        // The final 0 of zip_source_buffer leaves the buffer with the caller, so json must live
        // until zip_close has read it.
        zip_int64_t i = zip_file_add(z, "backup.json",
                                     zip_source_buffer(z, json.constData(), json.size(), 0), 0);
        zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0);
        for (const auto &[file, uid] : s.photoFiles) {
            i = zip_file_add(z, ("photos/" + uid + ".jpg").toUtf8().constData(),
                             zip_source_file(z, QFile::encodeName(file).constData(), 0, -1), 0);
            zip_set_file_compression(z, i, ZIP_CM_STORE, 0);
        }
        // libzip reads the sources and writes the archive here; the calls before it only queue the
        // entries.
        zip_close(z);
        bytes = QFileInfo(path).size();
    }
    state.counters["GiB_per_s"] =
        benchmark::Counter(gib(bytes) * state.iterations(), benchmark::Counter::kIsRate);
}

// The program's own zip writer without the journal read, to show how much of the export is spent
// on writing.
void BM_WriteBackupZip_Only(benchmark::State &state) {
    Source &s = source();
    const QString json(3'000'000, QLatin1Char('{'));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeBackupZip(json, s.photoFiles, s.tmp.filePath("only.zip")));
}

void BM_ReadWholeJournal(benchmark::State &state) {
    Source &s = source();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::waitFor(s.journal.entries.allEntriesWithDetails(), 600000));
}

void BM_Import_Ours(benchmark::State &state) {
    Source &s = source();
    // An error set before the loop makes the loop run zero times, so the import never starts on an
    // empty path. This happens when a filter leaves the export benchmark out.
    if (s.zip.isEmpty())
        state.SkipWithError("run the export first");
    for (auto _ : state) {
        // Creating and destroying the target journal is kept off the clock; the preview and the
        // import are both on it. Each round needs a new journal, or the second would find its
        // entries already there.
        state.PauseTiming();
        auto target = std::make_unique<test::Journal>();
        state.ResumeTiming();
        const ImportPreview preview = target->previewOf(s.zip);
        const ImportCounts c = test::waitFor(target->importer.importBackup(s.zip, preview), 600000);
        benchmark::DoNotOptimize(c);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

// The comparison for the import: plain inserts in one transaction, then file copies, with no
// archive to read and no preview.
void BM_Import_BulkInsertOfTheSameRows(benchmark::State &state) {
    Source &s = source();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<test::Journal>();
        state.ResumeTiming();
        auto body = [&](JournalTx &tx) {
            for (int i = 0; i < kEntries; ++i) {
                EntryDraft d = target->draft(QStringLiteral("Entry %1").arg(i));
                d.content = QString(400, QLatin1Char('x'));
                const std::int64_t id = JournalDao::insertEntry(tx, d, target->now);
                if (i % (kEntries / kPhotos) == 0) {
                    const QString uid = newUid();
                    JournalDao::insertPhoto(tx, id, {uid, uid + ".jpg", 2048, 1536}, target->now,
                                            0);
                }
            }
        };
        test::waitFor(target->runner.runInTransaction(std::move(body)), 600000);
        // The same photo bytes copied into the photos folder.
        for (const auto &[file, uid] : s.photoFiles)
            QFile::copy(file, target->files.photoFile(uid + ".jpg"));
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

// Benchmarks run in the order of registration, so the export has to stay above the import that
// reads its archive. UseRealTime bases the rates on wall time, which includes the time this thread
// spends waiting.
BENCHMARK(BM_Export_Ours)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Export_LibzipDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WriteBackupZip_Only)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ReadWholeJournal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Import_Ours)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Import_BulkInsertOfTheSameRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen lets the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
