/*
 * Checks how a desktop window's frame and pane layout are judged, stored, restored and saved, and
 * how closing or quitting waits for pending saves. Most tests swap the real window for a fake
 * whose fields can be read back, and drive it through the controllers or through a paired host
 * messenger. The settings tests use a real store in a temporary folder. Much of the work is
 * asynchronous, so tests either wait for a task to finish or wait until a condition holds, and the
 * order of those waits is part of what they prove. Log lines are compared exactly, including their
 * number.
 */
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <qcoro/qcorotimer.h>

#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "app/shell/pane_layout_controller.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "app/shell/window_layout.h"
#include "core/log.h"
#include "engine/engine.h"
#include "tests/support/fake_native_window.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Collects log lines for as long as it lives. The sink points back at this object, so it must stay
// where it was constructed, and a second capture alive at the same time would take the sink over
// from the first.
struct LogCapture {
    QStringList lines;
    LogCapture() {
        setLogSink([this](const QString &l) { lines.append(l); });
    }
    // Setting an empty sink drops the lambda that holds this; a log call after the capture's end
    // would otherwise append to a destroyed list.
    ~LogCapture() { setLogSink({}); }
};

// Takes a position and a size but builds edges, which is what the bounds hold: frame(100, 100,
// 800, 600) gives left 100, top 100, right 900, bottom 700.
DtWindowBounds frame(double x, double y, double w, double h, bool max = false) {
    return {x, y, x + w, y + h, max};
}

TEST(WindowBounds, RestoreRules) {
    const std::vector<QRectF> one{QRectF(QPointF(0, 25), QPointF(1440, 900))};
    struct Case {
        DtWindowBounds bounds;
        bool expected;
        const char *why;
    } cases[] = {
        {frame(100, 100, 800, 600), true, "on the display"},
        {frame(100, -100, 800, 600), false, "title strip above every work area"},
        {frame(1300, 800, 800, 600), false, "less than a quarter on screen"},
        {frame(100, 100, 0, 600), false, "zero width"},
        {frame(100, 100, 800, -5), false, "negative height"},
    };
    // The quarter rule with numbers: the frame at (1300, 800) overlaps the display by 140 × 125 =
    // 17500 of its 480000 square units, about 4 %, so it is refused although its top left corner
    // is on screen.
    for (const auto &c : cases)
        EXPECT_EQ(canRestoreBounds(c.bounds, one), c.expected) << c.why;
    // With no display at all there is nothing to restore onto, so even a well-formed frame is
    // refused.
    EXPECT_FALSE(canRestoreBounds(frame(100, 100, 800, 600), {}));
    // The two tests may be met by different displays.
    const std::vector<QRectF> two{QRectF(0, 0, 1000, 10), QRectF(0, 200, 1000, 1000)};
    // The 10-high first display holds the title strip but just 8000 of 480000 square units. The
    // second misses the strip but covers 800 × 400, two thirds of the frame. Neither would pass
    // alone.
    EXPECT_TRUE(canRestoreBounds(frame(0, 0, 800, 600), two));
}

TEST(WindowBounds, StoredForm) {
    // Compared as text, so the key order and the ".0" on whole numbers are part of the stored
    // form.
    EXPECT_EQ(encodeWindowBounds(frame(100, 100, 800, 600)),
              R"({"x":100.0,"y":100.0,"width":800.0,"height":600.0,"maximized":false})");
    // Bounds stored without the maximized key are still accepted and read as not maximized.
    EXPECT_EQ(decodeWindowBounds(R"({"x":10,"y":20,"width":800,"height":600})"),
              frame(10, 20, 800, 600));
    EXPECT_EQ(decodeWindowBounds(R"({"x":10,"y":20,"width":800,"height":600,"maximized":true})")
                  ->maximized,
              true);
    // A maximized value of the wrong type counts as false and costs nothing else, whereas a wrong
    // type in one of the four numbers, as in the list below, rejects the whole text.
    EXPECT_EQ(decodeWindowBounds(R"({"x":10,"y":20,"width":800,"height":600,"maximized":"true"})")
                  ->maximized,
              false);
    for (const char *bad :
         {"not json", "[1,2]", R"({"x":10,"y":20,"width":"800","height":600})",
          R"({"x":10,"y":20,"width":0,"height":600})", R"({"x":10,"width":5,"height":6})"})
        EXPECT_EQ(decodeWindowBounds(bad), std::nullopt) << bad;
    const auto back = decodeWindowBounds(encodeWindowBounds(frame(1.5, 2, 3, 4, true)));
    EXPECT_EQ(back, frame(1.5, 2, 3, 4, true));
}

