/*
 * Checks the keyboard shortcut list from its data up to its dialog, then the tooltips that name
 * the same kind of keys. The groups are built from the English texts, narrowed by a filter and
 * flattened to strings, so that one comparison covers titles, labels, keys and order. The widget
 * tests feed filter text to the list body, alone and inside the dialog, and look at what is shown
 * and where. Tests that create widgets pin the platform to non-Apple first and clear that override
 * at their end, because it is static and would carry over into later tests.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/home/home_panes.h"
#include "app/home/shortcut_list.h"
#include "app/l10n/localization_delegates.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/shortcut_label.h"
#include "tests/home/home_fixture.h"

namespace qn {
namespace {

// Flattens groups to a title line such as "File:" followed by "label = keys" lines. A group
// without rows would still leave its title, so an empty result proves that there are no groups at
// all. The platform matters only here, when a row's pair is turned into text.
QStringList rowsOf(const std::vector<ShortcutListGroup> &groups, bool apple) {
    QStringList out;
    for (const auto &g : groups) {
        out << g.title + ":";
        for (const auto &r : g.rows)
            out << r.label + " = " + shortcutLabel(r.pair, apple);
    }
    return out;
}

TEST(ShortcutList, LabelsPerPlatform) {
    test::EnglishTexts t;
    const auto groups = keyboardShortcutGroups(t.texts(), false);
    // The whole list is compared, so a row added, moved or given other keys fails here, not only a
    // missing one.
    EXPECT_EQ(rowsOf(groups, false), (QStringList{"File:",
                                                  "New entry = Ctrl+N",
                                                  "Add photos… = Ctrl+Shift+I",
                                                  "Settings… = Ctrl+,",
                                                  "Close window = Alt+F4",
                                                  "Quit Quillnest = Ctrl+Q",
                                                  "Entry:",
                                                  "Mood: Awful = Ctrl+Shift+1",
                                                  "Mood: Bad = Ctrl+Shift+2",
                                                  "Mood: Okay = Ctrl+Shift+3",
                                                  "Mood: Good = Ctrl+Shift+4",
                                                  "Mood: Great = Ctrl+Shift+5",
                                                  "No mood = Ctrl+Shift+0",
                                                  "Delete entry… = Del",
                                                  "Edit:",
                                                  "Search = Ctrl+F",
                                                  "View:",
                                                  "Calendar = Ctrl+1",
                                                  "Timeline = Ctrl+2",
                                                  "Today = Ctrl+T",
                                                  "Previous entry = Ctrl+PgUp",
                                                  "Next entry = Ctrl+PgDn",
                                                  "Sidebar = Ctrl+\\",
                                                  "List = Ctrl+Shift+\\",
                                                  "Bigger text = Ctrl+=",
                                                  QString::fromUtf8("Smaller text = Ctrl+−"),
                                                  "Actual size = Ctrl+0",
                                                  "Full Screen = F11",
                                                  "Help:",
                                                  "Keyboard Shortcuts = Ctrl+/"}));
    // The same groups serve both platforms, since each row's pair yields either form: "Delete
    // entry…" is Del above and ⌘⌫ here. Only a sample of the Apple rows is checked.
    const QStringList mac = rowsOf(groups, true);
    for (const char *row :
         {"Close window = ⇧⌘W", "Delete entry… = ⌘⌫", "Previous entry = ⌘[", "Smaller text = ⌘−",
          "Quit Quillnest = ⌘Q", "Full Screen = ⌃⌘F", "Mood: Okay = ⌥⌘3"})
        EXPECT_TRUE(mac.contains(QString::fromUtf8(row))) << row;
    // The File group has five rows with the lock off and six with it on.
    EXPECT_EQ(groups.front().rows.size(), 5u);
    const auto locked = keyboardShortcutGroups(t.texts(), true);
    // An assertion that stops the test, because the lines below index row 3. With the lock on,
    // "Lock now" takes the place right after "Settings…", where "Close window" stands with the
    // lock off.
    ASSERT_EQ(locked.front().rows.size(), 6u);
    EXPECT_EQ(locked.front().rows[3].label, "Lock now");
    EXPECT_EQ(shortcutLabel(locked.front().rows[3].pair, false), "Ctrl+Shift+L");
}

TEST(ShortcutList, FilterTable) {
    test::EnglishTexts t;
    const auto groups = keyboardShortcutGroups(t.texts(), false);
    struct Case {
        const char *filter;
        QStringList rows;
    };
    // The first case shows that the filter is trimmed, ignores case and matches inside a label, as
    // in "No mood". The second shows that group titles don't count: "entry" matches the title
    // "Entry", yet of that group only "Delete entry…" stays. Groups left without rows, such as
    // Edit, lose their title too.
    const Case cases[] = {
        {"  MOOD ",
         {"Entry:", "Mood: Awful = Ctrl+Shift+1", "Mood: Bad = Ctrl+Shift+2",
          "Mood: Okay = Ctrl+Shift+3", "Mood: Good = Ctrl+Shift+4", "Mood: Great = Ctrl+Shift+5",
          "No mood = Ctrl+Shift+0"}},
        {"entry",
         {"File:", "New entry = Ctrl+N", "Entry:", "Delete entry… = Del",
          "View:", "Previous entry = Ctrl+PgUp", "Next entry = Ctrl+PgDn"}},
        {"zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowsOf(filterShortcutGroups(groups, c.filter), false), c.rows) << c.filter;
    // A filter of blanks alone is trimmed to nothing and keeps all five groups.
    EXPECT_EQ(filterShortcutGroups(groups, "   ").size(), 5u);
}

TEST(ShortcutList, BodyShowsTheNoMatchTextAndComesBack) {
    DtInteractive::setApplePlatformOverride(false);
    test::EnglishTexts t;
    ShortcutListBody body(keyboardShortcutGroups(t.texts(), false), t.desktop->noShortcutMatches(),
                          t.desktop->filterShortcuts());
    body.resize(560, 700);
    body.show();
    EXPECT_EQ(body.shownGroups().size(), 5u);
    body.setFilterText("nothing like this");
    // Lets pending events run before the label is looked up by its object name.
    QApplication::processEvents();
    EXPECT_TRUE(body.shownGroups().empty());
    auto *none = body.findChild<QLabel *>("shortcut-list-no-match");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "No shortcut matches");
    // Plain text keeps the label from reading markup in the message it is given.
    EXPECT_EQ(none->textFormat(), Qt::PlainText);
    // Clearing the filter brings all five groups back, so the body must filter from its full list
    // and not from the groups last shown.
    body.setFilterText("");
    QApplication::processEvents();
    EXPECT_EQ(body.shownGroups().size(), 5u);
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

// The filtered list keeps the dialog's place and size: nothing jumps under the field.
TEST(ShortcutList, FilteringKeepsTheDialogWhereItIs) {
    DtInteractive::setApplePlatformOverride(false);
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(1000, 900);
    root.show();
    // The geometry compared below is taken from a dialog in a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    showKeyboardShortcuts(&root, false);
    DtOverlayHost *host = DtOverlayHost::existing(&root);
    ASSERT_TRUE(host && host->topFocusLayer());
    // The dialog is reached through the overlay host of the root, as the content of the topmost
    // focus layer.
    auto *dialog = qobject_cast<DtDialog *>(host->topFocusLayer()->content());
    ASSERT_TRUE(dialog);
    auto *body = dialog->findChild<ShortcutListBody *>();
    ASSERT_TRUE(body);
    // Pending layout work has to finish first: this rectangle is the reference for every filter
    // below.
    QApplication::processEvents();
    const QRect before = dialog->geometry();
    // The filters go from one group left, to none, to many rows, to the full list, so the content
    // both shrinks and grows under the dialog.
    for (const char *filter : {"mood", "zz", "e", ""}) {
        SCOPED_TRACE(filter);
        body->setFilterText(filter);
        // Several rounds, since handling one layout event can post another; a late move would
        // otherwise go unseen.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(dialog->geometry(), before);
    }
    // The dialog is dismissed while the root and its host still exist.
    host->dismissAll();
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

TEST(PaneHeaderToggles, TooltipsNameTheirKeysAndShowAboveTheButtons) {
    DtInteractive::setApplePlatformOverride(false);
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    auto *header = new PaneHeader(&root);
    // Both panes are marked as shown, which is why the expected tooltips offer to hide them.
    PaneToggles toggles;
    toggles.showSidebarToggle = true;
    toggles.sidebarVisible = true;
    toggles.listShown = true;
    header->setInputs(toggles, true, "Calendar");
    // The texts are wrapped in QString so that both pairs have one type, which the braced list
    // needs.
    for (auto [button, text] : {std::pair{header->sidebarToggle(), QString("Hide Sidebar")},
                                std::pair{header->listToggle(), QString("Hide the list")}}) {
        DtTooltip *tip = DtTooltip::of(button);
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->message(), text);
        EXPECT_EQ(tip->placement(), DtTooltipPlacement::aboveChild);
    }
    // The message holds the words alone, and the keys appear only in the rich text. Swapped keys
    // would be caught: "Ctrl+Shift+\" does not contain "Ctrl+\".
    EXPECT_TRUE(DtTooltip::of(header->sidebarToggle())->richText().contains("Ctrl+\\"));
    EXPECT_TRUE(DtTooltip::of(header->listToggle())->richText().contains("Ctrl+Shift+\\"));
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

} // namespace
} // namespace qn
