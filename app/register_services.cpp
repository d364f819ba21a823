#include "app/register_services.h"

#include <QDir>

#include "app/app_preferences_controller.h"
#include "app/dev/test_file_dialogs.h"
#include "app/platform_services.h"
#include "app/preferences_access.h"
#include "app/service_registry.h"
#include "app/settings_store.h"
#include "app/settings_sync_mark.h"
#include "app/shell/native_window.h"
#include "app/store/journal_database.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "app/shell/window_layout.h"
#include "engine/engine.h"
#include "engine/engine_view.h"

namespace qn {
namespace {

// Services of the other rooms are added here, in the table's order, as they land.
void registerJournalAndSyncServices(ServiceRegistry &r) {
    r.registerLazySingleton<Clock>([] { return std::make_unique<Clock>(); });
    r.registerFactory<PreferencesAccess>([] { return std::make_unique<PreferencesAccess>(); });
    r.registerLazySingleton<SettingsSyncMark>(
        [] { return std::make_unique<PendingSettingsSyncMark>(); });
    r.registerLazySingleton<JournalDatabase>([&r] {
        return std::make_unique<JournalDatabase>(r.locateService<AppSupportFolder>().dataFolder());
    });
    r.registerFactory<SettingsStore>([&r] {
        return std::make_unique<SettingsStore>(*r.makeService<PreferencesAccess>(),
                                               r.locateService<SettingsSyncMark>());
    });
    r.registerFactory<AppPreferencesController>([&r] {
        return std::make_unique<AppPreferencesController>(r.makeService<SettingsStore>());
    });
}

// The main window is the engine view's top-level window; its native wrapper lives
// as long as the window does.
NativeWindow *currentMainWindow() {
    EngineView *view = Engine::instance().view();
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    auto *native = window->findChild<QtNativeWindow *>(QString(), Qt::FindDirectChildrenOnly);
    return native ? native : new QtNativeWindow(window);
}

#ifdef QN_TEST_BUILD
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

std::optional<QString> buildFolder(const char *path) {
    return *path ? std::optional<QString>(QString::fromUtf8(path)) : std::nullopt;
}

// The test build's own data folder, so automated runs never touch a user's journal.
QString testDataFolder() {
    if (*QN_TEST_DATA_FOLDER)
        return QString::fromUtf8(QN_TEST_DATA_FOLDER);
    return QDir::temp().filePath(QStringLiteral("quillnest-test"));
}

void registerCoreServices(ServiceRegistry &r) {
    r.registerLazySingleton<FileDialogs>([]() -> std::unique_ptr<FileDialogs> {
        if (kTestBuild)
            return std::make_unique<TestFileDialogs>(buildFolder(QN_TEST_OPEN_FOLDER),
                                                     buildFolder(QN_TEST_SAVE_FOLDER));
        return std::make_unique<FileDialogs>();
    });
    r.registerLazySingleton<Launcher>([]() -> std::unique_ptr<Launcher> {
        if (kTestBuild)
            return std::make_unique<TestLauncher>(testDataFolder() + QStringLiteral("/launcher.log"));
        return std::make_unique<Launcher>();
    });
    r.registerLazySingleton<ClipboardAdapter>([] { return std::make_unique<ClipboardAdapter>(); });
    r.registerLazySingleton<WindowController>([] {
        return std::make_unique<WindowController>(currentMainWindow, Engine::instance().messenger());
    });
    r.registerLazySingleton<KeepAwakeService>(
        [] { return std::make_unique<KeepAwakeService>(Engine::instance().messenger()); });
    r.registerLazySingleton<AppSupportFolder>(
        [] { return std::make_unique<AppSupportFolder>(kTestBuild ? testDataFolder() : QString()); });
    r.registerLazySingleton<WindowCloseController>(
        [&r] { return std::make_unique<WindowCloseController>(r.locateService<WindowController>()); });
    r.registerLazySingleton<WindowLayoutStore>([&r] {
        return std::make_unique<WindowLayoutStore>([&r] { return r.makeService<SettingsStore>(); });
    });
    registerJournalAndSyncServices(r);
}

void registerOverrides(ServiceRegistry &r) {
    r.withReassignment([] {});
}

} // namespace

void registerServices(ServiceRegistry &registry) {
    registerCoreServices(registry);
    registerOverrides(registry);
}

} // namespace qn