// What the encoder writes the decoder reads back, and what cannot come back
// (an infinite width, a size that huge edges swallow) is neither written nor read.
TEST(WindowBounds, NothingIsWrittenThatCannotBeReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Edges can each be finite while their difference is not a usable size, so the encoder has to
    // judge the computed width and height, not just the edges.
    const DtWindowBounds unwritable[] = {
        {-1e308, 0, 1e308, 600},      // width overflows to inf
        {1e300, 0, 1e300 + 100, 600}, // width 0 at that magnitude
        {0, 0, inf, 600},
        {nan, 0, 800, 600},
        {0, 0, 800, -600},
    };
    for (const DtWindowBounds &b : unwritable)
        EXPECT_EQ(encodeWindowBounds(b), QString()) << qPrintable(b.toString());
    // The same limits seen from the reader. At 1e300 adding 100 changes nothing, so both edges
    // would coincide, and 1e309 is beyond the range of a double.
    for (const char *bad : {R"({"x":1e300,"y":0,"width":100,"height":100})",
                            R"({"x":0,"y":-1e300,"width":100,"height":100})",
                            R"({"x":0,"y":0,"width":1e309,"height":100})"})
        EXPECT_EQ(decodeWindowBounds(bad), std::nullopt) << bad;
    // Large or negative positions are fine as long as the size survives. These values have exact
    // binary forms, so the round trip can be compared for equality.
    for (const DtWindowBounds &b : {frame(-3000.25, 40, 1280, 720), frame(1e9, 1e9, 800, 600)}) {
        const QString text = encodeWindowBounds(b);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(decodeWindowBounds(text), b);
    }
}

// A preference store in its own temporary folder with a layout store on top. The member order
// matters: the store needs the folder's path, and the layout store's factory reaches the store and
// the mark through this, so it is built last and destroyed first. For the same reason a Prefs must
// not be moved.
struct Prefs {
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store =
        std::make_shared<PreferenceStore>(dir.filePath("p.ini"));
    PendingSettingsSyncMark mark;
    WindowLayoutStore layoutStore{
        [this] { return std::make_unique<SettingsStore>(PreferencesAccess(store), mark); }};
};

// Each row gives the raw stored texts and the layout they must load as. Numbers out of range are
// pulled to the nearest limit (sidebar 150 to 200, 999 to 480), while text that is no finite
// number or no boolean leaves the default. One bad key does not spoil the others: the "[1]" bounds
// are dropped and the width of 300 next to them is kept.
TEST(WindowLayoutStore, LoadTable) {
    struct Case {
        std::vector<std::pair<const char *, const char *>> stored;
        DtWindowLayout expected;
    };
    DtWindowLayout def;
    // Starts from the defaults and changes just what the row names, so a row also proves that the
    // remaining fields were left alone.
    auto with = [&](auto fn) {
        DtWindowLayout l = def;
        fn(l);
        return l;
    };
    const std::vector<Case> cases = {
        {{}, def},
        {{{"desktop_sidebar_width", "150"}}, with([](auto &l) { l.sidebarWidth = 200; })},
        {{{"desktop_sidebar_width", "999"}}, with([](auto &l) { l.sidebarWidth = 480; })},
        {{{"desktop_sidebar_width", "wide"}}, def},
        {{{"desktop_sidebar_width", "Infinity"}}, def},
        {{{"desktop_inspector_width", "100"}}, with([](auto &l) { l.inspectorWidth = 280; })},
        {{{"desktop_sidebar_visible", "yes"}}, def},
        {{{"desktop_sidebar_visible", "false"}, {"desktop_inspector_visible", "false"}},
         with([](auto &l) {
             l.sidebarVisible = false;
             l.inspectorVisible = false;
         })},
        {{{"desktop_window_bounds", "[1]"}, {"desktop_sidebar_width", "300"}},
         with([](auto &l) { l.sidebarWidth = 300; })},
        {{{"desktop_window_bounds", R"({"x":10,"y":20,"width":800,"height":600})"}},
         with([](auto &l) { l.bounds = frame(10, 20, 800, 600); })},
    };
    for (const auto &c : cases) {
        // A new store for each row, so a key written by one row cannot leak into the next.
        Prefs p;
        for (const auto &[k, v] : c.stored)
            p.store->write(k, v);
        EXPECT_EQ(test::waitFor(p.layoutStore.loadWindowLayout()), c.expected)
            << c.expected.toString().toStdString();
    }
}

