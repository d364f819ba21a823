/*
 * Drives ReminderTray over a fake native window and checks what closing the window does, what the
 * tray's menu entries do and when their texts are filled in. Rig ties the fake to a
 * WindowController and a WindowCloseController and hands the latter to the tray, so a change of
 * the reminder setting can be read back from the window and the close action. The tray's show and
 * quit callbacks merely count in Rig, so choosing quit leaves the test process running. The last
 * test builds its own tray, because its texts come from a widget's localizations that are
 * installed later.
 */
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/l10n/app_languages.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/reminder_tray.h"
#include "app/shell/native_window.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "component_qn/qn_scope.h"
#include "engine/engine.h"
#include "tests/support/fake_native_window.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The members are built in the order they stand: controller needs messenger, and close needs
// controller. A tray made here keeps pointers into the Rig, so the Rig has to outlive it; the
// tests declare it first.
struct Rig {
    BinaryMessenger messenger;
    test::FakeNativeWindow window;
    WindowController controller{[this] { return &window; }, messenger};
    WindowCloseController close{controller};
    int shows = 0, quits = 0;
    Rig() {
        test::waitFor(controller.setUpMainWindow(std::nullopt));
        // The fake is marked visible by hand, so that a later hide shows up as a change.
        window.visible = true;
        close.attachCloseController();
    }
    std::unique_ptr<ReminderTray> tray(bool trayAvailable) {
        return std::make_unique<ReminderTray>(
            ReminderTray::Parts{.closeController = &close,
                                .trayAvailable = [trayAvailable] { return trayAvailable; },
                                .showWindow = [this]() -> QCoro::Task<> {
                                    // The Rig is passed as a parameter, not captured: a
                                    // coroutine's parameters are copied into its frame, while
                                    // captures live in the lambda object, which is a temporary
                                    // here.
                                    return [](auto *self) -> QCoro::Task<> {
                                        ++self->shows;
                                        co_return;
                                    }(this);
                                },
                                .quit = [this]() -> QCoro::Task<> {
                                    return [](auto *self) -> QCoro::Task<> {
                                        ++self->quits;
                                        co_return;
                                    }(this);
                                },
                                .showText = [] { return QStringLiteral("Show Quillnest"); },
                                .quitText = [] { return QStringLiteral("Quit Quillnest"); }});
    }
};

TEST(ReminderTray, closingQuitsUnlessTheReminderRunsInTheTray) {
    struct Case {
        bool enabled;
        bool trayAvailable;
        bool quits;
    };
    // Closing hides only when the reminder is on and a tray exists. With {true, false} the
    // reminder is on, but a hidden window would have no icon to bring it back, so closing still
    // quits.
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false},
                         Case{false, false, true}}) {
        // A fresh Rig for each case, as the third one leaves its window hidden and the fourth
        // expects a visible one.
        Rig r;
        auto tray = r.tray(c.trayAvailable);
        tray->setReminderEnabled(c.enabled);
        EXPECT_EQ(r.window.closeButton(), c.quits) << c.enabled << c.trayAvailable;
        EXPECT_EQ(r.window.visible, c.quits) << "a quit leaves the window to the host";
        // No icon at all and an icon that is hidden count the same.
        EXPECT_EQ(tray->trayIcon() != nullptr && tray->trayIcon()->isVisible(), !c.quits);
    }
}

TEST(ReminderTray, theMenuShowsTheWindowOrQuitsAndTurningOffHidesTheIcon) {
    Rig r;
    auto tray = r.tray(true);
    tray->setReminderEnabled(true);
    ASSERT_TRUE(tray->menu());
    const auto actions = tray->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show Quillnest"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Quit Quillnest"));
    actions[0]->trigger();
    // Activating the icon itself has to show the window too, so with the menu entry above the
    // count reaches 2.
    emit tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(r.shows, 2);
    actions[1]->trigger();
    EXPECT_EQ(r.quits, 1);
    tray->setReminderEnabled(false);
    EXPECT_FALSE(tray->trayIcon()->isVisible());
    // Turning the reminder off also gives the close action back to quit; otherwise closing would
    // hide a window whose icon is gone.
    EXPECT_EQ(r.close.closeAction(), DtCloseAction::quit);
}

// With the reminder on at start the tray is built before the window has its
// catalogues: the labels come when the scope arrives and follow it when it changes.
TEST(ReminderTray, theMenuReadsItsTextsWhenTheScopeArrivesAndWhenItChanges) {
    Rig r;
    QWidget window;
    // Looks the catalogue up anew on each call and gives an empty string while the widget has
    // none.
    auto text = [&window](QString (AppLocalizations::*message)() const) {
        const auto texts = appLocalizationsOf(&window);
        return texts ? ((*texts).*message)() : QString();
    };
    ReminderTray tray(
        ReminderTray::Parts{.closeController = &r.close,
                            .trayAvailable = [] { return true; },
                            .showWindow = {},
                            .quit = {},
                            .showText = [&] { return text(&AppLocalizations::showQuillnest); },
                            .quitText = [&] { return text(&AppLocalizations::quitQuillnest); },
                            .scopeContext = &window});
    tray.setReminderEnabled(true);
    ASSERT_TRUE(tray.menu());
    // Reads the labels from the live menu each time, so a stale text would be seen.
    auto labels = [&tray] {
        QStringList out;
        for (QAction *action : tray.menu()->actions())
            out << action->text();
        return out;
    };
    // Two empty strings, not an empty list: both actions exist before they have a text.
    EXPECT_EQ(labels(), QStringList({QString(), QString()})) << "no catalogue yet";

    struct Step {
        AppLanguages language;
        QStringList labels;
    };
    // English covers the first arrival of the scope, German the change of one already there. The
    // labels are compared straight after the broadcast, with no wait, so the tray has to update
    // them within it.
    for (const Step &step :
         {Step{AppLanguages::english,
               {QStringLiteral("Show Quillnest"), QStringLiteral("Quit Quillnest")}},
          Step{AppLanguages::deutsch,
               {QStringLiteral("Quillnest anzeigen"), QStringLiteral("Quillnest beenden")}}}) {
        installLocalization(&window, localeForLanguage(step.language));
        broadcastScopeChange(&window);
        EXPECT_EQ(labels(), step.labels);
    }
}

} // namespace
} // namespace qn
