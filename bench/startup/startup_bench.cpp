// Starts Quillnest the way the host does and exits at a chosen point, so whole-process
// timings (farm-bench, run.sh) measure what a user waits for:
//   qn_bench_startup full-frame     the home window's first full frame: the start view's
//                                   rows or month drawn with the sidebar's tags and the
//                                   footer's count, nothing of them left to read
//   qn_bench_startup counted        the same, and the whole day index has arrived
//   qn_bench_startup first-frame    the first paint of any widget
//   qn_bench_startup ready          the journal is prepared
//   qn_bench_startup settle         runs on for QN_BENCH_SETTLE_MS (5000) after the full
//                                   frame, as the start's later work goes on (the editor's
//                                   page, the search index's build, sync, the reminders),
//                                   and prints the UI thread's longest event meanwhile
//   qn_bench_startup bare           a bare QMainWindow's first frame, for the ratio
//   qn_bench_startup bare-text      the same with one line of text in the kit's font, to
//                                   see what the fonts cost by themselves
//   qn_bench_startup account        after the full frame, opens the account page of the
//                                   settings as the Account menu does and prints the time
//                                   to its first paint and the UI thread's longest stall
//   qn_bench_startup dialog NAME    the same for any home command that opens a window or a
//                                   dialog (about, settings, tags, exportBackup, …): the
//                                   time to the first paint of a widget the command made;
//                                   with QN_BENCH_REOPEN=N it is closed and opened again N
//                                   times, each opening timed (what a first one costs more)
// The start view is the stored setting (run.sh writes it).
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "app/desktop_app.h"
#include "app/home/calendar_controller.h"
#include "app/home/home_commands.h"
#include "app/home/home_layout.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/timeline_controller.h"
#include "app/start_application.h"
#include "component_qn/qn_fonts.h"
#include "core/enum_names.h"
#include "desktop_qn/dt_overlay_host.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/font_warm_up.h"
#include "engine/icon_cache_style.h"

namespace {

// With QN_BENCH_T0 (the launcher's clock in ns, date +%s%N), each step's time since then
// goes to standard error, to see where a start-up spends its time.
// The wall clock in nanoseconds, as the launcher's: steps a millisecond apart are told
// apart.
qint64 wallNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void trace(const char *step, qint64 at = wallNs()) {
    static const qint64 t0 = qEnvironmentVariable("QN_BENCH_T0").toLongLong();
    if (t0 == 0)
        return;
    std::fprintf(stderr, "trace %7.2f ms %s\n", double(at - t0) / 1e6, step);
}

// Quits right after the first paint in the window that comes once armed() says so: the
// quit waits for the rest of that frame's paints, and for the repaints already asked for.
// Without those the read's own repaint (the rows of a page that has just come) could still
// be waiting for the next frame: three starts in ten then ended before the first rows were
// drawn.
class PaintAfter : public QObject {
public:
    // afterFrame: what comes after the frame instead of the quit.
    explicit PaintAfter(std::function<bool()> armed, std::function<void()> afterFrame = {})
        : m_armed(std::move(armed))
        , m_afterFrame(std::move(afterFrame)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        static bool painted = false;
        if (event->type() == QEvent::Paint && !std::exchange(painted, true))
            trace("first paint");
        if (event->type() == QEvent::Paint && !m_seen && m_armed()) {
            m_seen = true;
            trace("armed paint");
            QTimer::singleShot(0, qApp, [this] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                drawn(wallNs());
            });
        }
        return false;
    }
    // The last reads changed nothing on screen, so no frame follows them: the frame before
    // already showed everything, and the time they were in stands for it.
    void drawnWithoutPaint(qint64 readAt) {
        if (!std::exchange(m_seen, true))
            drawn(readAt);
    }

private:
    void drawn(qint64 at) {
        trace("frame drawn", at);
        if (m_afterFrame)
            m_afterFrame();
        else
            QCoreApplication::exit(0);
    }