TEST(WindowLayoutStore, BrokenStoreGivesDefaultsAndALine) {
    LogCapture log;
    // The factory throws on each use, which stands for settings that cannot be opened. Loading
    // must then fall back to the defaults and writing must finish without passing the exception
    // on.
    WindowLayoutStore broken(
        []() -> std::unique_ptr<SettingsStore> { throw PreferencesError("unreadable"); });
    EXPECT_EQ(test::waitFor(broken.loadWindowLayout()), DtWindowLayout{});
    test::waitFor(broken.writeLayoutKey("desktop_sidebar_width", "300.0"));
    // One line for the load and one for the write. They carry the exception's type but not its
    // message, "unreadable".
    EXPECT_EQ(log.lines,
              (QStringList{"janela: falha nas preferências do leiaute: PreferencesError",
                           "janela: falha nas preferências do leiaute: PreferencesError"}));
}

TEST(WindowLayoutStore, ASlowWriteDoesNotHoldUpTheWindow) {
    Prefs p;
    // Stored before the lock is taken, so that the last check can tell whether the delayed write
    // kept the keys it did not touch.
    p.store->write("theme_mode", "dark");
    // Another writer holds the settings file: this write has to wait for it.
    QLockFile other(p.store->fileName() + ".lock");
    ASSERT_TRUE(other.lock());
    bool written = false;
    // The outer lambda is a plain function that passes its captures as arguments to a captureless
    // coroutine. Arguments are copied into the coroutine's frame, but captures stay in the lambda
    // object and would dangle if that object went away during a suspension. The hooks and
    // questions further down that need outside state follow the same pattern.
    auto write = [&p, &written]() -> QCoro::Task<> {
        return [](auto *p, auto *written) -> QCoro::Task<> {
            co_await p->layoutStore.writeWindowBounds(DtWindowBounds{10, 20, 810, 620, false});
            *written = true;
        }(&p, &written);
    };
    // A QCoro task runs at once up to its first suspension, so the write is already under way, and
    // blocked by the lock, before the timer below is started.
    auto task = write();
    // Meanwhile the UI thread goes on handling events.
    bool ticked = false;
    QTimer::singleShot(10, [&] { ticked = true; });
    EXPECT_TRUE(test::waitUntil([&] { return ticked; }));
    // Checked while the lock is still held: the tick arrived although the write had not finished,
    // so the waiting does not take place on this thread.
    EXPECT_FALSE(written);
    other.unlock();
    EXPECT_TRUE(test::waitUntil([&] { return written; }));
    // The edges 10, 20, 810, 620 come out as a width of 800 and a height of 600.
    EXPECT_EQ(p.store->read("desktop_window_bounds"),
              "{\"x\":10.0,\"y\":20.0,\"width\":800.0,\"height\":600.0,\"maximized\":false}");
    EXPECT_EQ(p.store->read("theme_mode"), "dark");
}

// A usable saved frame is restored, maximized state included; an unusable one is replaced by a
// centred default.
TEST(WindowController, SetUpRestoresOrCentres) {
    BinaryMessenger messenger;
    test::FakeNativeWindow w;
    WindowController c([&] { return &w; }, messenger);
    test::waitFor(c.setUpMainWindow(frame(100, 100, 800, 600, true)));
    EXPECT_EQ(w.title, "Quillnest");
    EXPECT_EQ(w.minimum, QSizeF(900, 600));
    EXPECT_EQ(w.frame, QRectF(100, 100, 800, 600));
    EXPECT_TRUE(w.maximized);
    EXPECT_TRUE(w.visible);
    EXPECT_FALSE(w.centered);

    test::FakeNativeWindow other;
    WindowController c2([&] { return &other; }, messenger);
    // The saved top of -100 is above the work area, so the default 1280 × 820 is placed instead.
    // Horizontally that is (1440 - 1280) / 2 = 80. Vertically 28 is kept free at the top, leaving
    // 53 to 900, and (847 - 820) / 2 = 13.5 below 53 is 66.5.
    test::waitFor(c2.setUpMainWindow(frame(100, -100, 800, 600)));
    // Centred in the work area (0, 25)–(1440, 900), below a title bar's room.
    EXPECT_EQ(other.frame, QRectF(80, 66.5, 1280, 820));
    // Set-up may run again on the same controller; a second listener would have each window event
    // handled twice.
    test::waitFor(c2.setUpMainWindow(std::nullopt));
    EXPECT_EQ(other.listenerSets, 1) << "the listener is registered once";
}

