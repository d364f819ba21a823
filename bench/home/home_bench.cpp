// Home window figures over a generated journal.
//   qn_bench_home first-page   whole process: start → the timeline's first rows painted
//                              (the journal and settings come from XDG_* as the app reads them)
//   qn_bench_home scroll DIR   frame times while the timeline scrolls through 1,000 rows
//   qn_bench_home search DIR   a word typed letter by letter until its page is painted
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/desktop_app.h"
#include "app/home/home_layout.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/l10n/localization_delegates.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "app/start_application.h"
#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/tag_repository.h"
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
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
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

    explicit Rig(const QString &folder) {
        db = std::make_unique<JournalDatabase>(folder);
        dao = std::make_unique<JournalDao>(*db, recorder);
        entries = std::make_unique<EntryRepository>(*dao);
        tags = std::make_unique<TagRepository>(*dao);
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(400, 900);
        layout = std::make_unique<HomeLayout>(
            std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark), HomeSection::timeline);
        TimelineServices s;
        s.now = [] { return QDateTime::currentDateTime(); };
        s.loadEntriesPage = [this](EntryPageRequest r) -> QCoro::Task<EntryPage> {
            co_return co_await entries->loadEntriesPage(r);
        };
        s.loadDayIndex = [this](EntryFilter f) -> QCoro::Task<DayIndex> {
            co_return co_await entries->loadDayIndex(f);
        };
        s.listTags = [this]() -> QCoro::Task<std::vector<Tag>> {
            co_return co_await tags->listTags();
        };
        s.loadEntriesPageOnLane = [this](EntryPageRequest r,
                                         ReadLane lane) -> QCoro::Task<EntryPage> {
            co_return co_await entries->loadEntriesPage(r, std::move(lane));
        };
        s.loadDayIndexOnLane = [this](EntryFilter f, ReadLane lane) -> QCoro::Task<DayIndex> {
            co_return co_await entries->loadDayIndex(f, std::move(lane));
        };
        timeline = std::make_unique<TimelineController>(std::move(s));
        timeline->add(TimelineStarted{});
        settle([&] { return timeline->state().status == TimelineListStatus::ready; }, 30000);
        view = new TimelineListView(*timeline, *layout, &root);
        view->setGeometry(root.rect());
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

int search(int argc, char **argv, const QString &folder) {
    QApplication app(argc, argv);
    Rig rig(folder);
    auto *field = qobject_cast<QLineEdit *>(rig.view->searchEditor());
    std::vector<double> untilShown;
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
        untilShown.push_back(ms);
        std::printf("search \"%s\": last key → page shown %.1f ms (150 ms of it is the debounce), "
                    "%zu rows, %lld matches\n",
                    qPrintable(word), ms, rig.timeline->state().rows->size(),
                    static_cast<long long>(rig.timeline->state().dayIndex.total));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "first-page";
    if (std::strcmp(mode, "first-page") == 0)
        return firstPage(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qn_bench_home first-page | scroll DIR | search DIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(mode, "scroll") == 0)
        return scroll(argc, argv, folder);
    if (std::strcmp(mode, "search") == 0)
        return search(argc, argv, folder);
    return 2;
}
