#include "app/register_services.h"

#include "app/app_preferences_controller.h"
#include "app/platform_services.h"
#include "app/preferences_access.h"
#include "app/service_registry.h"
#include "app/settings_store.h"
#include "app/settings_sync_mark.h"
#include "engine/engine.h"

namespace qn {
namespace {

// Services of the other rooms are added here, in the table's order, as they land.
void registerJournalAndSyncServices(ServiceRegistry &r) {
    r.registerLazySingleton<Clock>([] { return std::make_unique<Clock>(); });
    r.registerFactory<PreferencesAccess>([] { return std::make_unique<PreferencesAccess>(); });
    r.registerLazySingleton<SettingsSyncMark>(
        [] { return std::make_unique<PendingSettingsSyncMark>(); });
    r.registerFactory<SettingsStore>([&r] {
        return std::make_unique<SettingsStore>(*r.makeService<PreferencesAccess>(),
                                               r.locateService<SettingsSyncMark>());
    });
    r.registerFactory<AppPreferencesController>([&r] {
        return std::make_unique<AppPreferencesController>(r.makeService<SettingsStore>());
    });
}

void registerCoreServices(ServiceRegistry &r) {
    r.registerLazySingleton<FileDialogs>([] { return std::make_unique<FileDialogs>(); });
    r.registerLazySingleton<Launcher>([] { return std::make_unique<Launcher>(); });
    r.registerLazySingleton<ClipboardAdapter>([] { return std::make_unique<ClipboardAdapter>(); });
    r.registerLazySingleton<KeepAwakeService>(
        [] { return std::make_unique<KeepAwakeService>(Engine::instance().messenger()); });
    r.registerLazySingleton<AppSupportFolder>([] { return std::make_unique<AppSupportFolder>(); });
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