// The first window and a frame saved on a larger screen fit the work area:
// a 1600 × 1000 display at 150 % (1066 × 666) or a 1920 × 1080 one (1280 × 720).
TEST(WindowController, FirstAndRestoredFramesFitTheWorkArea) {
    // How the expected numbers arise: a new or shrunk frame leaves 28 at the top, so 666 becomes
    // 638 and an area starting at 27 gives a top of 55. The frame across the right edge keeps its
    // size and is shifted, to 1066 - 900 = 166 and 666 - 600 = 66. A frame that already fits stays
    // even at top 0. The minimum shrinks with a small screen, to 800 × 532, or it would force the
    // window out of the area.
    const struct {
        const char *why;
        QRectF area;
        std::optional<DtWindowBounds> saved;
        QRectF expected;
        QSizeF minimum;
    } cases[] = {
        {"first window at 150 %", QRectF(0, 0, 1066, 666), std::nullopt, QRectF(0, 28, 1066, 638),
         QSizeF(900, 600)},
        {"first window, 1280 × 720 with a panel", QRectF(0, 27, 1280, 693), std::nullopt,
         QRectF(0, 55, 1280, 665), QSizeF(900, 600)},
        {"first window, a screen below the minimum", QRectF(0, 0, 800, 560), std::nullopt,
         QRectF(0, 28, 800, 532), QSizeF(800, 532)},
        {"saved on a larger screen", QRectF(0, 0, 1066, 666), frame(200, 100, 1400, 900),
         QRectF(0, 28, 1066, 638), QSizeF(900, 600)},
        {"saved across the right edge", QRectF(0, 0, 1066, 666), frame(600, 100, 900, 600),
         QRectF(166, 66, 900, 600), QSizeF(900, 600)},
        {"saved inside stays", QRectF(0, 0, 1066, 666), frame(10, 0, 950, 620),
         QRectF(10, 0, 950, 620), QSizeF(900, 600)},
    };
    BinaryMessenger messenger;
    for (const auto &c : cases) {
        test::FakeNativeWindow w;
        w.areas = {c.area};
        WindowController controller([&] { return &w; }, messenger);
        test::waitFor(controller.setUpMainWindow(c.saved));
        EXPECT_EQ(w.frame, c.expected) << c.why;
        // Holds whatever the table says, so a wrong expected value cannot hide a frame that sticks
        // out.
        EXPECT_TRUE(c.area.contains(w.frame)) << c.why;
        EXPECT_EQ(w.minimum, c.minimum) << c.why;
    }
    // With two displays a frame fits the one it lies on most.
    const std::vector<QRectF> two = {QRectF(0, 0, 1066, 666), QRectF(1066, 0, 1920, 1080)};
    // The frame spans 1000 to 1800: 66 of its width lies on the first display and 734 on the
    // second.
    EXPECT_EQ(workAreaOf(QRectF(1000, 100, 800, 600), two), two[1]);
    // A frame that touches no display falls back to the first one.
    EXPECT_EQ(workAreaOf(QRectF(-5000, 0, 10, 10), two), two[0]);
}

TEST(WindowController, UnreadableDisplaysRestoreAnyPositiveFrame) {
    BinaryMessenger messenger;
    test::FakeNativeWindow w;
    // Makes the display query throw. Without work areas the on-screen rules cannot be applied, so
    // a saved frame of positive size is taken as it is, however far out, and one log line reports
    // the failure.
    w.displaysFail = true;
    WindowController c([&] { return &w; }, messenger);
    LogCapture log;
    test::waitFor(c.setUpMainWindow(frame(50000, 50000, 800, 600)));
    EXPECT_EQ(w.frame, QRectF(50000, 50000, 800, 600));
    EXPECT_EQ(log.lines, QStringList{"DtWindow: telas indisponíveis (std::runtime_error)"});
}