    std::function<bool()> m_armed;
    std::function<void()> m_afterFrame;
    bool m_seen = false;
};

// Everything the start view draws has been read.
bool fullFrameRead(QWidget *view, bool counted) {
    auto *home = view->findChild<qn::HomeWindow *>();
    auto *screen = home ? dynamic_cast<qn::HomeScreen *>(home->screen()) : nullptr;
    if (!screen || !screen->startViewRead())
        return false;
    return !counted || screen->timeline().state().dayIndexCurrent;
}

// The account page opened over a home window that has drawn its full frame.
int accountPage(QApplication &app) {
    qn::EngineView view;
    view.resize(1280, 820);
    qn::Engine::instance().setView(&view);
    QElapsedTimer sinceAsked;
    qint64 painted = -1;
    qint64 longest = 0;
    qint64 lastTick = 0;
    // A tick every millisecond while the page opens: the longest gap between two is the
    // longest the UI thread was busy.
    QTimer ticks;
    ticks.setInterval(1);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
        const qint64 now = sinceAsked.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
        if (painted >= 0 && now - painted > 300'000'000) {
            std::printf("account page: first paint %.2f ms, longest stall %.2f ms\n",
                        double(painted) / 1e6, double(longest) / 1e6);
            QCoreApplication::exit(0);
        }
    });
    struct FirstPaint : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Paint && seen) {
                for (auto *w = qobject_cast<QWidget *>(o); w; w = w->parentWidget())
                    if (w->objectName() == QLatin1String("settings-section-account")) {
                        std::exchange(seen, nullptr)();
                        break;
                    }
            }
            return false;
        }
    } firstPaint;
    firstPaint.seen = [&] { painted = sinceAsked.nsecsElapsed(); };
    app.installEventFilter(&firstPaint);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &view, [&] {
        if (!fullFrameRead(&view, true))
            return;
        poll.stop();
        // Settled first: the page is what is timed.
        QTimer::singleShot(500, &view, [&] {
            auto *home = view.findChild<qn::HomeWindow *>();
            const qn::HomeCommand open = home ? home->buildHomeCommands().accountSettings : nullptr;
            if (!open) {
                std::fprintf(stderr, "bench: no account command\n");
                QCoreApplication::exit(1);
                return;
            }
            sinceAsked.start();
            lastTick = 0;
            ticks.start();
            open();
        });
    });
    poll.start();
    qn::startApplication();
    const int code = app.exec();
    return code;
}

void pick(qn::HomeCommand &out, const qn::HomeCommand &command) {
    out = command;
}
void pick(qn::HomeCommand &, const qn::HomeMoodCommand &) {}

