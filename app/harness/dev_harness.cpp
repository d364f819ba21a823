#include "app/harness/dev_harness.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/harness/dev_frames.h"
#include "app/harness/dev_metrics.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/timeline_controller.h"
#include "core/log.h"
#include "engine/dev_socket.h"

namespace qn {

namespace {

// "openToFirstPageMs": the home screen's timeline going from no rows to some, timed to
// the end of the frame that draws them. The home screen comes once the journal is
// ready; it is looked for every 2 ms until then.
void watchFirstPage(DevHarnessContext context) {
    auto *finder = new QTimer(QCoreApplication::instance());
    // Often enough to be there before the first page has loaded, rarely enough to
    // leave the start-up its time.
    finder->setInterval(2);
    // Kept for the process: the finder that makes it goes once it has found the screen.
    static Subscription listening;
    QObject::connect(finder, &QTimer::timeout, finder, [context, finder] {
        HomeWindow *home = findHomeWindow(context);
        auto *screen = home ? qobject_cast<HomeScreen *>(home->screen()) : nullptr;
        if (!screen)
            return;
        finder->stop();
        finder->deleteLater();
        DevMetrics *metrics = context.metrics;
        auto elapsed = context.startupElapsed;
        TimelineController &timeline = screen->timeline();
        if (!timeline.state().rows->empty()) {
            metrics->recordOpenToFirstPage(elapsed);
            return;
        }
        auto hadRows = std::make_shared<bool>(false);
        listening = timeline.listen([metrics, elapsed, hadRows](const TimelineState &state) {
            const bool rows = !state.rows->empty();
            if (rows && !*hadRows && !metrics->firstPageRecorded())
                metrics->recordOpenToFirstPage(elapsed);
            *hadRows = rows;
        });
    });
    finder->start();
}

} // namespace

void startDevHarness(DevHarnessContext context) {
    if (!context.window || !context.closeController || !context.messenger)
        return;
    if (QWidget *root = context.rootWindow ? context.rootWindow() : nullptr)
        FrameClock::instance().attach(root->windowHandle());
    // The development metrics of this run, beside the developer data.
    static DevMetrics metrics(context.config.dataFolder + QStringLiteral("/metrics.json"));
    context.metrics = &metrics;
    if (!context.startupElapsed)
        context.startupElapsed = [] { return qint64(0); };
    watchFirstPage(context);
    DevExtensions &extensions = DevExtensions::instance();
    registerWindowDevExtensions(extensions, context);
    registerInputDevExtensions(extensions, context);
    registerLockAndReminderDevExtensions(extensions, context);
    registerEditorDevExtensions(extensions, context);
    registerPhotoDevExtensions(extensions, context);
    registerSettingsDevExtensions(extensions, context);
    registerAccountDevExtensions(extensions, context);

    // Lives as long as the process; the socket goes with it at exit.
    auto *server = new DevServer(extensions, QCoreApplication::instance());
    const QString path = devSocketPath(context.config.dataFolder);
    if (!server->listen(path))
        logText("prova: o canal de desenvolvimento não abriu: ",
                path.isEmpty() ? QStringLiteral("-") : path);
}

} // namespace qn