TEST(WindowController, NoWindowMakesEverythingANoOp) {
    BinaryMessenger messenger;
    // The window is looked up through a function that may return null; each call below must cope
    // with that, and no channel handler may be left behind.
    WindowController c([]() -> NativeWindow * { return nullptr; }, messenger);
    test::waitFor(c.setUpMainWindow(std::nullopt));
    EXPECT_EQ(c.readWindowBounds(), std::nullopt);
    test::waitFor(c.bringToFront());
    test::waitFor(c.closeMainWindow());
    EXPECT_FALSE(messenger.hasHandler("desktop_qn/window"));
}

// An attached pair of messengers with a fake window between them: app is the controller's end,
// host plays the native side, so a call on hostWindow is answered by the controller. The window is
// declared before the controller and the controller before close, as each is used by the next and
// must outlive it.
struct Rig {
    BinaryMessenger app, host;
    test::FakeNativeWindow window;
    WindowController controller{[this] { return &window; }, app};
    WindowCloseController close{controller};
    MethodChannel hostWindow{host, "desktop_qn/window"};
    Rig() {
        BinaryMessenger::pair(app, host);
        // Tests start from a window that is already set up and visible.
        test::waitFor(controller.setUpMainWindow(std::nullopt));
    }
};

TEST(WindowCloseController, CloseButtonRunsHooksAndHides) {
    Rig r;
    // Until this call the close button and exit requests do not run the hooks.
    r.close.attachCloseController();
    QStringList ran;
    r.close.addFlushHook([&ran]() -> QCoro::Task<bool> {
        return [](auto *ran) -> QCoro::Task<bool> {
            (*ran) << "bounds";
            co_return true;
        }(&ran);
    });
    r.close.addFlushHook([&ran]() -> QCoro::Task<bool> {
        return [](auto *ran) -> QCoro::Task<bool> {
            (*ran) << "editor";
            throw std::runtime_error("save failed");
            // Not reached, but a co_ keyword makes the lambda a coroutine. Without one the
            // exception would leave the call itself instead of being kept in the task until it is
            // awaited.
            co_return true;
        }(&ran);
    });
    r.close.addFlushHook([&ran]() -> QCoro::Task<bool> {
        return [](auto *ran) -> QCoro::Task<bool> {
            (*ran) << "lock";
            co_return true;
        }(&ran);
    });
    LogCapture log;
    // None of these hooks suspends, so the whole check is over when close returns and the results
    // can be read without waiting.
    r.window.close();
    EXPECT_EQ(ran, (QStringList{"bounds", "editor", "lock"}));
    EXPECT_FALSE(r.window.visible) << "hidden even though a hook failed";
    // By default the close button hides the window. That is no exit, so a later quit still has to
    // run the hooks.
    EXPECT_FALSE(r.close.exitApproved());
    EXPECT_EQ(log.lines,
              QStringList{"janela: falha ao gravar antes de fechar: std::runtime_error"});
    // The host's reopen shows it again.
    test::waitFor(r.hostWindow.invokeMethod("reopen"));
    EXPECT_TRUE(test::waitUntil([&] { return r.window.visible; }));
}

TEST(WindowCloseController, ExitRequestsShareOneCheck) {
    Rig r;
    EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("exitRequested")), EncodableValue("exit"))
        << "before the controller is attached";
    r.close.attachCloseController();
    int runs = 0;
    r.close.addFlushHook([&runs]() -> QCoro::Task<bool> {
        return [](auto *runs) -> QCoro::Task<bool> {
            ++*runs;
            // The suspension keeps the first check open long enough for the second request to
            // arrive during it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return true;
        }(&runs);
    });
    std::vector<EncodableValue> replies;
    auto ask = [&replies, &r]() -> QCoro::Task<> {
        return [](auto *replies, auto *r) -> QCoro::Task<> {
            replies->push_back(co_await r->hostWindow.invokeMethod(std::string("exitRequested")));
        }(&replies, &r);
    };
    // Both requests are started before either is waited for; the second has to join the running
    // check instead of starting its own.
    auto a = ask();
    auto b = ask();
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(replies[0], EncodableValue("exit"));
    EXPECT_EQ(replies[1], EncodableValue("exit"));
    EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("exitRequested")), EncodableValue("exit"));
    EXPECT_EQ(runs, 1) << "approved: no hook runs again";
    // An unknown method gets an empty reply, not an error.
    EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("somethingElse")), EncodableValue());
}