// A home command opened over a home window that has drawn its full frame: the time to
// the first paint of a widget that was not there before, and the UI thread's longest
// stall from the command to 300 ms after that paint. A tick every millisecond measures the
// stall, so a dialog that runs its own event loop is timed as well.
int dialogOpened(QApplication &app, const QString &command) {
    qn::EngineView view;
    view.resize(1280, 820);
    qn::Engine::instance().setView(&view);
    QElapsedTimer sinceAsked;
    std::function<void()> reopen;
    qint64 painted = -1;
    qint64 longest = 0;
    qint64 lastTick = 0;
    QTimer ticks;
    ticks.setInterval(1);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
        const qint64 now = sinceAsked.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
        if (painted >= 0 && now - painted > 300'000'000) {
            std::printf("%s: first paint %.2f ms, longest stall %.2f ms\n", qPrintable(command),
                        double(painted) / 1e6, double(longest) / 1e6);
            std::fflush(stdout);
            static int again = qEnvironmentVariableIntValue("QN_BENCH_REOPEN");
            if (again-- > 0) {
                ticks.stop();
                painted = -1;
                if (auto *host = qn::DtOverlayHost::existing(&view))
                    host->dismissAll();
                QTimer::singleShot(600, &view, [&] { reopen(); });
                return;
            }
            std::_Exit(0);
        }
        if (now > 10'000'000'000) {
            std::fprintf(stderr, "bench: %s painted nothing new within 10 s\n",
                         qPrintable(command));
            std::_Exit(1);
        }
    });
    struct FirstNewPaint : QObject {
        QSet<QWidget *> before;
        std::function<void()> seen;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Paint && seen) {
                auto *w = qobject_cast<QWidget *>(o);
                if (w && !before.contains(w))
                    std::exchange(seen, nullptr)();
            }
            return false;
        }
    } firstPaint;
    app.installEventFilter(&firstPaint);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &view, [&] {
        if (!fullFrameRead(&view, true))
            return;
        poll.stop();
        QTimer::singleShot(500, &view, [&] { reopen(); });
    });
    reopen = [&] {
        auto *home = view.findChild<qn::HomeWindow *>();
        qn::HomeCommand open;
        if (home) {
            const qn::HomeCommands commands = home->buildHomeCommands();
#define QN_PICK_COMMAND(name, Type)                                                                \
    if (command == QLatin1String(#name))                                                           \
        pick(open, commands.name);
            QN_HOME_COMMANDS(QN_PICK_COMMAND)
#undef QN_PICK_COMMAND
        }
        if (!open) {
            std::fprintf(stderr, "bench: no command %s\n", qPrintable(command));
            QCoreApplication::exit(1);
            return;
        }
        const QList<QWidget *> all = QApplication::allWidgets();
        firstPaint.before = QSet<QWidget *>(all.begin(), all.end());
        firstPaint.seen = [&] { painted = sinceAsked.nsecsElapsed(); };
        sinceAsked.start();
        // The monotonic clock's reading, for `perf report --time` (perf record -k mono).
        if (qEnvironmentVariableIsSet("QN_BENCH_EVENTS")) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "asked at %ld.%06ld s\n", long(now.tv_sec), now.tv_nsec / 1000);
        }
        longest = 0;
        lastTick = 0;
        ticks.start();
        open();
    };
    poll.start();
    qn::startApplication();
    return app.exec();
}

} // namespace

// With QN_BENCH_EVENTS, every event that keeps the UI thread longer than 2 ms is named
// on standard error: where a stall comes from.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        static const bool timed = qEnvironmentVariableIsSet("QN_BENCH_EVENTS");
        if ((!timed && !m_watching) || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        // Named first: the event may delete its receiver.
        const QByteArray name = QByteArray(receiver->metaObject()->className()) + " (" +
                                receiver->objectName().toUtf8() + ")";
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (timed && ms > 2.0)
            std::fprintf(stderr, "event %d to %s: %.2f ms\n", type, name.constData(), ms);
        if (m_watching) {
            m_over += ms > 16.7;
            if (ms > m_longest) {
                m_longest = ms;
                m_longestName = QByteArray::number(type) + " to " + name;
            }
        }
        --m_depth;
        return done;
    }
    // From now on every outermost event is timed, for report().
    void watch() { m_watching = true; }
    void report() const {
        std::printf("after the full frame: longest UI-thread event %.2f ms (event %s), %d "
                    "over 16.7 ms\n",
                    m_longest, m_longestName.constData(), m_over);
    }

private:
    int m_depth = 0;
    bool m_watching = false;
    double m_longest = 0;
    QByteArray m_longestName;
    int m_over = 0;
};

