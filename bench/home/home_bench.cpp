// Home window figures over a generated journal.
//   qn_bench_home first-page   whole process: start → the timeline's first rows painted
//                              (the journal and settings come from XDG_* as the app reads them)
//   qn_bench_home scroll DIR   frame times while the timeline scrolls through 1,000 rows
//   qn_bench_home search DIR   a word typed letter by letter until its page is painted, with
//                              the search index built and with the plain scan
//   qn_bench_home refresh DIR N [new]  the timeline's refresh after an editor save with N
//                              entries loaded ("all": every entry): UI-thread time and its
//                              longest event, and the resident memory over 100 saves ("new":
//                              each save writes a new entry on top instead)
//                              (QN_BENCH_FULL_RELOAD=1: the list read anew after each save)
//   qn_bench_home filter DIR COMMON RARE  filter changes with the first page shown: a common
//                              and a rare tag (their ids), a mood, a word, photos and back
//                              to none, each until its rows and counts are shown; the
//                              UI thread's longest event, and the tag menu's first opening
//   qn_bench_home burst DIR N BATCH [LOADED]  N entries written in transactions of BATCH,
//                              back to back, as a sync pull (100) or an import (everything
//                              at once) writes them, with the timeline (LOADED entries read
//                              first, "all": every one) and the calendar shown: the UI
//                              thread's longest event until both show the writes
// With QN_BENCH_EVENTS, every outermost event longer than 8 ms is named on standard error.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "app/desktop_app.h"
#include "app/home/calendar_controller.h"
#include "app/home/calendar_pane.h"
#include "app/home/home_layout.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/l10n/localization_delegates.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "app/start_application.h"
#include "app/store/entry_repository.h"
#include "app/store/entry_use_cases.h"
#include "app/store/journal_dao.h"
#include "app/store/search_index.h"
#include "app/store/tag_repository.h"
#include "app/store/transaction_runner.h"
#include "desktop_qn/dt_select.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

class NoRecorder final : public JournalChangeRecorder {
public:
    QCoro::Task<> ready() override { co_return; }
    QString nowText() override { return {}; }
    void enqueue(db::Connection &, const QString &, const QStringList &) override {}
};