// With the close action quit, the close button's check approves the exit: the host's
// exit request that follows does not save everything a second time.
TEST(WindowCloseController, CloseToQuitApprovesTheExitItChecked) {
    Rig r;
    r.close.attachCloseController();
    r.close.setCloseAction(DtCloseAction::quit);
    int runs = 0;
    r.close.addFlushHook([&runs]() -> QCoro::Task<bool> {
        return [](auto *runs) -> QCoro::Task<bool> {
            ++*runs;
            co_return true;
        }(&runs);
    });
    r.window.close();
    // Two waits, since the hook counts its run before it returns and the approval follows once the
    // check has finished.
    ASSERT_TRUE(test::waitUntil([&] { return runs == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return r.close.exitApproved(); }));
    EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("exitRequested")), EncodableValue("exit"));
    EXPECT_EQ(runs, 1);
}

TEST(WindowCloseController, LifecycleExitRequestRunsTheHooksAndIsAnsweredByThem) {
    // The engine is one object for the whole process, so this also relies on earlier tests having
    // removed their handlers.
    EXPECT_TRUE(test::waitFor(Engine::instance().requestAppExit())) << "nobody attached: exit";
    {
        Rig r;
        r.close.attachCloseController();
        ASSERT_TRUE(Engine::instance().hasExitRequestHandler());
        int runs = 0;
        // The hook reads this through a pointer each time, so the test can change its answer
        // between requests.
        bool saved = false;
        r.close.addFlushHook([&runs, &saved]() -> QCoro::Task<bool> {
            return [](auto *runs, auto *saved) -> QCoro::Task<bool> {
                ++*runs;
                co_return *saved;
            }(&runs, &saved);
        });
        // A refusal is not remembered: the next request runs the hooks again and may succeed,
        // which is why runs reaches 2. An approval is kept.
        EXPECT_FALSE(test::waitFor(Engine::instance().requestAppExit()));
        EXPECT_EQ(runs, 1);
        saved = true;
        EXPECT_TRUE(test::waitFor(Engine::instance().requestAppExit()));
        EXPECT_TRUE(r.close.exitApproved());
        EXPECT_EQ(runs, 2);
    }
    EXPECT_FALSE(Engine::instance().hasExitRequestHandler()) << "removed with its controller";
}

TEST(WindowCloseController, FailingHookOrCancellingGuardKeepsTheAppRunning) {
    Rig r;
    r.close.attachCloseController();
    // Captures nothing, so it can be a coroutine directly; there is no lambda state that could go
    // away.
    r.close.addFlushHook([]() -> QCoro::Task<bool> { co_return false; });
    EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("exitRequested")), EncodableValue("cancel"));
    // No question about unsaved work has been set here, so a failed save simply ends the quit.
    test::waitFor(r.close.quitApp());
    EXPECT_EQ(r.window.closes, 0) << "quit with a failing save does not close";
    EXPECT_TRUE(r.window.visible);

    Rig g;
    g.close.attachCloseController();
    bool hookRan = false;
    // Guards come before the hooks: a cancelled close must not have saved anything, which hookRan
    // shows.
    g.close.addCloseGuard([]() -> QCoro::Task<DtCloseAnswer> { co_return DtCloseAnswer::cancel; });
    g.close.addFlushHook([&hookRan]() -> QCoro::Task<bool> {
        return [](auto *hookRan) -> QCoro::Task<bool> {
            *hookRan = true;
            co_return true;
        }(&hookRan);
    });
    EXPECT_FALSE(test::waitFor(g.close.canExit()));
    EXPECT_FALSE(hookRan);
}

