#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/desktop_app.h"
#include "app/platform/platform_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_close_controller.h"
#include "app/start_application.h"
#include "app/sync/sync_service.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The whole start-up, once per process: the registry is the process's own.
TEST(StartApplication, ReachesTheRootAndRecoversFromANewerDatabase) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    PreferenceStore::useFileForProcess(prefs.filePath("prefs.ini"));
    PreferenceStore(prefs.filePath("prefs.ini")).write("desktop_window_bounds", "not json");

    // A journal the app cannot open: written by a newer version, or not a database at
    // all. Either is refused and left exactly as it was.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(dataFolder).removeRecursively();
    QDir().mkpath(dataFolder);
    const QString dbPath = QDir(dataFolder).filePath("quillnest.sqlite");
#ifdef QN_START_WITH_GARBAGE
    {
        QFile garbage(dbPath);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, '\x5a'));
    }
#else
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "create table t(x); pragma user_version = 99;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
#endif
    QFile f(dbPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    QStringList lines;
    setLogSink([&](const QString &l) { lines << l; });
    EngineView view;
    Engine::instance().setView(&view);
    // The journal's preparation, from the data folder's lock on, runs beside the window's
    // set-up: the host is asked for the lock before it is asked for the accessibility
    // flags the window waits for.
    QStringList asked;
    MethodChannel instance(Engine::instance().hostMessenger(), "quillnest/instance");
    instance.setMethodCallHandler([&asked](MethodCall call) -> QCoro::Task<EncodableValue> {
        asked << QString::fromStdString(call.method);
        return []() -> QCoro::Task<EncodableValue> {
            co_return EncodableValue(EncodableMap{{"state", "held"}});
        }();
    });
    MethodChannel appearance(Engine::instance().hostMessenger(), "quillnest/appearance");
    appearance.setMethodCallHandler([&asked](MethodCall call) -> QCoro::Task<EncodableValue> {
        asked << QString::fromStdString(call.method);
        return []() -> QCoro::Task<EncodableValue> { co_return EncodableValue(); }();
    });
    test::waitFor(startApplication());
    ASSERT_TRUE(test::waitUntil([&] { return asked.size() >= 2; }));
    EXPECT_EQ(asked.mid(0, 2), (QStringList{"dataFolderLock", "accessibility"}));

    EXPECT_EQ(view.windowTitle(), "Quillnest");
    // Unreadable saved bounds give the default size and minimum, shrunk to the
    // display's work area below a title bar's room (the offscreen display is small).
    const QRect area = view.screen()->availableGeometry().adjusted(0, 28, 0, 0);
    EXPECT_EQ(view.minimumSize(), QSize(900, 600).boundedTo(area.size()));
    EXPECT_EQ(view.size(), QSize(1280, 820).boundedTo(area.size()));
    EXPECT_TRUE(view.isVisible());
    auto *root = qobject_cast<DesktopAppRoot *>(view.root());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::failed; }));
    ASSERT_EQ(lines.filter("app: falha ao preparar o diário: ").size(), 1)
        << lines.join("\n").toStdString();
#ifndef QN_START_WITH_GARBAGE
    EXPECT_TRUE(lines.contains("app: falha ao preparar o diário: DatabaseTooNewError"));
#endif
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "a newer journal is never touched";
    f.close();

    // The failure view names the file, and trying again cannot help this file.
    QStringList shown;
    for (const QLabel *label : root->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_EQ(shown.filter(QDir::toNativeSeparators(dbPath)).size(), 1)
        << shown.join("\n").toStdString();
    EXPECT_EQ(root->findChild<QWidget *>("error-try-again"), nullptr);
    EXPECT_NE(root->findChild<QWidget *>("error-data-folder"), nullptr);

    // Sync waits for a journal that is ready: not started by a failed preparation, and
    // started only once the root has shown the ready journal.
    SyncService &sync = ServiceRegistry::instance().locateService<SyncService>();
    EXPECT_FALSE(sync.hasStarted());
    std::optional<bool> startedWhenReady;
    QObject::connect(root, &DesktopAppRoot::statusChanged, root, [&](DesktopAppStatus status) {
        if (status == DesktopAppStatus::ready)
            startedWhenReady = sync.hasStarted();
    });

    // Once the cause is gone, trying again opens a fresh journal.
    QFile::remove(dbPath);
    root->retry();
    EXPECT_EQ(root->status(), DesktopAppStatus::preparing);
    EXPECT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::ready; }));
    EXPECT_EQ(startedWhenReady, std::optional<bool>(false)) << "not inside the preparation";
    EXPECT_TRUE(sync.hasStarted());
    EXPECT_TRUE(QFile::exists(dbPath));
    EXPECT_NE(root->findChild<QWidget *>("home-frame"), nullptr);

    // With the close action hide (the reminder on), the close button hides the window
    // and the app keeps running; the host's "reopen" brings it back; quitting approves
    // and really closes it.
    auto &close = ServiceRegistry::instance().locateService<WindowCloseController>();
    close.setCloseAction(DtCloseAction::hide);
    view.close();
    EXPECT_TRUE(test::waitUntil([&] { return !view.isVisible(); }));
    MethodChannel hostWindow(Engine::instance().hostMessenger(), "desktop_qn/window");
    test::waitFor(hostWindow.invokeMethod("reopen"));
    EXPECT_TRUE(test::waitUntil([&] { return view.isVisible(); }));
    EXPECT_FALSE(close.exitApproved());
    test::waitFor(close.quitApp());
    EXPECT_TRUE(close.exitApproved());
    EXPECT_TRUE(test::waitUntil([&] { return !view.isVisible(); }));
    EXPECT_EQ(test::waitFor(hostWindow.invokeMethod("exitRequested")), EncodableValue("exit"));
    setLogSink({});
    Engine::instance().setView(nullptr);
}

} // namespace
} // namespace qn