// Quits once a timeline list with rows has painted.
class FirstRows : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || m_seen)
            return false;
        auto *viewport = qobject_cast<QWidget *>(watched);
        auto *list =
            viewport ? qobject_cast<TimelineRowsView *>(viewport->parentWidget()) : nullptr;
        if (list && list->paintedRows() > 0) {
            m_seen = true;
            // Not quit(): in Qt 6 it asks the windows to close first, and the window's
            // close waits for the program's own quit, which the bench does not run.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int firstPage(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setQuitOnLastWindowClosed(false);
    FirstRows first;
    app.installEventFilter(&first);
    EngineView view;
    view.resize(1280, 820);
    Engine::instance().setView(&view);
    startApplication();
    QTimer::singleShot(30000, qApp, [] {
        std::fprintf(stderr, "bench: no timeline rows within 30 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

struct Rig {
    QTemporaryDir settingsDir;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(settingsDir.filePath("p.ini"));
    PendingSettingsSyncMark mark;
    std::unique_ptr<JournalDatabase> db;
    NoRecorder recorder;
    std::unique_ptr<JournalDao> dao;
    std::unique_ptr<EntryRepository> entries;
    std::unique_ptr<TagRepository> tags;
    std::unique_ptr<HomeLayout> layout;
    std::unique_ptr<TimelineController> timeline;
    QWidget root;
    TimelineListView *view = nullptr;
    std::unique_ptr<CalendarController> calendar;
    CalendarPane *calendarPane = nullptr;

    // Pages are read until at least loadAtLeast entries are loaded (or all are) before
    // the list is shown. With a cache folder the search index there is built whole first,
    // as the program's idle time has built it once the window is up.
    explicit Rig(const QString &folder, int loadAtLeast = 0, bool withCalendar = false,
                 const QString &cacheFolder = {}) {
        db = std::make_unique<JournalDatabase>(folder);
        if (!cacheFolder.isEmpty()) {
            db->setCacheFolder(cacheFolder);
            test::waitFor(db->run([](db::Connection &c) { SearchIndex::of(c)->finish(c); }),
                          3'600'000);
        }
        dao = std::make_unique<JournalDao>(*db, recorder);
        entries = std::make_unique<EntryRepository>(*dao);
        tags = std::make_unique<TagRepository>(*dao);
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(400, 900);
        layout = std::make_unique<HomeLayout>(
            std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark), HomeSection::timeline);
        TimelineParts s;
        s.now = [] { return QDateTime::currentDateTime(); };
        auto watching = std::make_shared<WatchJournalChanges>(*entries);
        // QN_BENCH_FULL_RELOAD: changes that name no entries, so each one reads the list anew.
        const bool fullReload = qEnvironmentVariableIsSet("QN_BENCH_FULL_RELOAD");
        s.watchJournalChanges = [watching,
                                 fullReload](std::function<void(const JournalChange &)> on) {
            auto *context = new QObject();
            watching->subscribeChanges(
                context, [on = std::move(on), fullReload](const JournalChange &change) {
                    JournalChange told = change;
                    if (fullReload)
                        told.entryIds.reset();
                    on(told);
                });
            return Subscription([context] { delete context; });
        };
        s.loadEntryChanges = [this](EntryChangesRequest r,
                                    ReadLane lane) -> QCoro::Task<EntryChanges> {
            return entries->loadEntryChanges(r, std::move(lane));
        };
        s.loadEntriesPage = [this](EntryPageRequest r, ReadLane lane) -> QCoro::Task<EntryPage> {
            return entries->loadEntriesPage(r, std::move(lane));
        };
        s.loadDayIndex = [this](EntryFilter f, ReadLane lane) -> QCoro::Task<DayIndex> {
            return entries->loadDayIndex(f, std::move(lane));
        };
        s.listTags = [this]() -> QCoro::Task<std::vector<Tag>> { return tags->listTags(); };
        const JournalChangeWatch watch = s.watchJournalChanges;
        timeline = std::make_unique<TimelineController>(std::move(s));
        timeline->add(TimelineStarted{});
        settle([&] { return timeline->state().status == TimelineListStatus::ready; }, 30000);
        while (timeline->state().hasMore && int(timeline->state().entries->size()) < loadAtLeast) {
            const std::size_t n = timeline->state().entries->size();
            timeline->add(TimelineNextPageRequested{});
            settle([&] { return timeline->state().entries->size() > n; }, 30000);
        }
        view = new TimelineListView(*timeline, *layout, &root);
        view->setGeometry(root.rect());
        if (withCalendar) {
            CalendarParts c;
            c.now = [] { return QDateTime::currentDateTime(); };
            c.watchJournalChanges = watch;
            c.monthMoods = [this](QString first, QString last) {
                return entries->monthMoods(std::move(first), std::move(last));
            };
            c.entriesOfDay = [this](QString key, std::vector<std::int64_t> known) {
                return entries->entriesOfDay(std::move(key), std::move(known));
            };
            calendar = std::make_unique<CalendarController>(std::move(c));
            calendar->add(CalendarStarted{});
            root.resize(800, 900);
            calendarPane = new CalendarPane(*calendar, *layout, &root);
            calendarPane->setGeometry(400, 0, 400, 900);
            settle([&] { return calendar->state().loadedDay.has_value(); }, 30000);
        }
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            std::fprintf(stderr, "bench: the window did not show\n");
        settle([] { return false; }, 100);
    }
    static bool settle(const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
};

void report(const char *what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))];
    };
    std::printf("%s: n=%zu mean=%.2f ms p50=%.2f p99=%.2f max=%.2f\n", what, ms.size(),
                sum / double(ms.size()), at(0.5), at(0.99), ms.back());
}