// A quit whose saving fails asks (once, however many quits come) whether to quit
// without saving; until the answer the window and its text stay.
TEST(WindowCloseController, AFailedSaveAsksWhetherToQuitWithoutSaving) {
    Rig r;
    r.close.attachCloseController();
    int saves = 0;
    r.close.addFlushHook([&saves]() -> QCoro::Task<bool> {
        return [](auto *saves) -> QCoro::Task<bool> {
            ++*saves;
            co_return false;
        }(&saves);
    });
    int asked = 0;
    std::optional<bool> answer;
    r.close.setUnsavedQuitQuestion([&asked, &answer]() -> QCoro::Task<bool> {
        return [](auto *asked, auto *answer) -> QCoro::Task<bool> {
            ++*asked;
            // Polls until the test supplies an answer, which keeps the question open as a dialog
            // would.
            while (!*answer)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Takes the answer and clears it, so the question asked by the later quit waits for a
            // new one instead of reusing the first.
            co_return *std::exchange(*answer, std::nullopt);
        }(&asked, &answer);
    });
    LogCapture log;
    {
        // Three quits overlap, two from the app and one from the host, and all must end with the
        // one answer given below.
        auto quit = r.close.quitApp();
        auto second = r.close.quitApp();
        std::optional<EncodableValue> host;
        auto ask = [&host, &r]() -> QCoro::Task<> {
            return [](auto *host, auto *r) -> QCoro::Task<> {
                *host = co_await r->hostWindow.invokeMethod(std::string("exitRequested"));
            }(&host, &r);
        };
        auto third = ask();
        ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }));
        // The channel delivers in order: once a later call is answered, the host's exit
        // request has reached the window and gone as far as it goes without the user.
        EXPECT_EQ(test::waitFor(r.hostWindow.invokeMethod("somethingElse")), EncodableValue());
        EXPECT_EQ(asked, 1) << "one question for every quit made while it is open";
        EXPECT_TRUE(r.window.visible);
        EXPECT_EQ(r.window.closes, 0);
        // The user chooses to keep editing: the quits finish without closing, the host is told
        // "cancel" and nothing is approved.
        answer = false;
        test::waitFor(std::move(quit));
        test::waitFor(std::move(second));
        ASSERT_TRUE(test::waitUntil([&] { return host.has_value(); }));
        EXPECT_EQ(*host, EncodableValue("cancel"));
        EXPECT_EQ(r.window.closes, 0) << "kept editing";
        EXPECT_TRUE(r.window.visible);
        EXPECT_FALSE(r.close.exitApproved());
        // A hook that returns false is not logged, unlike one that throws; the user has been asked
        // instead.
        EXPECT_TRUE(log.lines.empty());
    }
    auto quit = r.close.quitApp();
    ASSERT_TRUE(test::waitUntil([&] { return asked == 2; }));
    // Two in total, so the three overlapping quits above shared a single save.
    EXPECT_EQ(saves, 2) << "each quit tries to save again first";
    answer = true;
    test::waitFor(std::move(quit));
    EXPECT_TRUE(r.close.exitApproved());
    EXPECT_EQ(r.window.closes, 1);
    // Leaving without saving is recorded, once, when the user agrees to it.
    EXPECT_EQ(log.lines, QStringList{"janela: a sair sem gravar o que falhou"});
}

TEST(WindowCloseController, QuitApprovesAndClosesForReal) {
    Rig r;
    r.close.attachCloseController();
    // The id returned here is what removes the hook again; the removal at the end comes after the
    // quit has already run it.
    auto id = r.close.addFlushHook([]() -> QCoro::Task<bool> { co_return true; });
    test::waitFor(r.close.quitApp());
    EXPECT_TRUE(r.close.exitApproved());
    // A quit closes the window, whereas the close button's default merely hides it; the fake
    // counts the two apart.
    EXPECT_EQ(r.window.closes, 1);
    EXPECT_FALSE(r.window.visible);
    r.close.removeFlushHook(id);
}

TEST(QtNativeWindow, CloseWaitsForTheListenerAndFollowsItsAnswer) {
    QWidget widget;
    widget.resize(300, 200);
    QtNativeWindow native(&widget);
    native.show();
    bool allow = false;
    int asked = 0;
    native.setEventListener([&asked, &allow](NativeWindowEvent e) -> QCoro::Task<bool> {
        return [](auto *asked, auto *allow, NativeWindowEvent e) -> QCoro::Task<bool> {
            // Other events get the same answer but are not counted, so asked stands for close
            // requests alone.
            if (e == NativeWindowEvent::closeRequest)
                ++*asked;
            co_return *allow;
        }(&asked, &allow, std::move(e));
    });
    widget.close();
    EXPECT_TRUE(test::waitUntil([&] { return asked == 1; }));
    // Lets anything still queued run first, so a close that was merely delayed would show up in
    // the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.isVisible()) << "a refused close leaves the window open";
    allow = true;
    widget.close();
    EXPECT_TRUE(test::waitUntil([&] { return !widget.isVisible(); }));
    // One question for each close by the user; the close that follows an approval does not ask a
    // third time.
    EXPECT_EQ(asked, 2);
}

