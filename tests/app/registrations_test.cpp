/*
 * Checks what registering the services leaves behind: which implementations answer, which settings
 * sections have a body, where the lock's prompt opens, and how keep-awake activities are begun and
 * ended. The registry tests use a registry of their own over a temporary folder, while installed
 * settings sections are shared by the process and need a reset. The keep-awake tests pair two
 * messengers, so calls from the service on the app side reach a recording handler on the host
 * side.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include "app/features/settings/settings_section_parts.h"
#include "app/l10n/localization_delegates.h"
#include "app/photo_sync/cloud_photo_keep_awake.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/store/database_compactor.h"
#include "core/service_registry.h"
#include "engine/method_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The lock's prompt opens where the program's texts are: over the focused widget when
// it stands in them, else over the root that holds them, never over the bare window.
TEST(Registrations, TheLockPromptOpensWhereTheTextsAre) {
    // Two branches under one window: root with inside, and outside beside it. Only root is given
    // texts, so a focused widget counts only when it is within root.
    QWidget window;
    auto *root = new QWidget(&window);
    auto *inside = new QWidget(root);
    auto *outside = new QWidget(&window);
    installLocalization(root, LocaleId{QStringLiteral("de"), QString()});
    EXPECT_EQ(lockPromptContext(inside, root, &window), inside);
    EXPECT_EQ(lockPromptContext(nullptr, root, &window), root) << "the window is not active yet";
    EXPECT_EQ(lockPromptContext(&window, root, &window), root) << "the window has no texts";
    EXPECT_EQ(lockPromptContext(outside, root, &window), root);
    EXPECT_EQ(lockPromptContext(nullptr, nullptr, &window), &window) << "no root yet";
    EXPECT_EQ(lockPromptContext(outside, nullptr, &window), outside);
}

TEST(Registrations, AfterStartUpTheOverridesStandInPlaceOfTheDefaults) {
    QTemporaryDir dir;
    PreferenceStore::useFileForProcess(dir.filePath(QStringLiteral("prefs.ini")));
    ServiceRegistry registry;
    registerServices(registry);
    // The folder is replaced before any service is located, so what is built from it lazily lands
    // in the temporary directory.
    registry.withReassignment([&] {
        registry.registerLazySingleton<AppSupportFolder>(
            [&dir] { return std::make_unique<AppSupportFolder>(dir.path()); });
    });

    // Looked up by the general type and by the journal's own, the registry must give the same
    // object. Equal addresses also rule out two separate instances.
    EXPECT_EQ(&registry.locateService<DatabaseCompactor>(),
              &registry.locateService<JournalDatabaseCompactor>())
        << "the journal's own compactor, never the do-nothing default";
    EXPECT_NE(
        dynamic_cast<KeepAwakeCloudPhotoRunner *>(&registry.locateService<CloudPhotoKeepAwake>()),
        nullptr);
    // The allowance ended with the overrides.
    EXPECT_THROW(registry.registerLazySingleton<DatabaseCompactor>(
                     [] { return std::make_unique<DatabaseCompactor>(); }),
                 ServiceRegistryError);
}

// The settings dialog builds only its own sections: every other one is there only
// because its room installed it at start-up.
TEST(Registrations, AfterStartUpEverySectionOfTheSettingsDialogHasABody) {
    QTemporaryDir dir;
    PreferenceStore::useFileForProcess(dir.filePath(QStringLiteral("prefs.ini")));
    // Sections are installed outside the registry, for the whole process. Without this reset, ones
    // left by an earlier registration could hide a missing one here; the reset at the end leaves
    // none behind for other tests.
    resetInstalledSettingsSections();
    ServiceRegistry registry;
    registerServices(registry);
    for (SettingsSectionId id : kAllSettingsSections)
        EXPECT_TRUE(settingsSectionParts(id).buildBody) << settingsSectionName(id).toStdString();
    resetInstalledSettingsSections();
}

// The host's activity channel, as far as these runs need it.
struct HostActivity {
    // Declared before the channel, which is built on host. The handler set in the constructor
    // keeps a pointer to this object, so it has to stay where it was made.
    BinaryMessenger app, host;
    MethodChannel channel{host, "quillnest/activity"};
    std::vector<std::string> calls;
    HostActivity() {
        BinaryMessenger::pair(app, host);
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<EncodableValue> {
            // A coroutine lambda's captures live in the lambda object and not in the coroutine's
            // frame. Passing the pointer and the call as parameters keeps them valid when the
            // coroutine is suspended.
            return [](auto *self, MethodCall call) -> QCoro::Task<EncodableValue> {
                if (call.method == "begin") {
                    self->calls.push_back("begin " +
                                          *call.arguments.find("reason")->as<std::string>());
                    // Every begin is answered with token 7. Another call is recorded with the
                    // token it brings, so ending that activity gives "end 7", and a token that is
                    // not an integer would show as 0.
                    co_return std::int64_t{7};
                }
                self->calls.push_back(
                    call.method + " " +
                    std::to_string(call.arguments.find("token")->asInteger().value_or(0)));
                co_return EncodableValue();
            }(this, std::move(call));
        });
    }
};

TEST(Registrations, TheAccountsPhotoWorkRunsInsideAKeepAwakeActivityEvenWhenItFails) {
    for (bool fails : {false, true}) {
        HostActivity host;
        KeepAwakeService keepAwake(host.app);
        KeepAwakeCloudPhotoRunner runner(keepAwake);
        std::vector<std::string> seenByWork;
        auto work = [&seenByWork, &host, &fails]() -> QCoro::Task<bool> {
            return [](auto *seenByWork, auto *host, auto *fails) -> QCoro::Task<bool> {
                *seenByWork = host->calls;
                // The exception travels through the task: the runner has to end the activity and
                // still pass the error on to its caller.
                if (*fails)
                    throw std::runtime_error("download failed");
                co_return true;
            }(&seenByWork, &host, &fails);
        };
        if (fails)
            EXPECT_THROW(test::waitFor(runner.run(work)), std::runtime_error);
        else
            EXPECT_TRUE(test::waitFor(runner.run(work)));
        // The work copies the host's calls as it starts. Begin alone means that the activity was
        // already held then and not yet ended; the full list afterwards adds the end, with or
        // without the failure.
        EXPECT_EQ(seenByWork, std::vector<std::string>{"begin Quillnest: as fotos da conta"});
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{"begin Quillnest: as fotos da conta", "end 7"}));
    }
}

TEST(Registrations, ATestRunHoldsOneKeepAwakeActivityForItsWholeLength) {
    HostActivity host;
    KeepAwakeService keepAwake(host.app);
    beginTestRunKeepAwake(keepAwake);
    // The call reaches the host through the event loop, so the first entry is waited for. The
    // exact list then shows a single begin and no end while the service lives.
    ASSERT_TRUE(test::waitUntil([&] { return !host.calls.empty(); }));
    EXPECT_EQ(host.calls, std::vector<std::string>{"begin Quillnest: build de prova"});
}

} // namespace
} // namespace qn