int scroll(int argc, char **argv, const QString &folder) {
    QApplication app(argc, argv);
    Rig rig(folder);
    QScrollBar *bar = rig.view->list()->verticalScrollBar();
    const int step = int(rig.view->metrics().entryRowHeight);
    std::vector<double> frames;
    std::vector<double> pagedFrames;
    int rows = 0;
    // One row per frame, as a wheel or a held arrow key scrolls; the page requests that
    // painting near the end makes are handled between frames, as the event loop would.
    while (rows < 1000) {
        const std::size_t before = rig.timeline->state().rows->size();
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + step);
        rig.view->list()->viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        frames.push_back(ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (rig.timeline->state().rows->size() != before)
            pagedFrames.push_back(ms);
        // Wait for a page being read, as the user would see the loading row meanwhile.
        Rig::settle([&] { return !rig.timeline->state().loadingMore; }, 5000);
        ++rows;
    }
    report("scroll frame (repaint after one row)", frames);
    std::printf("rows loaded after scrolling: %zu (pages of 60 entries)\n",
                rig.timeline->state().rows->size());
    // The append itself: model insertion and offsets of the new tail, timed on its own.
    std::vector<double> appends;
    for (int i = 0; i < 10 && rig.timeline->state().hasMore; ++i) {
        QElapsedTimer t;
        t.start();
        const std::size_t n = rig.timeline->state().entries->size();
        rig.timeline->add(TimelineNextPageRequested{});
        Rig::settle([&] { return rig.timeline->state().entries->size() > n; }, 5000);
        appends.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("next page read and appended (query included)", appends);
    return 0;
}

void searchWords(Rig &rig, const char *how) {
    auto *field = qobject_cast<QLineEdit *>(rig.view->searchEditor());
    const QStringList words{QStringLiteral("garden"), QStringLiteral("quixotic"),
                            QStringLiteral("coffee walk")};
    for (const QString &word : words) {
        field->clear();
        Rig::settle(
            [&] {
                return rig.timeline->state().filter.text.isEmpty() &&
                       rig.timeline->state().status == TimelineListStatus::ready;
            },
            5000);
        Rig::settle([] { return false; }, 200);
        const auto rowsBefore = rig.timeline->state().rows;
        field->setFocus();
        // Letter by letter, 60 ms apart: faster than the debounce, so one query is sent.
        QElapsedTimer t;
        for (int i = 0; i < word.size(); ++i) {
            QTest::keyClick(field, word[i].toLatin1());
            if (i + 1 < word.size())
                Rig::settle([] { return false; }, 60);
        }
        t.start();
        rig.view->list()->resetPaintedRows();
        Rig::settle(
            [&] {
                return rig.timeline->state().filter.text == word &&
                       rig.timeline->state().rows != rowsBefore;
            },
            10000);
        rig.view->list()->viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("search \"%s\", %s: last key → page shown %.1f ms (150 ms of it is the "
                    "debounce), %zu rows, %lld matches\n",
                    qPrintable(word), how, ms, rig.timeline->state().rows->size(),
                    static_cast<long long>(rig.timeline->state().dayIndex.total));
    }
}

// Each word once with the search index beside the journal, as the program searches, and
// once with the plain scan it falls back to while the index is not built yet.
int search(int argc, char **argv, const QString &folder) {
    QApplication app(argc, argv);
    QTemporaryDir cache;
    for (const bool indexed : {true, false}) {
        Rig rig(folder, 0, false, indexed ? cache.path() : QString());
        searchWords(rig, indexed ? "with the index" : "plain scan");
    }
    return 0;
}

// The longest single event and the sum of every outermost event handled on the UI
// thread, from begin() on.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        static const bool named = qEnvironmentVariableIsSet("QN_BENCH_EVENTS");
        const int type = event->type();
        // Named first: the event may delete its receiver.
        const QByteArray name = named ? QByteArray(receiver->metaObject()->className()) + " (" +
                                            receiver->objectName().toUtf8() + ")"
                                      : QByteArray();
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        m_busy += ms;
        m_longest = std::max(m_longest, ms);
        if (named && ms > 8)
            std::fprintf(stderr, "event %d to %s: %.2f ms\n", type, name.constData(), ms);
        return r;
    }
    void begin() { m_busy = m_longest = 0; }
    double busy() const { return m_busy; }
    double longest() const { return m_longest; }

private:
    int m_depth = 0;
    double m_busy = 0;
    double m_longest = 0;
};

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

