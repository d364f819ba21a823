#include "app/start_application.h"

#include <QLocale>
#include <QPalette>
#include <QWidget>
#include <clocale>

#include "app/accessibility.h"
#include "app/app_globals.h"
#include "app/register_services.h"
#include "app/service_registry.h"
#include "app/settings_store.h"
#include "app/startup_seeds.h"
#include "engine/engine.h"
#include "engine/engine_view.h"

namespace qn {
namespace {

QString processLocaleName() {
    // The toolkit has already adopted the environment's locale for the process.
    if (const char *messages = std::setlocale(LC_MESSAGES, nullptr))
        return QString::fromLocal8Bit(messages);
    return {};
}

} // namespace

QCoro::Task<> startApplication() {
    startupStopwatch().start();

    computerName() = readComputerName();

    ServiceRegistry &registry = ServiceRegistry::instance();
    registerServices(registry);

    auto store = registry.makeService<SettingsStore>();
    const StartupSeeds seeds =
        readStartupSeeds(*store, QLocale::system().uiLanguages(), processLocaleName());

    auto *notifier = new AccessibilityNotifier(buildAccessibilityOverrides());
    co_await watchHostAccessibility(Engine::instance().messenger(), *notifier);

    // Until the application root exists, the view shows an empty frame.
    auto *root = new QWidget();
    root->setObjectName(QStringLiteral("app-root"));
    notifier->setParent(root);
    root->setProperty("seedLanguage", appLanguageName(seeds.language));
    if (EngineView *view = Engine::instance().view())
        view->runApp(root);
}

} // namespace qn
