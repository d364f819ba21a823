#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/settings/preferences_access.h"
#include "app/start_application.h"
#include "app/theme/theme_variants.h"
#include "core/log.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "tests/support/gate.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The whole start-up, once per process, with a dark theme stored and a host whose
// accessibility answer takes its time: the window is on screen meanwhile, and
// what it shows is the dark theme's background, never a blank light window.
TEST(StartApplication, FirstFrameIsInTheSeedsThemeWhileTheHostIsSlow) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    PreferenceStore::useFileForProcess(prefs.filePath("prefs.ini"));
    PreferenceStore(prefs.filePath("prefs.ini")).write("theme_mode", "dark");
    PreferenceStore(prefs.filePath("prefs.ini")).write("dark_theme_variant", "standard");

    // The host answers only once the test has seen the first frame.
    bool answered = false;
    test::Gate hostAnswers;
    MethodChannel hostAppearance(Engine::instance().hostMessenger(), "quillnest/appearance");
    hostAppearance.setMethodCallHandler(
        [&answered, &hostAnswers](MethodCall call) -> QCoro::Task<EncodableValue> {
            return [](auto *answered, test::Gate *gate,
                      MethodCall call) -> QCoro::Task<EncodableValue> {
                if (call.method != "accessibility")
                    co_return EncodableValue();
                co_await gate->wait();
                *answered = true;
                co_return EncodableMap{};
            }(&answered, &hostAnswers, std::move(call));
        });

    setLogSink([](const QString &) {});
    EngineView view;
    Engine::instance().setView(&view);
    auto start = startApplication();
    ASSERT_TRUE(test::waitUntil([&] { return view.isVisible(); }));
    ASSERT_FALSE(answered) << "the window is up before the host answers";
    EXPECT_EQ(view.root(), nullptr);
    const QColor dark =
        themePaletteForBrightness(true, QnThemeVariant::standard, QnThemeVariant::standard, false)
            .background;
    const QColor light =
        themePaletteForBrightness(false, QnThemeVariant::standard, QnThemeVariant::standard, false)
            .background;
    ASSERT_NE(dark, light);
    const QImage frame = view.grab().toImage();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).rgb(), dark.rgb());
    hostAnswers.open();
    test::waitFor(std::move(start));
    EXPECT_TRUE(answered);
    ASSERT_NE(view.root(), nullptr);
    setLogSink({});
    // As at quit: the view goes, then the services, once the background font loading has
    // ended (the font database goes with the application object).
    delete view.root();
    Engine::instance().setView(nullptr);
    stopApplication();
}

} // namespace
} // namespace qn
