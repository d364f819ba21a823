/*
 * Holds the window, settings store and preferences controller that the settings dialog runs on,
 * and opens the dialog for a test. Stores made by store() share `prefs`, which is kept in an INI
 * file in a temporary directory, and stored() reads that directly. SetUp() waits until the
 * controller has loaded, and open() until the appearance form has its draft, so a test can edit at
 * once. TearDown() closes the overlays and clears the toasts, which are kept by a service outside
 * the window.
 */
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/features/settings/settings_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "core/log.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "desktop_qn/dt_settings_layout.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/keyboard_mode.h"
#include "tests/support/wait.h"

namespace qn::test {

// A mark that fails, so every write of a synced key fails after storing.
class FailingMark final : public SettingsSyncMark {
public:
    // The co_return is not reached but makes this a coroutine, so the exception is kept in the
    // task and comes out where it is awaited, not at the call.
    QCoro::Task<> mark(QString) override {
        throw std::runtime_error("sync side down");
        co_return;
    }
};

struct Logs {
    QStringList lines;
    Logs() {
        setLogSink([this](const QString &l) { lines.append(l); });
    }
    ~Logs() { setLogSink({}); }
};

// A window with English texts, settings in a temporary INI file and the
// preferences controller the dialog reads, as the application root holds them.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureKeyboardModeObservers().setValue(false);
        installLocalization(&window, LocaleId{"en", {}});
        window.resize(1100, 760);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        preferences = std::make_unique<AppPreferencesController>(store());
        preferences->add(AppStarted{QnThemeMode::system, AppLanguages::english,
                                    QnThemeVariant::standard, QnThemeVariant::standard,
                                    TimeFormat::half, QnWeekFirstDay::sunday,
                                    QnFontFamily::notoSans, HomeView::calendar});
        ASSERT_TRUE(
            waitUntil([&] { return preferences->state().status == AppStateStatus::loaded; }));
    }
    void TearDown() override {
        if (DtOverlayHost *host = DtOverlayHost::existing(&window))
            host->dismissAll();
        // Closing may need the event loop, and the count is static, so a screen still open here
        // would be counted in the next test.
        ASSERT_TRUE(waitUntil([] { return SettingsScreen::openCount() == 0; }));
        for (const DtToast &t : toastService().visibleToasts())
            toastService().dismissToast(t.id);
    }

    // Picks the mark when called: setting failWrites affects stores made later, not the one the
    // controller got in SetUp(). The cast gives the two branches a common type.
    std::unique_ptr<SettingsStore> store() {
        return std::make_unique<SettingsStore>(
            PreferencesAccess(prefs), failWrites ? static_cast<SettingsSyncMark &>(failing) : mark);
    }
    SettingsScreenParts deps() {
        SettingsScreenParts d;
        d.preferences = preferences.get();
        d.settingsStore = [this] { return store(); };
        return d;
    }
    // Waits on the appearance form whichever section is asked for. The result can be null, as a
    // failed EXPECT does not end the function.
    SettingsScreen *open(SettingsSectionId section = SettingsSectionId::appearance) {
        openSettings(&window, deps(), section);
        SettingsScreen *screen = shownSettingsScreen(&window);
        EXPECT_TRUE(screen);
        if (screen && screen->form(SettingsSectionId::appearance))
            EXPECT_TRUE(
                waitUntil([&] { return screen->form(SettingsSectionId::appearance)->hasDraft(); }));
        return screen;
    }
    // The kit dialog on top of the settings dialog (the leave confirmation), or null.
    DtDialog *topDialog() {
        DtOverlayHost *host = DtOverlayHost::existing(&window);
        if (!host)
            return nullptr;
        // Returns the first open layer whose content is a DtDialog; the cast passes over layers
        // that hold something else.
        for (DtOverlayLayer *layer : host->layers())
            if (layer->isOpen())
                if (auto *d = qobject_cast<DtDialog *>(layer->content()))
                    return d;
        return nullptr;
    }
    QStringList toastTexts() {
        QStringList out;
        for (const DtToast &t : toastService().visibleToasts())
            out.append(t.message);
        return out;
    }
    std::optional<QString> stored(const QString &key) { return prefs->read(key); }

    QWidget window;
    // Declared before `prefs`, whose initialiser asks it for the file path, and so destroyed after
    // it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath("prefs.ini"));
    PendingSettingsSyncMark mark;
    FailingMark failing;
    bool failWrites = false;
    // Declared last and so destroyed first, while `prefs` and the mark given to its store still
    // exist.
    std::unique_ptr<AppPreferencesController> preferences;
};

} // namespace qn::test