int refresh(int argc, char **argv, const QString &folder, int loadAtLeast, bool writeNew) {
    TimedApplication app(argc, argv);
    Rig rig(folder, loadAtLeast);
    RecordedReplanRequests replans;
    TransactionRunner runner(*rig.db, rig.recorder);
    SaveEntry save(runner, replans, [] { return QDateTime::currentDateTime(); });
    const auto loaded = rig.timeline->state().entries;
    std::printf("entries loaded: %zu, rows: %zu\n", loaded->size(),
                rig.timeline->state().rows->size());
    // The entry the editor has open: one near the top, where the list shows it.
    const EntryWithDetails open = (*loaded)[std::min<std::size_t>(3, loaded->size() - 1)];
    rig.layout->openEntry(open.entry.id);
    Rig::settle([] { return false; }, 200);
    std::vector<double> busy, longest, resident;
    int painted = 0;
    const double residentBefore = residentMiB();
    for (int i = 0; i < 100; ++i) {
        EntryDraft draft;
        draft.entryAt = open.entry.entryAt;
        draft.title = open.entry.title;
        draft.content = open.entry.content + QStringLiteral(" and one more word, %1").arg(i);
        std::optional<std::int64_t> saved = open.entry.id;
        if (writeNew) {
            // A new entry's first save, on top of the list.
            draft.entryAt = LocalDateTime(QDate::currentDate(), QTime(23, 0, i % 60));
            saved.reset();
        }
        app.begin();
        rig.view->list()->resetPaintedRows();
        const auto status = qn::test::waitFor(save.saveEntry({draft, saved}), 10000);
        if (status.status != (writeNew ? SaveEntryStatus::created : SaveEntryStatus::updated))
            std::fprintf(stderr, "bench: the save did not write the entry\n");
        const bool shown = Rig::settle(
            [&] {
                const int at = rig.timeline->state().indexOfEntry(*status.entryId);
                return at >= 0 && (*rig.timeline->state().entries)[std::size_t(at)].entry.content ==
                                      draft.content;
            },
            20000);
        if (!shown)
            std::fprintf(stderr, "bench: the save never showed\n");
        // The frame that shows it, and anything else the refresh left queued.
        Rig::settle([] { return false; }, 30);
        if (rig.view->list()->paintedRows() == 0)
            std::fprintf(stderr, "bench: the saved row was not painted\n");
        painted += rig.view->list()->paintedRows();
        busy.push_back(app.busy());
        longest.push_back(app.longest());
        resident.push_back(residentMiB());
    }
    std::printf("rows painted per save: %.1f\n", painted / 100.0);
    report("UI-thread time from the save to its row painted", busy);
    report("longest single UI-thread event in that time", longest);
    std::printf("resident memory: %.0f MiB before the saves, %.0f after 10, %.0f after 100 "
                "(%+.1f %% from 10 to 100), highest %.0f\n",
                residentBefore, resident[9], resident.back(),
                100.0 * (resident.back() - resident[9]) / resident[9],
                *std::max_element(resident.begin(), resident.end()));
    return 0;
}

struct Spread {
    std::vector<double> busy, longest;
};

void reportSpread(const char *what, Spread s) {
    std::sort(s.busy.begin(), s.busy.end());
    std::sort(s.longest.begin(), s.longest.end());
    const auto mid = [](const std::vector<double> &v) { return v[v.size() / 2]; };
    std::printf("%s: longest event %.2f / %.2f / %.2f ms, UI-thread time %.2f / %.2f / %.2f ms "
                "(min / median / max of %zu)\n",
                what, s.longest.front(), mid(s.longest), s.longest.back(), s.busy.front(),
                mid(s.busy), s.busy.back(), s.longest.size());
}

int filters(int argc, char **argv, const QString &folder, std::int64_t commonTag,
            std::int64_t rareTag) {
    TimedApplication app(argc, argv);
    Rig rig(folder);
    std::printf("tags: %zu\n", rig.timeline->state().tags->size());
    struct Case {
        const char *name;
        EntryFilter filter;
    };
    std::vector<Case> cases;
    const auto with = [](auto set) {
        EntryFilter f;
        set(f);
        return f;
    };
    cases.push_back({"common tag", with([&](EntryFilter &f) { f.tagId = commonTag; })});
    cases.push_back({"rare tag", with([&](EntryFilter &f) { f.tagId = rareTag; })});
    cases.push_back({"mood", with([](EntryFilter &f) { f.mood = QnMood::good; })});
    cases.push_back({"word", with([](EntryFilter &f) { f.text = QStringLiteral("garden"); })});
    cases.push_back({"photos", with([](EntryFilter &f) { f.withPhotos = true; })});
    cases.push_back({"tag and mood", with([&](EntryFilter &f) {
                         f.mood = QnMood::good;
                         f.tagId = commonTag;
                     })});
    cases.push_back({"none", EntryFilter{}});
    std::vector<Spread> spreads(cases.size());
    const auto shown = [&](const EntryFilter &f) {
        const TimelineState &t = rig.timeline->state();
        return t.filter == f && t.status == TimelineListStatus::ready && t.dayIndexCurrent;
    };
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            app.begin();
            rig.timeline->add(TimelineFilterChanged{cases[i].filter});
            if (!Rig::settle([&] { return shown(cases[i].filter); }, 30000))
                std::fprintf(stderr, "bench: the filter \"%s\" never showed\n", cases[i].name);
            // The frame that shows it, and anything else the change left queued.
            Rig::settle([] { return false; }, 50);
            spreads[i].busy.push_back(app.busy());
            spreads[i].longest.push_back(app.longest());
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        reportSpread((std::string("filter ") + cases[i].name).c_str(), spreads[i]);
    // The tag menu, opened and closed again as a click on the chip does.
    auto *chip = rig.view->findChild<DtSelectField *>(QStringLiteral("timeline-filter-tag"));
    if (!chip) {
        std::fprintf(stderr, "bench: no tag chip\n");
        return 1;
    }
    Spread menu;
    for (int round = 0; round < 5; ++round) {
        app.begin();
        chip->toggleSelectMenu();
        Rig::settle([] { return false; }, 100);
        if (!chip->isMenuOpen())
            std::fprintf(stderr, "bench: the tag menu did not open\n");
        menu.busy.push_back(app.busy());
        menu.longest.push_back(app.longest());
        chip->toggleSelectMenu();
        Rig::settle([] { return false; }, 100);
    }
    reportSpread("tag menu opened (the first is in the max)", menu);
    return 0;
}

