#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "app/start_application.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Counts the window's paints that come with the start view read.
class FullPaints : public QObject {
public:
    explicit FullPaints(QWidget &window)
        : m_window(window) {
        qApp->installEventFilter(this);
    }
    ~FullPaints() override { qApp->removeEventFilter(this); }
    int count = 0;

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Paint || !widget || widget->window() != &m_window)
            return false;
        auto *home = m_window.findChild<HomeWindow *>();
        auto *screen = home ? dynamic_cast<HomeScreen *>(home->screen()) : nullptr;
        if (screen && screen->startViewRead())
            ++count;
        return false;
    }

private:
    QWidget &m_window;
};

// What start-up keeps off the first frame (the reminders, the search index's build) runs
// once, after the home window has painted its start view with everything it shows read.
TEST(FirstFullFrame, WhatWaitsForItRunsOnceAfterIt) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    PreferenceStore::useFileForProcess(prefs.filePath("prefs.ini"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    setLogSink([](const QString &) {});
    registerServices(ServiceRegistry::instance());

    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        [] { return prepareJournalSteps(); });
    FullPaints paints(root);
    int calls = 0;
    int paintsBefore = -1;
    DesktopAppStatus statusThen = DesktopAppStatus::preparing;
    int queuedThen = -1;
    root.setAfterFirstFrame([&] {
        ++calls;
        paintsBefore = paints.count;
        statusThen = root.status();
        // Nothing of the start view waits for a later frame: the repaints asked for with
        // its reads are drawn already.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        queuedThen = paints.count - paintsBefore;
    });
    root.resize(1100, 620);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(statusThen, DesktopAppStatus::ready);
    EXPECT_GE(paintsBefore, 1) << "ran before the full frame";
    EXPECT_EQ(queuedThen, 0) << "ran while the frame with the start view was still queued";
    // A wait asked for once the frame is drawn runs on the next pass, beside the others.
    auto *screen = dynamic_cast<HomeScreen *>(root.findChild<HomeWindow *>()->screen());
    ASSERT_NE(screen, nullptr);
    int late = 0;
    screen->whenFullFrameDrawn([&] { ++late; });
    EXPECT_EQ(late, 0);
    ASSERT_TRUE(test::waitUntil([&] { return late > 0; }));
    // Later frames and rebuilds run nothing again.
    root.findChild<HomeWindow *>()->rebuild();
    root.update();
    QTest::qWait(300);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(late, 1);
    setLogSink({});
}

} // namespace
} // namespace qn
