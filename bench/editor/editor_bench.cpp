// Keystroke to stored: from a typed character to its row committed, through the editor
// over a 100,000-entry journal, beside the bare UPDATE of the same row by the SQLite C
// API. The first figure leaves out the editor's 600 ms pause before it writes (its timer
// fires at once), so it is the save path alone; the second keeps the pause.
// The UI thread's longest stall while saving is measured with a 1 ms heartbeat.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <sqlite3.h>

#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "app/store/journal_dao.h"
#include "app/store/row_records.h"
#include "app/store/tag_use_cases.h"
#include "app/store/text_fold.h"
#include "app/store/transaction_runner.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// The benchmarks pick rows as 1 + bounded(kEntries), so they count on the fill having given its
// rows the ids 1 to 100,000.
constexpr int kEntries = 100'000;
constexpr int kEdits = 200;

// Every timer fires on the next turn of the event loop.
class PromptTimers final : public EditorTimers {
public:
    std::unique_ptr<EditorTimer> singleShot(int, std::function<void()> fire) override {
        return QtEditorTimers().singleShot(0, std::move(fire));
    }
    std::int64_t elapsedMs() const override { return m_clock.elapsed(); }
    // The clock has to run before elapsedMs() is asked, since QElapsedTimer gives no defined value
    // until it is started.
    PromptTimers() { m_clock.start(); }

private:
    QElapsedTimer m_clock;
};

struct NoFiles final : PhotoFileDeleter {
    void deletePhotoFile(const QString &) override {}
};

// Members are destroyed in reverse order: the DAO, recorder and clock go before the store and
// database they refer to, and the folder goes last. New members belong below whatever they refer
// to.
struct Journal {
    QTemporaryDir dir;
    std::unique_ptr<JournalDatabase> db;
    std::unique_ptr<SyncStore> syncStore;
    std::unique_ptr<HlcClock> hlc;
    std::unique_ptr<OutboxNotifier> notifier;
    std::unique_ptr<SyncChangeRecorder> recorder;
    std::unique_ptr<JournalDao> dao;