int burst(int argc, char **argv, const QString &folder, int count, int batch, int loadAtLeast) {
    TimedApplication app(argc, argv);
    Rig rig(folder, loadAtLeast, true);
    std::printf("entries loaded: %zu\n", rig.timeline->state().entries->size());
    TransactionRunner runner(*rig.db, rig.recorder);
    Spread spread;
    std::vector<double> wall;
    for (int round = 0; round < 3; ++round) {
        const QDate today = QDate::currentDate();
        const QString stamp = QStringLiteral("burst %1 ").arg(round);
        app.begin();
        QElapsedTimer t;
        t.start();
        for (int from = 0; from < count; from += batch) {
            const int n = std::min(batch, count - from);
            // Spread over ten years, today's among them, as a pull or a restore brings them.
            auto body = [n, from, today, stamp, round](JournalTx &tx) {
                std::int64_t id = 0;
                for (int i = from; i < from + n; ++i) {
                    EntryDraft draft;
                    draft.entryAt = LocalDateTime(today.addDays(-((i * 37) % 3650)),
                                                  QTime(i % 24, (i / 24) % 60, round % 60));
                    draft.title = stamp + QString::number(i);
                    draft.content = QStringLiteral("pulled text ") + QString::number(i);
                    id = JournalDao::insertEntry(tx, draft, QDateTime::currentDateTime());
                }
                return id;
            };
            qn::test::waitFor(runner.runInTransaction(std::move(body)), 600000);
        }
        const bool done = Rig::settle(
            [&] {
                const TimelineState &s = rig.timeline->state();
                const CalendarState &c = rig.calendar->state();
                return s.status == TimelineListStatus::ready && s.dayIndexCurrent &&
                       !s.entries->empty() && c.loadedDay.has_value() &&
                       std::any_of(c.dayEntries->begin(), c.dayEntries->end(),
                                   [&](const EntryWithDetails &e) {
                                       return e.entry.title.startsWith(stamp);
                                   }) &&
                       std::any_of(s.entries->begin(), s.entries->end(),
                                   [&](const EntryWithDetails &e) {
                                       return e.entry.title.startsWith(stamp);
                                   });
            },
            60000);
        if (!done)
            std::fprintf(stderr, "bench: the burst never showed\n");
        Rig::settle([] { return false; }, 300);
        wall.push_back(double(t.nsecsElapsed()) / 1e6 - 300);
        spread.busy.push_back(app.busy());
        spread.longest.push_back(app.longest());
    }
    std::sort(wall.begin(), wall.end());
    std::printf("burst of %d in transactions of %d: shown after %.0f / %.0f / %.0f ms\n", count,
                batch, wall.front(), wall[1], wall.back());
    reportSpread("burst", spread);
    return 0;
}
} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "first-page";
    if (std::strcmp(mode, "first-page") == 0)
        return firstPage(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qn_bench_home first-page | scroll DIR | search DIR | "
                             "refresh DIR N|all [new] | filter DIR COMMON RARE | "
                             "burst DIR N BATCH [N|all]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(mode, "scroll") == 0)
        return scroll(argc, argv, folder);
    if (std::strcmp(mode, "search") == 0)
        return search(argc, argv, folder);
    if (std::strcmp(mode, "filter") == 0 && argc > 4)
        return filters(argc, argv, folder, std::atoll(argv[3]), std::atoll(argv[4]));
    if (std::strcmp(mode, "burst") == 0 && argc > 4)
        return burst(argc, argv, folder, std::atoi(argv[3]), std::atoi(argv[4]),
                     argc > 5 && std::strcmp(argv[5], "all") == 0 ? std::numeric_limits<int>::max()
                     : argc > 5                                   ? std::atoi(argv[5])
                                                                  : 0);
    if (std::strcmp(mode, "refresh") == 0)
        return refresh(argc, argv, folder,
                       argc > 3 && std::strcmp(argv[3], "all") != 0
                           ? std::atoi(argv[3])
                           : std::numeric_limits<int>::max(),
                       argc > 4 && std::strcmp(argv[4], "new") == 0);
    return 2;
}
