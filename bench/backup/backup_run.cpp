// qn_bench_backup: the backup's export and import as whole processes, each phase in a
// process of its own so that its peak resident memory is its own.
//   make FOLDER ENTRIES PHOTOS [TEXT]
//                                a journal of ENTRIES entries (about TEXT characters of text
//                                each, 1,500 unless given) and PHOTOS photo files of 300 kB,
//                                one every so many entries
//   export FOLDER ZIP            the program's export: the archive, then the saved copy
//   import ZIP FOLDER            the program's preview and import into a fresh journal
//   preview ZIP FOLDER           the program's preview alone, against the journal in FOLDER
//   compare FOLDER_A FOLDER_B    every row and photo of two journals, byte for byte
// Each phase prints its wall time and its peak resident memory.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

#include "app/features/backup/backup_export.h"
#include "app/features/backup/backup_import.h"
#include "app/photos/photo_file_store.h"
#include "app/store/day_keys.h"
#include "app/store/journal_dao.h"
#include "app/store/journal_database.h"
#include "app/store/photo_repository.h"
#include "app/store/replan_requester.h"
#include "app/store/transaction_runner.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

constexpr int kLongWait = 3'600'000;

// Satisfies the importer's constructor while ignoring its requests, so replanning adds nothing to
// the measured import.
class NoReplans final : public ReplanRequester {
public:
    void requestReplan() override {}
};

// The journal's services on a data folder, as the program wires them.
struct JournalOn {
    // Only the folder and the database are set here; the other members build themselves from their
    // initialisers in declaration order, each on references to members above it. Moving a member
    // above one it refers to would hand it an object that is not yet constructed.
    explicit JournalOn(const QString &folder)
        : dataFolder(folder)
        , db(folder) {
        clock.setNode(QStringLiteral("0123456789abcdef0123456789abcdef"));
    }
    // A destructor's body runs before the members are destroyed, so the clock can still reach the
    // store and the database while it persists. The wait keeps them alive until that is done.
    ~JournalOn() { test::waitFor(clock.persist(), kLongWait); }
    QString dataFolder;
    JournalDatabase db;
    SyncStore syncStore{db};
    HlcClock clock{&syncStore};
    OutboxNotifier notifier{syncStore};
    SyncChangeRecorder recorder{syncStore, clock, notifier};
    JournalDao dao{db, recorder};
    TransactionRunner runner{db, recorder};
    EntryRepository entries{dao};
    TagRepository tags{dao};
    PromptRepository prompts{dao};
    PhotoRepository photos{dao};
    // The closure holds this, so a JournalOn must stay where it was built: a copy or a moved
    // object would still ask the old one for its folder.
    PhotoFileStore files{[this] { return dataFolder; }};
    NoReplans replans;
    // A fixed instant, so the time stamps in the data do not depend on when a phase is run.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);
};

// The process's resident memory split as the kernel counts it: anonymous memory (the
// heap: what the program holds) and file pages mapped in (the journal file that SQLite
// maps, pages the kernel may drop at any time). Sampled, for the peak of each.
class MemorySampler {
public:
    // Takes a sample about every 10 ms until told to stop. A peak that rises and falls between two
    // samples can be missed, unlike the kernel's own maximum that report prints beside it.
    MemorySampler()
        : m_thread([this] {
            while (!m_stop) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }) {}
    // The flag must be set before the join, or the loop would never end; without the join,
    // destroying the running thread would terminate the process. The wait is about one sleep at
    // most.
    ~MemorySampler() {
        m_stop = true;
        m_thread.join();
    }
    // Runs on the sampling thread and, through report, on the main thread, which is why the peaks
    // are atomic. If the status file cannot be opened, the peaks keep their values.
    void sample() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "RssAnon:   2048 kB" is reduced to single spaces and split, and field
            // 1 gives 2048. A line without that field gives 0, which cannot raise a peak.
            const auto kib = [&line] { return line.simplified().split(' ').value(1).toLongLong(); };
            if (line.startsWith("RssAnon:"))
                m_anon = std::max<qint64>(m_anon, kib());
            else if (line.startsWith("RssFile:"))
                m_file = std::max<qint64>(m_file, kib());
        }
    }
    qint64 peakAnonKiB() const { return m_anon; }
    qint64 peakFileKiB() const { return m_file; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_anon{0}, m_file{0};
    // Declared last so that the flag and the peaks are initialised before the thread starts to use
    // them.
    std::thread m_thread;
};

// Set by main before a phase starts; report uses it without a null check.
MemorySampler *g_sampler = nullptr;

