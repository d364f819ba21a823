// Starts Quillnest the way the host does and exits at a chosen point, so whole-process
// timings (farm-bench) measure process start → first frame, or → journal ready.
//   qn_bench_startup first-frame|ready
//   qn_bench_startup bare            (a bare Qt Widgets window, for the ratio)
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/desktop_app.h"
#include "app/start_application.h"
#include "engine/engine.h"
#include "engine/engine_view.h"

namespace {

// Quits right after the first paint of a widget has been delivered.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "first-frame";
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setQuitOnLastWindowClosed(false);
    FirstPaint firstPaint;

    if (std::strcmp(mode, "bare") == 0) {
        QWidget window;
        window.setWindowTitle("Quillnest");
        window.resize(1280, 820);
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }

    qn::EngineView view;
    view.resize(1280, 820);
    qn::Engine::instance().setView(&view);
    const bool untilReady = std::strcmp(mode, "ready") == 0;
    if (!untilReady)
        view.installEventFilter(&firstPaint);
    QObject::connect(&view, &qn::EngineView::rootAttached, &app, [untilReady](QWidget *root) {
        auto *desktop = qobject_cast<qn::DesktopAppRoot *>(root);
        if (!untilReady || !desktop)
            return;
        QObject::connect(desktop, &qn::DesktopAppRoot::statusChanged, qApp,
                         [](qn::DesktopAppStatus status) {
                             if (status == qn::DesktopAppStatus::failed)
                                 std::fprintf(stderr, "bench: the journal did not open\n");
                             QCoreApplication::exit(status == qn::DesktopAppStatus::ready ? 0 : 1);
                         });
    });
    qn::startApplication();
    return app.exec();
}
