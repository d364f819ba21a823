/*
 * Runs the whole settings dialog in a window and checks it from the outside: its sections, the
 * Update button, saving, leaving, keyboard order, scrolling and the appearance and start screen
 * sections. A test opens the screen through the fixture, changes a draft directly or by activating
 * a control, and waits for the button, toast, stored key or preferences state that should follow.
 * The waits matter because many results arrive through the event loop and not by the time a call
 * returns. The last test needs no window and checks a date text alone.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include "app/features/backup/data_section.h"
#include "app/features/settings/appearance_section.h"
#include "app/features/settings/home_section.h"
#include "app/settings/settings_keys.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_styled_label.h"
#include "tests/settings_dialog/settings_fixture.h"

namespace qn {
namespace {

namespace k = settings_keys;
using test::waitUntil;

class SettingsDialog : public test::SettingsWindow {
protected:
    // Gives the typed form behind the appearance section. The pointer is dereferenced unchecked,
    // so the screen must be there and have that form.
    AppearanceForm &appearance(SettingsScreen *screen) {
        return sectionFormAs<AppearanceSettings>(*screen->form(SettingsSectionId::appearance));
    }
    // Edits the draft directly, without a click. The other fields are carried over, so choosing
    // the theme that was saved makes the form clean again.
    void chooseTheme(SettingsScreen *screen, QnThemeMode mode) {
        appearance(screen).edit([mode](AppearanceSettings a) {
            a.themeMode = mode;
            return a;
        });
    }
    // The button counts as enabled when it has a tap handler. A section without the button gives
    // false, not a crash.
    bool updateEnabled(SettingsScreen *screen) {
        return screen->updateButton() && screen->updateButton()->hasOnTap();
    }
    // Sends the key press straight to the target, so the window system's focus plays no part. The
    // handling is done when this returns, apart from what it leaves to the event loop.
    void pressEscape(QWidget *target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
};

TEST_F(SettingsDialog, OpensOnceWithTheEightSections) {
    SettingsScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(SettingsScreen::openCount(), 1);
    QStringList ids, labels;
    for (const DtSettingsSection &s : screen->settingsLayout()->sections()) {
        ids.append(s.id);
        labels.append(s.title);
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.disabledReason);
    }
    EXPECT_EQ(ids, (QStringList{"appearance", "home", "journal", "reminder", "privacy", "account",
                                "data", "more"}));
    EXPECT_EQ(labels, (QStringList{"Presentation", "Start screen", "Journal", "Reminder", "Privacy",
                                   "Account", "Data", "More"}));
    EXPECT_EQ(screen->settingsLayout()->objectName(), "settings-dialog");
    EXPECT_EQ(screen->settingsLayout()->contentTitle()->text(), "Presentation");
    // Asking again, also for another section, changes nothing.
    openSettings(&window, deps(), SettingsSectionId::journal);
    // The second request named the journal, yet there is still one screen and it stays on the
    // section it had.
    EXPECT_EQ(window.findChildren<SettingsScreen *>().size(), 1);
    EXPECT_EQ(screen->currentSection(), SettingsSectionId::appearance);
}

TEST_F(SettingsDialog, UpdateFollowsTheDraft) {
    SettingsScreen *screen = open();
    ASSERT_TRUE(screen->updateButton());
    EXPECT_EQ(screen->updateButton()->objectName(), "settings-update");
    EXPECT_FALSE(updateEnabled(screen));
    chooseTheme(screen, QnThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    // The controller was started with the system theme, so this choice equals the saved value and
    // the button goes off again.
    chooseTheme(screen, QnThemeMode::system);
    ASSERT_TRUE(waitUntil([&] { return !updateEnabled(screen); }));
    // The act-at-once sections have no footer; more has the made-in line.
    test::waitFor(screen->selectSettingsSection("journal"));
    EXPECT_FALSE(screen->updateButton());
    EXPECT_FALSE(screen->settingsLayout()->footer());
    test::waitFor(screen->selectSettingsSection("more"));
    ASSERT_TRUE(screen->settingsLayout()->footer());
    EXPECT_EQ(screen->settingsLayout()->footer()->objectName(), "settings-made-in-brazil");
    // The flag is part of the accessible name, so the spoken sentence is complete.
    EXPECT_EQ(screen->settingsLayout()->footer()->accessibleName(), "Quillnest is made in 🇧🇷.");
}

TEST_F(SettingsDialog, SaveWritesOnlyWhatChangedAndSaysSo) {
    SettingsScreen *screen = open();
    appearance(screen).edit([](AppearanceSettings a) {
        a.darkVariant = QnThemeVariant::abyss;
        return a;
    });
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    screen->updateButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Settings updated."); }));
    // Read from the preference store itself, not from the form or the controller.
    EXPECT_EQ(stored(QString(k::darkThemeVariant)), "abyss");
    // The controller holds values for these keys from its start, but they were not changed, so the
    // save must leave them absent and not write the defaults out.
    for (auto key : {k::themeMode, k::lightThemeVariant, k::appLanguage, k::fontFamily,
                     k::timeFormat, k::weekFirstDay})
        EXPECT_EQ(stored(QString(key)), std::nullopt) << key.data();
    EXPECT_EQ(mark.pendingKeys(), QStringList{"dark_theme_variant"});
    // The refreshed preferences carry it, and the form is back at rest with it.
    ASSERT_TRUE(
        waitUntil([&] { return preferences->state().darkVariant == QnThemeVariant::abyss; }));
    // A save by itself ends in the saved status, as the form's own tests show. The toast can be up
    // before the form is back at ready, so this needs its own wait.
    ASSERT_TRUE(waitUntil(
        [&] { return appearance(screen).formState().status == SettingsSaveStatus::ready; }));
    EXPECT_EQ(appearance(screen).formState().saved->darkVariant, QnThemeVariant::abyss);
    EXPECT_FALSE(updateEnabled(screen));
}

TEST_F(SettingsDialog, LanguageChangeIsConfirmedInTheNewLanguage) {
    SettingsScreen *screen = open();
    // Two fields change in one edit, so one save has to mark both keys as pending.
    appearance(screen).edit([](AppearanceSettings a) {
        a.language = AppLanguages::deutsch;
        a.fontFamily = QnFontFamily::manrope;
        return a;
    });
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    screen->updateButton()->activate();
    // The German text shows that the new language was in force when the toast's message was made;
    // with the old one it would read "Settings updated."
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Einstellungen aktualisiert."); }));
    EXPECT_EQ(mark.pendingKeys(), (QStringList{"app_language", "font_family"}));
}

TEST_F(SettingsDialog, FailedSaveKeepsTheDraftAndStillRefreshes) {
    test::Logs logs;
    SettingsScreen *screen = open();
    // Set after open(), so the preferences are loaded through a working store and the one made for
    // the save gets the failing mark.
    failWrites = true;
    chooseTheme(screen, QnThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    // Another device's value arrives meanwhile: only the refresh after the save reads it.
    prefs->write(QString(k::homeView), "timeline");
    screen->updateButton()->activate();
    ASSERT_TRUE(
        waitUntil([&] { return toastTexts().contains("Couldn't save the settings. Try again."); }));
    EXPECT_FALSE(toastTexts().contains("Settings updated."));
    // After the failure the dark theme is still in the draft and the button still works, so the
    // user can try again without choosing anew.
    EXPECT_EQ(appearance(screen).formState().status, SettingsSaveStatus::failed);
    EXPECT_EQ(appearance(screen).formState().draft->themeMode, QnThemeMode::dark);
    EXPECT_TRUE(updateEnabled(screen));
    // The value was written to `prefs` behind the controller's back, so its state can show the
    // timeline only after a fresh read. That proves the refresh runs after a failed save too.
    ASSERT_TRUE(waitUntil([&] { return preferences->state().homeView == HomeView::timeline; }));
    EXPECT_TRUE(
        logs.lines.contains("configurações: falha ao gravar uma seção: std::runtime_error"));
}

// Leaving a section or the dialog: the way out, whether something is unsaved and
// the answer to the confirmation, against where the dialog ends up.
TEST_F(SettingsDialog, LeavingWithUnsavedChanges) {
    enum class Way { otherSection, closeButton, escape };
    enum class Answer { none, keepEditing, leave, dismiss };
    // One row is one way out. For example "dirty switch, dismissed" edits the theme, activates the
    // home row, gets the question and dismisses it; the dialog must then still show appearance
    // with the dark draft. `asks` equals `dirty` in these rows, as a clean form is left without a
    // question.
    const struct Row {
        const char *name;
        Way way;
        bool dirty;
        Answer answer;
        bool asks;
        bool left; // the section changed, or the dialog closed
        // Read for a section switch. When the dialog closes there is no form left to ask, and when
        // it stays open the draft is checked to be dirty directly.
        bool draftKept;
    } rows[] = {
        {"clean section switch", Way::otherSection, false, Answer::none, false, true, false},
        {"dirty switch, keep editing", Way::otherSection, true, Answer::keepEditing, true, false,
         true},
        {"dirty switch, leave", Way::otherSection, true, Answer::leave, true, true, false},
        {"dirty switch, dismissed", Way::otherSection, true, Answer::dismiss, true, false, true},
        {"clean close", Way::closeButton, false, Answer::none, false, true, false},
        {"dirty close, keep editing", Way::closeButton, true, Answer::keepEditing, true, false,
         true},
        {"dirty close, leave", Way::closeButton, true, Answer::leave, true, true, false},
        {"clean escape", Way::escape, false, Answer::none, false, true, false},
        {"dirty escape, keep editing", Way::escape, true, Answer::keepEditing, true, false, true},
        {"dirty escape, dismissed", Way::escape, true, Answer::dismiss, true, false, true},
        {"dirty escape, leave", Way::escape, true, Answer::leave, true, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SettingsScreen *screen = open();
        ASSERT_TRUE(screen);
        // Turns null when the screen is destroyed, which happens within the loop in the rows that
        // close the dialog. The plain pointer must not be used after that.
        QPointer<SettingsScreen> alive(screen);
        if (r.dirty) {
            chooseTheme(screen, QnThemeMode::dark);
            ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
        }
        switch (r.way) {
        case Way::otherSection:
            screen->settingsLayout()->navItem("home")->activate();
            break;
        case Way::closeButton:
            screen->settingsLayout()->closeButton()->activate();
            break;
        case Way::escape:
            // The key goes to a row of the section list, as it would with the focus there, and has
            // to find its way from that row to the dialog.
            screen->settingsLayout()->navItem("appearance")->setFocus();
            pressEscape(screen->settingsLayout()->navItem("appearance"));
            break;
        }
        if (r.asks) {
            ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
            EXPECT_TRUE(screen->leaveConfirmationShowing());
            DtDialog *ask = topDialog();
            EXPECT_EQ(ask->title(), "Leave without saving?");
            // Asking again while it shows opens no second confirmation.
            if (r.way == Way::otherSection)
                screen->settingsLayout()->navItem("data")->activate();
            // The buttons are told apart by position: the last one keeps editing, the first one
            // leaves. Dismissing closes the question without pressing either and must count as
            // staying.
            switch (r.answer) {
            case Answer::keepEditing:
                ask->actionButtons().back()->activate();
                break;
            case Answer::leave:
                ask->actionButtons().front()->activate();
                break;
            case Answer::dismiss:
                ask->dismiss();
                break;
            case Answer::none:
                break;
            }
        }
        if (r.way == Way::otherSection) {
            // A clean switch opens no question, so `!r.asks` lets it pass at once; the other rows
            // wait until the question is gone.
            ASSERT_TRUE(waitUntil([&] { return !topDialog() || !r.asks; }));
            QCoreApplication::processEvents();
            // Home and not data: the second request, made while the question showed, must not
            // replace the section that was asked for first.
            EXPECT_EQ(screen->currentSection(),
                      r.left ? SettingsSectionId::home : SettingsSectionId::appearance);
            EXPECT_EQ(SettingsScreen::openCount(), 1);
            EXPECT_FALSE(screen->leaveConfirmationShowing());
            // After leaving, the draft is given up although the dialog stays open, so coming back
            // to the section would show the saved value.
            EXPECT_EQ(appearance(screen).isDirty(), r.draftKept);
        } else if (r.left) {
            ASSERT_TRUE(waitUntil([&] { return SettingsScreen::openCount() == 0; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !topDialog(); }));
            QCoreApplication::processEvents();
            // Checked before the plain pointer is used again, since a dialog that closed by
            // mistake may already be destroyed.
            ASSERT_TRUE(alive);
            EXPECT_TRUE(screen->isOpen());
            EXPECT_EQ(SettingsScreen::openCount(), 1);
            EXPECT_TRUE(appearance(screen).isDirty());
        }
        // A row that stayed open must be closed here. Asking for the settings while they are open
        // makes no new screen, so the next row would otherwise start with this row's draft.
        if (DtOverlayHost *host = DtOverlayHost::existing(&window))
            host->dismissAll();
        ASSERT_TRUE(waitUntil([] { return SettingsScreen::openCount() == 0; }));
        // For a clean row, no question may be showing. A dirty row passes at the first operand,
        // and a destroyed screen at the second, before the pointer is followed.
        EXPECT_TRUE(r.dirty || !alive || !alive->leaveConfirmationShowing());
    }
}

// The keyboard starts at the shown section and the first Tab reaches the section's
// first field; the close button comes after the form and its footer, and the
// focused control is kept in view.
TEST_F(SettingsDialog, TabRunsFromTheSectionListIntoTheForm) {
    SettingsScreen *screen = open();
    // The focus is set some time after opening, so the test waits for it before sending keys to
    // the focused widget.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->navItem("appearance"));
    // From another row the arrows reached, Tab also goes into the form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The arrow moves the focus and not the section: the Tab that follows lands on the theme
    // field, which belongs to appearance.
    ASSERT_EQ(QApplication::focusWidget(), screen->settingsLayout()->navItem("home"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "settings-theme");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Going back leads to the row of the shown section, not to the home row from which Tab was
    // pressed.
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->navItem("appearance"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Backtab from the last control of the form scrolls it into view: back over the
    // list and the close button (Update is off while nothing changed).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->navItem("appearance"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->closeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QWidget *last = QApplication::focusWidget();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->objectName(), "settings-week-first-day");
    // Lets pending scrolling and layout finish before the position is measured.
    QCoreApplication::processEvents();
    QScrollArea *scroll = screen->settingsLayout()->contentScroll();
    // The control's rectangle in the viewport's coordinates. It has to fit in completely, so a
    // control cut off at the edge fails.
    const QRect shown = QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
}

// A changed form is saved from the keyboard: Tab from its last control reaches Update,
// whose focus ring shows round it, and Tab from there goes on to the close button and
// back to the section list.
TEST_F(SettingsDialog, TabReachesUpdateAndItsRingShows) {
    SettingsScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // The form has to be changed first: while Update is off, Tab passes it by.
    chooseTheme(screen, QnThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    DtButton *update = screen->updateButton();
    // Just outside the button's left edge, where the ring stands.
    const auto ringPixel = [&] {
        // The picture is taken of the whole window, because the ring stands outside the button and
        // a grab of the button alone would not contain it. The point is 3 pixels left of the
        // button at half its height.
        QWidget *top = screen->window();
        const QPoint at = update->mapTo(top, QPoint(-3, update->height() / 2));
        return top->grab().toImage().pixelColor(at);
    };
    // Taken before the focus gets there. The later check asks for a different colour and not a
    // certain one, so it does not depend on the theme.
    const QColor unfocused = ringPixel();
    QWidget *last = screen->findChild<QWidget *>(QStringLiteral("settings-week-first-day"));
    ASSERT_TRUE(last);
    // Starts at the form's last control and so saves tabbing through the whole section; the Tab
    // keys after it are real key clicks.
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), update);
    // Grabs again on each try, as the ring may be painted a little after the focus has moved.
    EXPECT_TRUE(waitUntil([&] { return ringPixel() != unfocused; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->closeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsLayout()->navItem("appearance"));
}

// A section longer than its pane shows at rest that it continues: the thumb stays.
TEST_F(SettingsDialog, ALongSectionShowsItsScrollCueAtRest) {
    SettingsScreen *screen = open();
    QScrollArea *scroll = screen->settingsLayout()->contentScroll();
    // The range stays empty until the content has been laid out. Once the maximum is above the
    // minimum, the section is known to be longer than its pane.
    ASSERT_TRUE(waitUntil([&] {
        return scroll->verticalScrollBar()->maximum() > scroll->verticalScrollBar()->minimum();
    }));
    DtScrollbar *bar = dtScrollbarOf(scroll, Qt::Vertical);
    ASSERT_TRUE(bar);
    // Nothing is hovered or scrolled by the test, so a thumb that appears on use alone would fail
    // here, and so would one that is partly faded.
    EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(bar->thumbOpacity(), 1.0);
}

TEST_F(SettingsDialog, BarrierPressDoesNotClose) {
    SettingsScreen *screen = open();
    DtOverlayLayer *layer = DtOverlayHost::layerOf(screen);
    ASSERT_TRUE(layer);
    // The layer's corner lies outside the dialog's panel, so this click lands on the barrier.
    // Events are then processed, so a close it had set off could take effect before the checks.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isOpen());
    EXPECT_EQ(SettingsScreen::openCount(), 1);
}

TEST_F(SettingsDialog, AppearanceShowsTheSlotsOfTheMode) {
    SettingsScreen *screen = open();
    auto *view = qobject_cast<AppearanceSectionView *>(screen->body());
    ASSERT_TRUE(view);
    // The light and dark columns say which palette slots show: one for a fixed theme, both where
    // the theme can change by itself, as with the device or a schedule. The description is matched
    // as a part of the text, and its times contain a narrow no-break space before AM and PM.
    const struct {
        QnThemeMode mode;
        bool light, dark;
        const char *description;
    } rows[] = {
        {QnThemeMode::light, true, false, "Uses a theme with a white background"},
        {QnThemeMode::dark, false, true, "Uses a theme with a dark background"},
        {QnThemeMode::system, true, true, "Follows your device"},
        {QnThemeMode::scheduled, true, true, "from 8:00\u202fAM to 6:00\u202fPM"},
    };
    for (const auto &r : rows) {
        chooseTheme(screen, r.mode);
        ASSERT_TRUE(
            waitUntil([&] { return appearance(screen).formState().draft->themeMode == r.mode; }));
        QCoreApplication::processEvents();
        // isHidden() tells whether the box itself was hidden, whatever its parents do, so the
        // check does not depend on the box being on screen.
        EXPECT_EQ(!view->slotBox(PaletteSlot::light)->isHidden(), r.light) << r.description;
        EXPECT_EQ(!view->slotBox(PaletteSlot::dark)->isHidden(), r.dark) << r.description;
        EXPECT_TRUE(view->themeDescription()->text().contains(QString::fromUtf8(r.description)))
            << view->themeDescription()->text().toStdString();
    }
    // Choosing a tile edits the draft of its slot.
    auto *abyss = window.findChild<DtInteractive *>("settings-variant-dark-abyss");
    ASSERT_TRUE(abyss);
    abyss->activate();
    ASSERT_TRUE(waitUntil([&] { return abyss->isSelected(); }));
    EXPECT_EQ(appearance(screen).formState().draft->darkVariant, QnThemeVariant::abyss);
    // The pattern is anchored at the start of the object name, so the tiles of the two slots are
    // counted apart.
    EXPECT_EQ(
        window.findChildren<DtInteractive *>(QRegularExpression("^settings-variant-light-")).size(),
        11);
    EXPECT_EQ(
        window.findChildren<DtInteractive *>(QRegularExpression("^settings-variant-dark-")).size(),
        11);
    // The example of the clock format follows the draft.
    EXPECT_EQ(view->timeExample()->text(), "Like this: 02:00 PM");
    appearance(screen).edit([](AppearanceSettings a) {
        a.timeFormat = TimeFormat::full;
        a.language = AppLanguages::japanese;
        return a;
    });
    // 02:00 PM becomes 14:00 with the full format. The words before it stay English although the
    // draft's language is Japanese, because the draft has not been saved; the font sample does
    // follow the draft.
    ASSERT_TRUE(waitUntil([&] { return view->timeExample()->text() == "Like this: 14:00"; }));
    EXPECT_EQ(view->fontSample()->text(), "いろはにほへと ちりぬるを わかよたれそ つねならむ");
}

TEST_F(SettingsDialog, HomeSectionWritesTheStartScreen) {
    SettingsScreen *screen = open(SettingsSectionId::home);
    auto *view = qobject_cast<HomeSectionView *>(screen->body());
    // The view is tested for null inside the wait, so a body of another type fails here before the
    // cards are used.
    ASSERT_TRUE(waitUntil([&] { return view && view->isVisible(); }));
    EXPECT_TRUE(view->card(HomeView::calendar)->isSelected());
    // Activating the card changes the draft: the card is selected and the button goes on, and the
    // stored key is checked after Update.
    view->card(HomeView::timeline)->activate();
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(screen); }));
    EXPECT_TRUE(view->card(HomeView::timeline)->isSelected());
    screen->updateButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Settings updated."); }));
    EXPECT_EQ(stored(QString(k::homeView)), "timeline");
}

TEST(DataSection, LastExportShowsADayAndA24HourTime) {
    const QDateTime at(QDate(2026, 3, 10), QTime(14, 5));
    // The date follows the language, but the time stays at 14:05 even in English, without PM.
    EXPECT_EQ(lastExportText(at, "en"), "Mar 10, 2026 14:05");
    EXPECT_EQ(lastExportText(at, "de"), "10. März 2026 14:05");
    // A locale the date data lacks reads as English.
    EXPECT_EQ(lastExportText(at, "xx"), "Mar 10, 2026 14:05");
}

} // namespace
} // namespace qn