// Times run from the start of the given timer, so a second report on the same timer includes the
// first phase. Linux gives ru_maxrss in KiB, so 204,800 prints as 200.0 MiB; it is the highest
// value since the process began, not since the last report.
void report(const char *phase, const QElapsedTimer &timer) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One more sample at this moment, so that a phase shorter than the sampling interval still has
    // figures.
    g_sampler->sample();
    std::printf("%s: %.2f s, peak RSS %.1f MiB (peak anonymous %.1f MiB, peak mapped file "
                "%.1f MiB)\n",
                phase, double(timer.elapsed()) / 1000.0, double(usage.ru_maxrss) / 1024.0,
                double(g_sampler->peakAnonKiB()) / 1024.0,
                double(g_sampler->peakFileKiB()) / 1024.0);
    // Shows the line at once even when the output goes to a pipe or a file, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);
}

int make(const QString &folder, int count, int photoCount, int textLength) {
    JournalOn j(folder);
    QRandomGenerator rng(7);
    // The tags come before the entries, because the drafts below refer to them by id.
    const Tag travel = test::waitFor(j.tags.insertTag(QStringLiteral("Travel"), j.now));
    const Tag home = test::waitFor(j.tags.insertTag(QStringLiteral("Zuhause"), j.now));
    test::waitFor(j.prompts.insertPrompt(QStringLiteral("What went well today?"), j.now));
    const QString words = QStringLiteral(
        "Morning walk by the river, coffee at the corner café, a long call with Ana about the "
        "trip to Lisboa; rain in the afternoon — read on the sofa, ひとこと, cooked soup. ");
    // One buffer serves every photo and is filled completely before each write: four fixed bytes,
    // then random ones. The size is a multiple of four, so no uninitialised byte is left over.
    QByteArray photo(300 * 1024, Qt::Uninitialized);
    // The spacing is rounded down, so the photos may run out before the entries do: 10,000 entries
    // and 3,000 photos give 3, and entries 0 to 8,997 in steps of 3 take them all. With more
    // photos than entries the spacing is 1 and each entry gets one. 0 means no photos and is
    // tested before it is used as a modulus.
    const int every = photoCount > 0 ? std::max(1, count / photoCount) : 0;
    int photosMade = 0;
    // One transaction per 10,000 entries keeps each of them bounded however large the journal is.
    // 25,000 entries make three, the last one holding 5,000.
    for (int start = 0; start < count; start += 10'000) {
        test::waitFor(j.runner.runInTransaction([&](JournalTx &tx) {
            for (int i = start; i < std::min(count, start + 10'000); ++i) {
                EntryDraft d;
                // Four entries share a day, and the times vary between 08:00 and 19:59. Entry 13
                // falls on the fourth day at 09:13.
                d.entryAt =
                    LocalDateTime(QDate(2000, 1, 1).addDays(i / 4), QTime(8 + i % 12, i % 60));
                d.title = QStringLiteral("Entry %1").arg(i);
                // Repeats the sentence often enough to cover the longest cut. With a length of
                // 1,500 the cut varies from 1,400 to 1,599 characters, and the appended number
                // makes entries with the same cut differ.
                d.content = words.repeated(2 + textLength / int(words.size()))
                                .left(textLength - 100 + i % 200) +
                            QString::number(i);
                // The steps 3, 7, 5 and 11 share no factor, so every combination of tags, mood and
                // question occurs; after entry 0, entry 1,155 is the first to have them all.
                if (i % 3 == 0)
                    d.tagIds.insert(travel.id);
                if (i % 7 == 0)
                    d.tagIds.insert(home.id);
                if (i % 5 == 0)
                    d.mood = QnMood::great;
                if (i % 11 == 0)
                    d.promptText = QStringLiteral("What went well today?");
                // Each entry gets its own second as its time, so the stamps differ between entries
                // and compare can tell when they are mixed up.
                const std::int64_t id = JournalDao::insertEntry(tx, d, j.now.addSecs(i));
                if (every > 0 && i % every == 0 && photosMade < photoCount) {
                    const QString uid = newUid();
                    photo[0] = char(0xFF), photo[1] = char(0xD8), photo[2] = char(0xFF),
                    photo[3] = char(0xE0);
                    for (qsizetype k = 4; k + 4 <= photo.size(); k += 4)
                        *reinterpret_cast<quint32 *>(photo.data() + k) = rng.generate();
                    QFile f(j.files.photoFile(uid + QStringLiteral(".jpg")));
                    // A short write counts as a failure too. The throw keeps the row below from
                    // being inserted for a photo that is not fully on disk.
                    if (!f.open(QIODevice::WriteOnly) || f.write(photo) != photo.size())
                        throw std::runtime_error("cannot write a photo");
                    JournalDao::insertPhoto(tx, id, {uid, uid + QStringLiteral(".jpg"), 2048, 1536},
                                            j.now, 0);
                    ++photosMade;
                }
            }
        }),
                      kLongWait);
    }
    std::printf("%d entries, %d photos\n", count, photosMade);
    return 0;
}

// The timer starts before the journal is opened, so opening it counts as part of the export. It is
// not restarted between the two reports: the second one covers building and saving together.
int exportTo(const QString &folder, const QString &zip) {
    QElapsedTimer timer;
    timer.start();
    JournalOn j(folder);
    // Holds the archive until it has been saved to its destination, and is removed with its
    // contents when the function returns.
    QTemporaryDir temp;
    BuildBackupArchive build(j.entries, j.tags, j.prompts, j.files,
                             temp.filePath(QStringLiteral("quillnest_backup")),
                             [&j] { return j.now; });
    const ExportArchiveResult archive = test::waitFor(build.build(), kLongWait);
    report("export, archive built", timer);
    const BackupWriteResult saved = test::waitFor(
        writeExportToDestination(temp.path(), std::make_shared<std::atomic<bool>>(false), {},
                                 archive.zipPath, zip),
        kLongWait);
    // Any result other than saved ends the process with exit code 1 and without the second report.
    if (saved != BackupWriteResult::saved)
        return 1;
    std::printf("%d entries, %d photos, %lld bytes\n", archive.entryCount, archive.photoCount,
                static_cast<long long>(QFileInfo(zip).size()));
    report("export, saved", timer);
    return 0;
}

int importFrom(const QString &zip, const QString &folder) {
    QElapsedTimer timer;
    timer.start();
    JournalOn j(folder);
    // The preview reads the archive against this journal's database and is then handed to the
    // import, so it has to come first. The closure takes its own copy of the path.
    const ImportPreview preview = test::waitFor(
        j.db.run([zip](db::Connection &c) { return previewBackupArchive(c, zip); }), kLongWait);
    report("import, preview", timer);
    ImportBackup importer(j.runner, j.files, j.replans, [&j] { return j.now; });
    const ImportCounts counts = test::waitFor(importer.importBackup(zip, preview), kLongWait);
    std::printf("%d entries, %d photos\n", counts.newEntries, counts.photosAdded);
    // Still the same timer, so this time includes the preview reported above.
    report("import, done", timer);
    return 0;
}

// Stops after the preview and builds no importer, so its peak memory can be set beside that of a
// full import.
int previewOf(const QString &zip, const QString &folder) {
    QElapsedTimer timer;
    timer.start();
    JournalOn j(folder);
    const ImportPreview preview = test::waitFor(
        j.db.run([zip](db::Connection &c) { return previewBackupArchive(c, zip); }), kLongWait);
    std::printf("%lld entries kept: %d new, %d updated, %d unchanged, %d photos, %d left out, "
                "%zu copies skipped\n",
                static_cast<long long>(preview.keptEntries), preview.newEntryCount,
                preview.updatedEntryCount, preview.unchangedCount, preview.newPhotoCount,
                preview.photosLeftOut, preview.skippedCopies.size());
    report("preview", timer);
    return 0;
}

// Passing the open file itself lets the hash read it in pieces, so a large photo is not loaded
// whole.
QByteArray sha256(const QString &path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return hash.result().toHex();
}

// Every text, every tag and question, every photo's hash: a round trip is byte-exact.
int compare(const QString &a, const QString &b) {
    // Entries are paired by position and not looked up by uid, so both journals must list them in
    // the same order.
    JournalOn x(a), y(b);
    std::int64_t after = 0, compared = 0, photos = 0;
    int differences = 0;
    // The second journal has a cursor of its own, because the same entry may have a different row
    // id there.
    std::int64_t afterB = 0;
    // Walks both journals in pages of up to 1,000 entries, so memory does not grow with their
    // size. 2,500 entries take pages of 1,000, 1,000 and 500, then an empty page that ends the
    // loop.
    for (;;) {
        const auto left = test::waitFor(x.entries.entriesWithDetailsAfter(after, 1000), kLongWait);
        const auto right =
            test::waitFor(y.entries.entriesWithDetailsAfter(afterB, 1000), kLongWait);
        // Checked before anything is indexed: the loop below uses the left size for both pages,
        // and an empty left page then means an empty right one as well.
        if (left.size() != right.size()) {
            std::printf("entry counts differ\n");
            return 1;
        }
        if (left.empty())
            break;
        for (size_t i = 0; i < left.size(); ++i) {
            const JournalEntry &p = left[i].entry, &q = right[i].entry;
            // The numbers of tags and photos are compared here, so the two loops below can index
            // both sides with the left size.
            bool same = p.uid == q.uid && p.title == q.title && p.content == q.content &&
                        p.entryAt == q.entryAt && p.mood == q.mood &&
                        p.promptText == q.promptText && p.createdAt == q.createdAt &&
                        p.updatedAt == q.updatedAt && left[i].tags.size() == right[i].tags.size() &&
                        left[i].photos.size() == right[i].photos.size();
            for (size_t t = 0; same && t < left[i].tags.size(); ++t)
                same = left[i].tags[t].uid == right[i].tags[t].uid &&
                       left[i].tags[t].name == right[i].tags[t].name;
            // Runs only while everything before it matched, so files are not hashed for an entry
            // already known to differ. The photo count therefore covers the photos actually
            // compared.
            for (size_t k = 0; same && k < left[i].photos.size(); ++k) {
                same = left[i].photos[k].uid == right[i].photos[k].uid &&
                       sha256(x.files.photoFile(left[i].photos[k].fileName)) ==
                           sha256(y.files.photoFile(right[i].photos[k].fileName));
                ++photos;
            }
            // The count goes up for each differing entry, but only the first five are named, which
            // keeps the output short for two unrelated journals.
            if (!same && ++differences <= 5)
                std::printf("entry %s differs\n", qPrintable(p.uid));
            ++compared;
        }
        // Each cursor moves to the last id of its own page; the next query continues after it.
        after = left.back().entry.id;
        afterB = right.back().entry.id;
    }
    const auto tagsA = test::waitFor(x.tags.listTags()), tagsB = test::waitFor(y.tags.listTags());
    const auto promptsA = test::waitFor(x.prompts.listPrompts()),
               promptsB = test::waitFor(y.prompts.listPrompts());
    // The sizes come first, so the loops below are skipped when the lists cannot be indexed in
    // step. Tags and questions are paired by position, like the entries.
    bool sameLists = tagsA.size() == tagsB.size() && promptsA.size() == promptsB.size();
    for (size_t i = 0; sameLists && i < tagsA.size(); ++i)
        sameLists = tagsA[i].uid == tagsB[i].uid && tagsA[i].name == tagsB[i].name;
    for (size_t i = 0; sameLists && i < promptsA.size(); ++i)
        sameLists = promptsA[i].uid == promptsB[i].uid && promptsA[i].text == promptsB[i].text;
    std::printf("%lld entries and %lld photos compared: %s\n", static_cast<long long>(compared),
                static_cast<long long>(photos),
                differences == 0 && sameLists ? "identical" : "DIFFERENT");
    // The exit code follows the printed verdict, so a script can rely on it: 0 for identical, 1
    // for any difference.
    return differences == 0 && sameLists ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Created before a phase starts and destroyed after it has returned, so sampling covers the
    // whole phase, including the closing of its journal.
    MemorySampler sampler;
    g_sampler = &sampler;
    const QStringList args = app.arguments();
    // value gives a default instead of failing when there is no argument, so a bare call falls
    // through to the usage text.
    const QString mode = args.value(1);
    try {
        // The sizes include the program's name: make with its three required arguments has 5, and
        // 6 with the text length.
        if (mode == QLatin1String("make") && (args.size() == 5 || args.size() == 6))
            return make(args[2], args[3].toInt(), args[4].toInt(),
                        args.size() == 6 ? args[5].toInt() : 1500);
        if (mode == QLatin1String("export") && args.size() == 4)
            return exportTo(args[2], args[3]);
        if (mode == QLatin1String("import") && args.size() == 4)
            return importFrom(args[2], args[3]);
        if (mode == QLatin1String("preview") && args.size() == 4)
            return previewOf(args[2], args[3]);
        if (mode == QLatin1String("compare") && args.size() == 4)
            return compare(args[2], args[3]);
    } catch (const std::exception &e) {
        // Exceptions that reach main, such as a photo that cannot be written, become a message and
        // exit code 1.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: qn_bench_backup make FOLDER ENTRIES PHOTOS [TEXT] | export FOLDER ZIP | "
                 "import ZIP FOLDER | preview ZIP FOLDER | compare FOLDER_A FOLDER_B\n");
    // A code of its own for a wrong call, distinct from the 1 of a failed phase or of journals
    // that differ.
    return 2;
}