    Journal() {
        db = std::make_unique<JournalDatabase>(dir.path());
        QRandomGenerator rng(7);
        auto fill = [&rng](db::Connection &c) {
            const QString hlc =
                QStringLiteral("0000000000000-0000-00000000000000000000000000000000");
            for (int i = 0; i < kEntries; ++i) {
                EntryModelCompanion row;
                row.uid = newUid();
                // Three entries a day at 8, 9 and 10 o'clock: i = 4 gives 4 / 3 = 1 day after the
                // first and 8 + 1 = 9, so 2 January 2015 at 09:00.
                row.entryAt = LocalDateTime(QDate(2015, 1, 1).addDays(i / 3), QTime(8 + i % 3, 0));
                row.dayKey = dayKeyOf(*row.entryAt);
                row.title = QStringLiteral("Entry %1").arg(i);
                QString content;
                // Each word has 9 to 11 characters with its space, so the text stops growing at
                // 600 to 610.
                while (content.size() < 600)
                    content += QStringLiteral("palavra%1 ").arg(rng.bounded(500));
                row.content = content;
                row.promptText = std::optional<QString>();
                row.mood = std::optional<std::int64_t>(1 + i % 5);
                row.searchText = searchTextOf(*row.title, QString(), content);
                row.createdAt = QDateTime::fromSecsSinceEpoch(1'420'000'000 + i);
                row.updatedAt = row.createdAt;
                row.hlc = hlc;
                insertRow(c, entryModelTable(), companionColumns(row));
            }
        };
        // One transaction holds all rows, which spares a commit for each. The fill captures rng by
        // reference, so the constructor must wait here until it has finished.
        qn::test::waitFor(db->transaction(std::move(fill)), 600000);
        // The sync parts come after the fill, which writes its rows by insertRow and past the
        // recorder. They refer to the ones built above them, so this order has to stay.
        syncStore = std::make_unique<SyncStore>(*db);
        hlc = std::make_unique<HlcClock>(syncStore.get());
        notifier = std::make_unique<OutboxNotifier>(*syncStore);
        recorder = std::make_unique<SyncChangeRecorder>(*syncStore, *hlc, *notifier);
        dao = std::make_unique<JournalDao>(*db, *recorder);
    }
    QString path() const { return dir.filePath(QStringLiteral("quillnest.sqlite")); }
};

Journal &journal() {
    // Built on the first call, before any timed step, then shared: a later benchmark finds the
    // rows as the earlier ones left them.
    static Journal j;
    return j;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper of the two middle values: for 200 timings v[100],
    // the 101st smallest.
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(benchmark::State &state, const std::vector<double> &ms) {
    state.counters["median_ms"] = median(ms);
    state.counters["worst_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

// Each iteration opens a random entry, types one letter and waits for the commit; timers decides
// whether the pause is kept. What the parts refer to is declared before the editor, so it outlives
// it.
void keystrokeToStored(benchmark::State &state, EditorTimers &timers) {
    Journal &j = journal();
    RecordedReplanRequests replans;
    Clock clock;
    NoFiles files;
    SignedOutDeviceNames names;
    EntryRepository entries(*j.dao);
    TagRepository tags(*j.dao);
    PromptRepository prompts(*j.dao);
    TransactionRunner runner(*j.db, *j.recorder);
    StoreClock storeClock = [] { return QDateTime::currentDateTime(); };
    EntryEditorParts s;
    s.clock = &clock;
    s.watchEntry = std::make_unique<WatchEntry>(entries);
    s.saveEntry = std::make_unique<SaveEntry>(runner, replans, storeClock);
    s.updateEntryMeta =
        std::make_unique<UpdateEntryMeta>(entries, tags, runner, replans, storeClock);
    s.discardEmptyEntry = std::make_unique<DiscardEmptyEntry>(runner, replans);
    s.deleteEntry = std::make_unique<DeleteEntry>(entries, files, replans);
    s.listTags = std::make_unique<ListTags>(tags);
    s.listPrompts = std::make_unique<ListPrompts>(prompts);
    s.photosFolder = [&j] { return j.dir.filePath(QStringLiteral("photos")); };
    s.deviceNames = &names;
    s.timers = &timers;
    EntryEditorController editor(std::move(s));

    // The heartbeat: the longest gap between 1 ms ticks is the UI thread's longest stall.
    QElapsedTimer beat;
    double worstStall = 0;
    double worstKeystroke = 0;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        // The 1 ms a tick should take is subtracted: a gap of 5.2 ms counts as a stall of 4.2.
        worstStall = std::max(worstStall, beat.nsecsElapsed() / 1e6 - 1.0);
        beat.restart();
    });

    std::vector<double> ms;
    QRandomGenerator rng(11);
    std::int64_t serial = 0;
    for (auto _ : state) {
        const std::int64_t id = 1 + rng.bounded(kEntries);
        editor.add(OpenEntryRequested{id, false, std::nullopt, ++serial});
        qn::test::waitUntil(
            [&] {
                // ready alone could still describe the entry of the round before; the serial ties
                // the state to this request, and an empty queue keeps earlier events out of the
                // timed part.
                return editor.state().status == EntryEditorStatus::ready &&
                       editor.state().requestSerial == serial && editor.queuePending() == 0;
            },
            10000);
        // Adding to the loaded text makes each edit a real change, even when the same entry is
        // drawn twice.
        const QString content = editor.currentContent() + QStringLiteral("x");
        bool stored = false;
        // Connected only once the entry has loaded, just before typing. The lambda refers to this
        // round's stored, so it is disconnected before the round ends.
        auto committed = QObject::connect(j.db.get(), &JournalDatabase::tablesChanged,
                                          [&](const QSet<QString> &t) {
                                              if (t.contains(QStringLiteral("entry_model")))
                                                  stored = true;
                                          });
        beat.start();
        heart.start(1);
        QElapsedTimer typed;
        typed.start();
        editor.add(EditorTextChanged{std::nullopt, content});
        worstKeystroke = std::max(worstKeystroke, typed.nsecsElapsed() / 1e6);
        qn::test::waitUntil([&] { return stored; }, 10000);
        const double elapsed = typed.nsecsElapsed() / 1e6;
        heart.stop();
        QObject::disconnect(committed);
        // Google Benchmark takes seconds: 12.5 ms is passed as 0.0125.
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    // The editor has to finish its work while the repositories, runner and clock on this stack
    // still exist.
    qn::test::waitFor(editor.closeEditor());
    report(state, ms);
    state.counters["keystroke_handler_worst_ms"] = worstKeystroke;
    state.counters["ui_stall_worst_ms"] = worstStall;
}

void BM_KeystrokeToStored_Editor(benchmark::State &state) {
    PromptTimers timers;
    keystrokeToStored(state, timers);
}

// The same with the real 600 ms pause: what a user's keystroke waits before it is stored.
void BM_KeystrokeToStored_EditorWithPause(benchmark::State &state) {
    QtEditorTimers timers;
    keystrokeToStored(state, timers);
}

void bindText(sqlite3_stmt *s, int i, const QString &t) {
    // SQLite wants the length in bytes, two for each UTF-16 unit: "Entry 42" is 8 units, 16 bytes.
    // SQLITE_TRANSIENT makes it copy the text, since the search text bound below is a temporary
    // gone before the step.
    sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
}

// The same write bare: one prepared UPDATE of title, text, search text, time and stamp,
// committed on its own, on this thread.
void BM_KeystrokeToStored_RawUpdate(benchmark::State &state) {
    Journal &j = journal();
    sqlite3 *db = nullptr;
    sqlite3_open(j.path().toUtf8().constData(), &db);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(
        db,
        "UPDATE entry_model SET title = ?, content = ?, search_text = ?, updated_at = ?, hlc = ? "
        "WHERE id = ?",
        -1, &update, nullptr);
    std::vector<double> ms;
    QRandomGenerator rng(11);
    const QString hlc = QStringLiteral("1735689600000-0000-0123456789abcdef0123456789abcdef");
    for (auto _ : state) {
        const std::int64_t id = 1 + rng.bounded(kEntries);
        const QString title = QStringLiteral("Entry %1").arg(id);
        const QString content = QStringLiteral("palavra x %1").arg(rng.generate());
        QElapsedTimer t;
        // The timing runs from BEGIN to COMMIT and takes in the binding and the folding of the
        // search text, but not the making of title and content.
        t.start();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        bindText(update, 1, title);
        bindText(update, 2, content);
        bindText(update, 3, searchTextOf(title, QString(), content));
        sqlite3_bind_int64(update, 4, QDateTime::currentSecsSinceEpoch());
        bindText(update, 5, hlc);
        sqlite3_bind_int64(update, 6, id);
        sqlite3_step(update);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next round depends on this.
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double elapsed = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    // The statement goes first: sqlite3_close returns SQLITE_BUSY and leaves the connection open
    // while one is not finalized.
    sqlite3_finalize(update);
    sqlite3_close(db);
    report(state, ms);
}

} // namespace

BENCHMARK(BM_KeystrokeToStored_Editor)
    ->Iterations(kEdits)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Each round waits out the 600 ms pause, so 20 rounds take at least 12 s where 200 would take two
// minutes.
BENCHMARK(BM_KeystrokeToStored_EditorWithPause)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeToStored_RawUpdate)
    ->Iterations(kEdits)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