TEST(QtNativeWindow, ShowBringsBackAMinimisedWindow) {
    QWidget widget;
    widget.resize(300, 200);
    QtNativeWindow native(&widget);
    native.show();
    // Adds the minimised flag and keeps the rest of the state.
    widget.setWindowState(widget.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(widget.isMinimized());
    native.show();
    native.focus();
    // The decisive check: Qt counts a minimised window as visible, so isVisible alone would pass
    // without any restore.
    EXPECT_FALSE(widget.isMinimized());
    EXPECT_TRUE(widget.isVisible());
}

TEST(PaneLayoutController, BurstWritesOnceAndFlushWritesPending) {
    Prefs p;
    Rig r;
    PaneLayoutController pane(p.layoutStore, DtWindowLayout{}, r.controller, 30);
    for (int i = 0; i < 5; ++i) {
        // The event carries no position; the controller reads the frame from the window, so it has
        // to be set before the event is sent.
        r.window.frame = QRectF(10 * i, 10, 800, 600);
        test::waitFor(r.controller.handleWindowEvent(NativeWindowEvent::moved));
    }
    // Waits for the first stored value to appear. It is the last of the five frames, x = 40, so
    // the earlier moves were not written on their own.
    ASSERT_TRUE(
        test::waitUntil([&] { return p.store->read("desktop_window_bounds").has_value(); }));
    EXPECT_EQ(decodeWindowBounds(*p.store->read("desktop_window_bounds")), frame(40, 10, 800, 600));

    // A pending change is written by the flush, and the timer, which runs the same flush,
    // finds nothing left to write.
    r.window.frame = QRectF(7, 7, 900, 700);
    test::waitFor(r.controller.handleWindowEvent(NativeWindowEvent::resized));
    // The layout in memory takes the new bounds before they are stored; the flush has something to
    // write just from then on.
    ASSERT_TRUE(test::waitUntil([&] { return pane.layout().bounds == frame(7, 7, 900, 700); }));
    test::waitFor(pane.flushPendingBounds());
    EXPECT_EQ(decodeWindowBounds(*p.store->read("desktop_window_bounds")), frame(7, 7, 900, 700));
    // A value no flush would produce: if the second flush wrote again, the marker would be gone.
    p.store->write("desktop_window_bounds", "marker");
    test::waitFor(pane.flushPendingBounds());
    EXPECT_EQ(p.store->read("desktop_window_bounds"), "marker");
}

TEST(PaneLayoutController, SidebarIsWrittenAtOnceAndOnlyOnChange) {
    Prefs p;
    Rig r;
    PaneLayoutController pane(p.layoutStore, DtWindowLayout{}, r.controller, 30);
    std::vector<DtWindowLayout> told;
    auto subscription =
        pane.changes().subscribe([&](const DtWindowLayout &l) { told.push_back(l); });

    // The current values change nothing: no write, nobody told.
    pane.setSidebarWidth(260);
    pane.setSidebarVisible(true);
    // Gives a late notification the chance to arrive before the list is checked for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.empty());

    // Writes go out in order on one writer, so once this one is there an earlier
    // write of the visibility would be too.
    pane.setSidebarWidth(300);
    ASSERT_TRUE(test::waitUntil([&] { return p.store->read("desktop_sidebar_width") == "300.0"; }));
    EXPECT_FALSE(p.store->read("desktop_sidebar_visible").has_value());
    pane.setSidebarWidth(312.5);
    pane.setSidebarVisible(false);
    // Waits for the later of the two writes; as they go out in order, the width of 312.5 must be
    // stored by then.
    ASSERT_TRUE(
        test::waitUntil([&] { return p.store->read("desktop_sidebar_visible") == "false"; }));
    EXPECT_EQ(p.store->read("desktop_sidebar_width"), "312.5");
    EXPECT_EQ(pane.layout().sidebarWidth, 312.5);
    EXPECT_FALSE(pane.layout().sidebarVisible);
    // Three real changes, widths 300 and 312.5 and the visibility, give three notices; the two
    // calls with current values gave none.
    ASSERT_TRUE(test::waitUntil([&] { return told.size() == 3; }));
    EXPECT_FALSE(told.back().sidebarVisible);
    // The bounds stay as they were (none) and no bounds were written.
    EXPECT_FALSE(pane.layout().bounds.has_value());
    EXPECT_FALSE(p.store->read("desktop_window_bounds").has_value());
}

} // namespace
} // namespace qn