int main(int argc, char **argv) {
    trace("main");
    const char *mode = argc > 1 ? argv[1] : "full-frame";
    // As the host does; the bare window, the reference, shows no text and reads no fonts.
    if (std::strcmp(mode, "bare") != 0) {
        QCoreApplication::setApplicationName("Quillnest");
        qn::startFontconfigWarmUp();
    }
    TimedApplication app(argc, argv);
    trace("application");
    QApplication::setApplicationName("Quillnest");
    QApplication::setQuitOnLastWindowClosed(false);
    if (std::strcmp(mode, "bare") != 0 && std::strcmp(mode, "bare-text") != 0)
        qn::installIconCacheStyle();

    if (std::strcmp(mode, "bare") == 0) {
        QMainWindow window;
        window.setWindowTitle("Quillnest");
        window.resize(1280, 820);
        PaintAfter firstPaint([] { return true; });
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }

    if (std::strcmp(mode, "bare-text") == 0) {
        // What fonts cost by themselves: the same window with one line in the kit's family.
        qn::loadQnFontFamily(qn::QnFontFamily::notoSans);
        QMainWindow window;
        window.setWindowTitle("Quillnest");
        window.resize(1280, 820);
        auto *label = new QLabel(QStringLiteral("Your journal on the computer"), &window);
        label->setFont(QFont(qn::qnFontDatabaseFamily(qn::QnFontFamily::notoSans)));
        window.setCentralWidget(label);
        PaintAfter firstPaint([] { return true; });
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }
    if (std::strcmp(mode, "account") == 0)
        return accountPage(app);
    if (std::strcmp(mode, "dialog") == 0 && argc > 2)
        return dialogOpened(app, QString::fromLatin1(argv[2]));

    // The run ends as the host's does: the view and all in it go, then the application's
    // services (the journal closes, its caches are written); the whole run times that too.
    int code = 0;
    {
        qn::EngineView view;
        view.resize(1280, 820);
        qn::Engine::instance().setView(&view);
        const bool untilReady = std::strcmp(mode, "ready") == 0;
        const bool counted = std::strcmp(mode, "counted") == 0;
        const bool settle = std::strcmp(mode, "settle") == 0;
        const bool full = counted || settle || std::strcmp(mode, "full-frame") == 0;
        const int settleMs = qEnvironmentVariableIntValue("QN_BENCH_SETTLE_MS");
        PaintAfter paint([&view, full, counted] { return !full || fullFrameRead(&view, counted); },
                         !settle ? std::function<void()>()
                                 : [&app, settleMs] {
                                       app.watch();
                                       QTimer::singleShot(settleMs > 0 ? settleMs : 5000, &app,
                                                          [&app] {
                                                              app.report();
                                                              QCoreApplication::exit(0);
                                                          });
                                   });
        // Every widget of the window paints its own part of a frame.
        if (!untilReady)
            app.installEventFilter(&paint);
        // Once the reads are in, the next frame is the full one: a repaint is asked for in
        // case the last read changed nothing on screen.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &view, [&view, &poll, &paint, counted] {
            static bool homeSeen = false;
            if (!homeSeen && view.findChild<qn::HomeWindow *>()) {
                homeSeen = true;
                trace("home window");
            }
            if (fullFrameRead(&view, counted)) {
                const qint64 readAt = wallNs();
                trace("read", readAt);
                poll.stop();
                view.update();
                // A window that draws nothing new (the whole day index behind the calendar)
                // paints no frame for the update.
                QTimer::singleShot(100, &view,
                                   [&paint, readAt] { paint.drawnWithoutPaint(readAt); });
            }
        });
        if (full)
            poll.start();
        QObject::connect(&view, &qn::EngineView::rootAttached, &app, [untilReady](QWidget *root) {
            trace("root attached");
            auto *desktop = qobject_cast<qn::DesktopAppRoot *>(root);
            if (!desktop)
                return;
            QObject::connect(desktop, &qn::DesktopAppRoot::statusChanged, qApp,
                             [untilReady](qn::DesktopAppStatus status) {
                                 trace(qn::enumName(status).toUtf8().constData());
                                 if (status == qn::DesktopAppStatus::failed) {
                                     std::fprintf(stderr, "bench: the journal did not open\n");
                                     QCoreApplication::exit(1);
                                 } else if (untilReady) {
                                     QCoreApplication::exit(0);
                                 }
                             });
        });
        qn::startApplication();
        trace("started");
        code = app.exec();
        trace("exit");
        qn::Engine::instance().setView(nullptr);
    }
    qn::stopApplication();
    trace("stopped");
    return code;
}
