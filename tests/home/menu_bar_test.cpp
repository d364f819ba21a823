/*
 * Builds the menus as plain data, with no window, and compares them as text outlines or item by
 * item. commandsFor makes a set of recording commands and passes it through buildHomeCommands,
 * which takes out those the inputs do not allow. buildMenuBar then turns the rest and a
 * HomeMenuState into menus, in which a command that was taken out leaves its item without an
 * action. Two further steps work on the finished menus: one regroups them for the Mac's system
 * bar, the other adapts them while a text field has the focus. Actions write to the test's own
 * list, which must outlive the menus.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/home/home_menu_bar.h"
#include "desktop_qn/shortcut_label.h"
#include "tests/home/home_fixture.h"

namespace qn {
namespace {

// Called for the fields of the command set whatever their type. Those of type HomeCommand get a
// body that records their name; the others are skipped at compile time, which is why setMood is
// filled by hand in commandsFor. The name is a string literal, so keeping the bare pointer is
// enough, but the list is held by reference.
template <class T> void fillBody(T &slot, QStringList &ran, const char *name) {
    if constexpr (std::is_same_v<T, HomeCommand>)
        slot = [&ran, name] { ran << QString::fromLatin1(name); };
}

HomeCommands commandsFor(const HomeCommandInputs &in, QStringList &ran) {
    HomeCommands c;
// QN_HOME_COMMANDS applies this to the commands it lists, and #name turns the field's name into
// the recorded text. A plain command added to that list gets its recorder without a change here.
#define QN_FILL(name, Type) fillBody(c.name, ran, #name);
    QN_HOME_COMMANDS(QN_FILL)
#undef QN_FILL
    c.setMood = [&ran](std::optional<QnMood> m) { ran << (m ? moodName(*m) : QString("none")); };
    // The full set goes in and the permitted part comes out, so a test controls what is present
    // through the inputs alone.
    return buildHomeCommands(in, c);
}

// Searches depth first and returns the first match, so moods inside the Mood submenu are found as
// well. The pointer leads into the given entries and is valid as long as they are.
const DtMenuItem *findItem(const std::vector<DtMenuEntry> &entries, const QString &label) {
    for (const auto &e : entries) {
        if (const auto *item = std::get_if<DtMenuItem>(&e); item && item->label == label)
            return item;
        if (const auto *sub = std::get_if<DtSubmenu>(&e))
            if (const auto *found = findItem(sub->children, label))
                return found;
    }
    return nullptr;
}
const DtMenuItem *findItem(const DtMenuBarMenus &menus, const QString &label) {
    for (const auto &m : menus)
        if (const auto *found = findItem(m.children, label))
            return found;
    return nullptr;
}

TEST(HomeMenuBar, LinuxUnlockedWithAnOpenEntry) {
    test::EnglishTexts t;
    QStringList ran;
    HomeCommandInputs in;
    in.entryCount = 4;
    in.editorIsReady = true;
    HomeMenuState state;
    state.listShowing = true;
    state.sidebarVisible = false;
    const auto menus = buildMenuBar(t.texts(), commandsFor(in, ran), state);
    // In the outline "(-)" marks a disabled item, the brackets a check mark, and a tab comes
    // before the shortcut. List is checked and Sidebar is not, as the state says. Undo, Redo, Cut
    // and Select all are disabled because they have no meaning for an entry, while Copy and Paste
    // have commands of their own.
    EXPECT_EQ(describeMenus(menus, false), QString::fromUtf8(R"(File >
  New entry	Ctrl+N
  Add photos…	Ctrl+Shift+I
  ---
  Import backup…
  Export backup…
  ---
  Close window	Alt+F4
  ---
  Settings…	Ctrl+,
  Quit	Ctrl+Q
Edit >
  (-) Undo	Ctrl+Z
  (-) Redo	Ctrl+Shift+Z
  ---
  (-) Cut	Ctrl+X
  Copy	Ctrl+C
  Paste	Ctrl+V
  (-) Select all	Ctrl+A
  ---
  Search	Ctrl+F
Entry >
  Change day and time…
  Mood >
    Awful	Ctrl+Shift+1
    Bad	Ctrl+Shift+2
    Okay	Ctrl+Shift+3
    Good	Ctrl+Shift+4
    Great	Ctrl+Shift+5
    ---
    No mood	Ctrl+Shift+0
  Guiding question…
  Tags…
  ---
  Copy as text
  ---
  Delete entry…	Del
View >
  Calendar	Ctrl+1
  Timeline	Ctrl+2
  Today	Ctrl+T
  ---
  Previous entry	Ctrl+PgUp
  Next entry	Ctrl+PgDn
  ---
  [ ] Sidebar	Ctrl+\
  [x] List	Ctrl+Shift+\
  ---
  Bigger text	Ctrl+=
  Smaller text	Ctrl+−
  Actual size	Ctrl+0
  ---
  Full Screen	F11
Account >
  Sign in…
  (-) Sync now	Ctrl+Shift+R
  Account…
Help >
  Keyboard Shortcuts	Ctrl+/
  (-) Quillnest guide
  Release notes
  ---
  About Quillnest)"));
    // Copy and paste run the entry's commands when no field has the focus.
    findItem(menus, "Copy")->action();
    // The mood items share one command and pass their mood to it. "No mood" passes std::nullopt,
    // which the recorder writes as "none".
    findItem(menus, "Okay")->action();
    findItem(menus, "No mood")->action();
    EXPECT_EQ(ran, (QStringList{"copy", "okay", "none"}));
    EXPECT_EQ(findItem(menus, "Sync now")->disabledReason, "Coming in a future version");
}

TEST(HomeMenuBar, EmptyJournalLeavesEntryItemsDisabledWithTheReason) {
    test::EnglishTexts t;
    QStringList ran;
    HomeCommandInputs in;
    in.entryCount = 0;
    in.lockEnabled = true;
    const auto menus = buildMenuBar(t.texts(), commandsFor(in, ran), {});
    // These span several menus, and "Awful" sits in a submenu. The items stay in place and lose
    // their action.
    for (const char *label :
         {"Copy", "Paste", "Search", "Today", "List", "Delete entry…", "Awful"}) {
        const DtMenuItem *item = findItem(menus, label);
        ASSERT_TRUE(item) << label;
        EXPECT_FALSE(static_cast<bool>(item->action)) << label;
        EXPECT_EQ(item->disabledReason, "Coming in a future version");
    }
    EXPECT_TRUE(static_cast<bool>(findItem(menus, "New entry")->action));
    // Lock now is there, in File, while the lock is on.
    ASSERT_TRUE(findItem(menus, "Lock now"));
    EXPECT_EQ(shortcutLabel(*findItem(menus, "Lock now")->shortcut, false), "Ctrl+Shift+L");
}

TEST(HomeMenuBar, LockedShowsTheSameMenusDisabledWithTheLockedReason) {
    test::EnglishTexts t;
    for (bool apple : {false, true}) {
        QStringList ran;
        HomeCommandInputs unlocked;
        unlocked.lockEnabled = true;
        // Copied from the unlocked inputs, so that the lock is the one difference between the two
        // sets.
        HomeCommandInputs locked = unlocked;
        locked.locked = true;
        HomeMenuState state;
        state.isApple = apple;
        const auto open = buildMenuBar(t.texts(), commandsFor(unlocked, ran), state);
        state.locked = true;
        const auto shut = buildMenuBar(t.texts(), commandsFor(locked, ran), state);
        // Lock now is gone with its command; everything else stays in place.
        QString expected = describeMenus(open, apple);
        // The pattern takes the line break before the item with it, so no empty line is left in
        // the outline.
        expected.remove(QRegularExpression(QStringLiteral("\\n *Lock now[^\\n]*")));
        QString shown = describeMenus(shut, apple);
        // Locking disables many more items, so the marks are removed from both outlines and what
        // is compared is the labels, the shortcuts and the order.
        shown.replace(QStringLiteral("(-) "), QString());
        EXPECT_EQ(shown, expected.replace(QStringLiteral("(-) "), QString())) << apple;
        QStringList enabled;
        // A std::function, because the walk has to call itself for submenus and a lambda cannot
        // name itself while it is being initialised.
        std::function<void(const std::vector<DtMenuEntry> &)> walk =
            [&](const std::vector<DtMenuEntry> &entries) {
                for (const auto &e : entries) {
                    if (const auto *item = std::get_if<DtMenuItem>(&e)) {
                        if (static_cast<bool>(item->action))
                            enabled << item->label;
                        else
                            EXPECT_EQ(item->disabledReason, "Quillnest is locked");
                    } else if (const auto *sub = std::get_if<DtSubmenu>(&e)) {
                        walk(sub->children);
                    }
                }
            };
        for (const auto &m : shut)
            walk(m.children);
        // The labels come in menu order: on the Mac About and Quit stand in the application's own
        // menu and "Quillnest" is the item of the Window menu; elsewhere Quit is in File and About
        // in Help, the last menu.
        if (apple)
            EXPECT_EQ(enabled, (QStringList{"About Quillnest", "Quit Quillnest", "Quillnest"}));
        else
            EXPECT_EQ(enabled, (QStringList{"Quit", "About Quillnest"}));
    }
}

TEST(HomeMenuBar, MacMenusAsTheSystemBarHoldsThem) {
    test::EnglishTexts t;
    QStringList ran;
    HomeCommandInputs in;
    in.entryCount = 1;
    in.editorIsReady = true;
    HomeMenuState state;
    state.isApple = true;
    state.sidebarVisible = true;
    const auto menus = buildMenuBar(t.texts(), commandsFor(in, ran), state);
    // The six menus of the other platforms, with the application's own in front and Window before
    // Help.
    ASSERT_EQ(menus.size(), 8u);
    EXPECT_EQ(menus.front().label, "Quillnest");
    EXPECT_EQ(menus[6].label, "Window");
    EXPECT_FALSE(findItem(menus, "Lock now")) << "the lock is off";
    EXPECT_FALSE(findItem(menus, "Quit")) << "the app menu quits";

    // The callback tells which system-provided items may be used. Services is refused here, and
    // its group disappears from the outline below without leaving empty braces behind.
    const auto native = buildNativeMenus(menus, [](DtProvidedMenuItemType type) {
        return type != DtProvidedMenuItemType::services;
    });
    const QString outline = describeNativeMenus(native);
    EXPECT_TRUE(outline.startsWith(QString::fromUtf8(R"(Quillnest >
  {
    About Quillnest
  }
  {
    Settings…	⌘,
  }
  {
    <hide>
    <hideOthers>
    <showAll>
  }
  {
    Quit Quillnest	⌘Q
  }
File >)")))
        << outline.toStdString();
    // System items carry no check marks; the Window menu keeps its own item.
    EXPECT_TRUE(outline.contains(QString::fromUtf8("    Sidebar\t⌘\\\n")));
    EXPECT_TRUE(
        outline.contains(QString::fromUtf8("Window >\n  {\n    <minimize>\n    <zoom>\n  }\n  {\n  "
                                           "  Quillnest\n  }\n  {\n    <bringAllToFront>\n  }")))
        << outline.toStdString();
    EXPECT_TRUE(outline.contains(QString::fromUtf8("    Delete entry…\t⌘⌫")));
    // A menu of one group holds its items itself.
    DtMenuItem a, b;
    a.label = "a";
    b.label = "b";
    // No separator stands between the two items, so there is one group and no braces. Both are
    // marked as disabled because they were given no action.
    const auto single = buildNativeMenus({DtSubmenu{"One", {a, b}}});
    EXPECT_EQ(describeNativeMenus(single), "One >\n  (-) a\n  (-) b");
}

TEST(HomeMenuBar, EditingFocusPerPlatform) {
    test::EnglishTexts t;
    for (bool apple : {false, true}) {
        QStringList ran;
        HomeCommandInputs in;
        in.entryCount = 2;
        in.editorIsReady = true;
        HomeMenuState state;
        state.isApple = apple;
        const auto menus = buildMenuBar(t.texts(), commandsFor(in, ran), state);
        // The null stands for the field, so the editing items are built with no text to act on.
        const auto editing = adaptMenusForTextEditing(menus, true, nullptr, apple);
        // Delete entry keeps its action but gives its key to the text.
        const DtMenuItem *remove = findItem(editing, "Delete entry…");
        ASSERT_TRUE(remove);
        EXPECT_TRUE(static_cast<bool>(remove->action));
        EXPECT_FALSE(remove->shortcut.has_value());
        // The role items act on the text (no field here: nothing happens) and keep their keys.
        for (const char *label : {"Undo", "Redo", "Cut", "Copy", "Paste", "Select all"}) {
            const DtMenuItem *item = findItem(editing, label);
            ASSERT_TRUE(item && static_cast<bool>(item->action)) << label;
            EXPECT_TRUE(item->shortcut.has_value());
            // Called with no field to act on, which must be harmless, and the empty list below
            // shows that the entry's own copy and paste were replaced and not merely run
            // alongside.
            item->action();
        }
        EXPECT_TRUE(ran.isEmpty()) << "the entry's copy and paste do not run inside a field";
        // Keys the text does not own stay.
        EXPECT_TRUE(findItem(editing, "New entry")->shortcut.has_value());
        EXPECT_TRUE(findItem(editing, "Previous entry")->shortcut.has_value());
        EXPECT_TRUE(findItem(editing, "Okay")->shortcut.has_value());
        // Not editing: unchanged.
        EXPECT_EQ(describeMenus(adaptMenusForTextEditing(menus, false, nullptr, apple), apple),
                  describeMenus(menus, apple));
    }
}

} // namespace
} // namespace qn
