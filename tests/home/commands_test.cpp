/*
 * Checks which home commands exist in a given state, how they are joined to their bodies, and the
 * shortcuts that reach them. Inputs such as the lock, entry count and editor state decide a
 * presence; buildHomeCommands() applies it to a set of bodies, and the actions and key bindings
 * are derived from the result. The bodies here append their names to a list, so a test can see
 * what ran and in which order.
 */
#include <QKeyEvent>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/home/home_commands.h"
#include "desktop_qn/shortcut_label.h"

namespace qn {
namespace {

// Fills a slot only if it is a plain HomeCommand; a slot of another type, such as setMood with its
// argument, is left for the caller. The name is kept as a pointer, so it must outlive the body, as
// the string literals made by the macro do.
template <class T> void fillBody(T &slot, QStringList &ran, const char *name) {
    if constexpr (std::is_same_v<T, HomeCommand>)
        slot = [&ran, name] { ran << QString::fromLatin1(name); };
}

// Every body present, counting what ran.
HomeCommands everyBody(QStringList &ran) {
    // The bodies hold ran by reference, so the list must outlive these commands and their copies.
    HomeCommands c;
// Expands once for each command in the list, so a command added there is filled here without a
// change.
#define QN_FILL(name, Type) fillBody(c.name, ran, #name);
    QN_HOME_COMMANDS(QN_FILL)
#undef QN_FILL
    c.setMood = [&ran](std::optional<QnMood> m) {
        // An empty mood is a request of its own, to clear the mood, and is recorded as "none".
        ran << (m ? QStringLiteral("setMood:") + moodName(*m) : QStringLiteral("setMood:none"));
    };
    return c;
}

// Gives the names in the order of the command list, which the exact list comparisons below rely
// on.
QStringList presentNames(const HomeCommandPresence &p) {
    QStringList out;
#define QN_NAME(name, Type)                                                                        \
    if (p.name)                                                                                    \
        out << #name;
    QN_HOME_COMMANDS(QN_NAME)
#undef QN_NAME
    return out;
}

TEST(HomeCommands, PresenceTable) {
    const QStringList always = {
        "about",          "settings",          "quit",          "newEntry",   "closeWindow",
        "showCalendar",   "showTimeline",      "toggleSidebar", "fullScreen", "accountSettings",
        "showMainWindow", "keyboardShortcuts", "releaseNotes"};
    const QStringList needEntries = {"find", "today", "previousEntry", "nextEntry", "toggleList"};
    const QStringList needEditor = {"addPhotos", "copy", "paste",     "dayAndTime",  "setMood",
                                    "question",  "tags", "copyEntry", "deleteEntry", "actualSize"};
    // The inputs that vary between cases and the zoom commands expected from them; the other
    // expectations are worked out in the loop.
    struct Case {
        bool locked;
        std::optional<int> count;
        bool editorReady;
        double scale;
        bool zoomIn, zoomOut;
    };
    // Zoom needs an unlocked, ready editor and room in its direction: at 1.5 the text can still
    // grow but at 1.6 it can't, and at 0.9 it can still shrink but at 0.85 it can't.
    const Case cases[] = {
        {false, 0, false, 1.0, false, false}, {false, std::nullopt, false, 1.0, false, false},
        {false, 3, true, 1.0, true, true},    {false, 3, true, 1.6, false, true},
        {false, 3, true, 1.5, true, true},    {false, 3, true, 0.85, true, false},
        {false, 3, true, 0.9, true, true},    {false, 0, true, 1.0, true, true},
        {true, 3, true, 1.0, false, false},   {true, std::nullopt, false, 1.0, false, false},
    };
    for (const Case &c : cases) {
        HomeCommandInputs in;
        in.locked = c.locked;
        in.entryCount = c.count;
        in.editorIsReady = c.editorReady;
        in.editorTextScale = c.scale;
        in.signedIn = false;
        const QStringList present = presentNames(homeCommandPresence(in));
        SCOPED_TRACE(present.join(",").toStdString());
        // The lock outranks the other inputs: even with three entries and a ready editor just
        // these three remain, so the checks below don't apply.
        if (c.locked) {
            EXPECT_EQ(present, (QStringList{"about", "quit", "showMainWindow"}));
            continue;
        }
        for (const QString &name : always)
            EXPECT_TRUE(present.contains(name)) << name.toStdString();
        // An unknown count is treated as having entries; only a known zero takes these commands
        // away.
        const bool hasEntries = !c.count || *c.count > 0;
        for (const QString &name : needEntries)
            EXPECT_EQ(present.contains(name), hasEntries) << name.toStdString();
        for (const QString &name : needEditor)
            EXPECT_EQ(present.contains(name), c.editorReady) << name.toStdString();
        EXPECT_EQ(present.contains("zoomIn"), c.zoomIn);
        EXPECT_EQ(present.contains("zoomOut"), c.zoomOut);
        // With signedIn false, signing in is offered and syncing is not; the next test checks the
        // reverse.
        EXPECT_TRUE(present.contains("signIn"));
        EXPECT_FALSE(present.contains("syncNow"));
        EXPECT_FALSE(present.contains("lockNow"));
        EXPECT_TRUE(present.contains("importBackup"));
    }
}

TEST(HomeCommands, ServiceStatesDecideTheirCommands) {
    HomeCommandInputs in;
    // A busy backup withholds both import and export.
    in.backupBusy = true;
    in.lockEnabled = true;
    in.signedIn = true;
    const HomeCommandPresence p = homeCommandPresence(in);
    EXPECT_FALSE(p.importBackup);
    EXPECT_FALSE(p.exportBackup);
    EXPECT_TRUE(p.lockNow);
    EXPECT_TRUE(p.syncNow);
    EXPECT_FALSE(p.signIn);
}

TEST(HomeCommands, AbsentBodiesStayAbsentAndPresentOnesRun) {
    QStringList ran;
    HomeCommands bodies = everyBody(ran);
    // Two filters meet here: the lock would allow about, quit and showMainWindow, but about has no
    // body, so two are left.
    bodies.about = {};
    HomeCommandInputs in;
    in.locked = true;
    const HomeCommands c = buildHomeCommands(in, bodies);
    EXPECT_EQ(presentNames(presenceOf(c)), (QStringList{"quit", "showMainWindow"}));
    c.quit();
    EXPECT_EQ(ran, QStringList{"quit"});
}

TEST(HomeShortcuts, TableAndLabels) {
    const auto &table = homeShortcuts();
    // Fatal, so a changed table stops the test here. The rows below check 24 intents; the moods
    // have an entry each, as an intent is a kind together with an optional mood.
    ASSERT_EQ(table.size(), 27u);
    using K = HomeIntentKind;
    struct Row {
        HomeIntent intent;
        const char *mac, *other;
    };
    // Zoom out is labelled with the minus sign U+2212, not the ASCII hyphen, so the two must not
    // be swapped here.
    const Row rows[] = {
        {{K::toggleSidebar, {}}, "⌘\\", "Ctrl+\\"},
        {{K::fullScreen, {}}, "⌃⌘F", "F11"},
        {{K::keyboardShortcuts, {}}, "⌘/", "Ctrl+/"},
        {{K::closeWindow, {}}, "⇧⌘W", "Alt+F4"},
        {{K::quit, {}}, "⌘Q", "Ctrl+Q"},
        {{K::showCalendar, {}}, "⌘1", "Ctrl+1"},
        {{K::showTimeline, {}}, "⌘2", "Ctrl+2"},
        {{K::today, {}}, "⌘T", "Ctrl+T"},
        {{K::previousEntry, {}}, "⌘[", "Ctrl+PgUp"},
        {{K::nextEntry, {}}, "⌘]", "Ctrl+PgDn"},
        {{K::toggleList, {}}, "⌥⌘\\", "Ctrl+Shift+\\"},
        {{K::find, {}}, "⌘F", "Ctrl+F"},
        {{K::newEntry, {}}, "⌘N", "Ctrl+N"},
        {{K::addPhotos, {}}, "⇧⌘I", "Ctrl+Shift+I"},
        {{K::settings, {}}, "⌘,", "Ctrl+,"},
        {{K::lockNow, {}}, "⌃⌘L", "Ctrl+Shift+L"},
        {{K::setMood, QnMood::awful}, "⌥⌘1", "Ctrl+Shift+1"},
        {{K::setMood, QnMood::great}, "⌥⌘5", "Ctrl+Shift+5"},
        {{K::setMood, std::nullopt}, "⌥⌘0", "Ctrl+Shift+0"},
        {{K::deleteEntry, {}}, "⌘⌫", "Del"},
        {{K::zoomIn, {}}, "⌘=", "Ctrl+="},
        {{K::zoomOut, {}}, "⌘\u2212", "Ctrl+\u2212"},
        {{K::actualSize, {}}, "⌘0", "Ctrl+0"},
        {{K::syncNow, {}}, "⇧⌘R", "Ctrl+Shift+R"},
    };
    for (const Row &r : rows) {
        const ShortcutPair pair = homeShortcut(r.intent);
        // The flag chooses the Apple label; fromUtf8 is needed because the key symbols aren't
        // ASCII.
        EXPECT_EQ(shortcutLabel(pair, true), QString::fromUtf8(r.mac));
        EXPECT_EQ(shortcutLabel(pair, false), QString::fromUtf8(r.other));
    }
    // No two intents share an activator on one platform.
    for (bool apple : {true, false})
        for (size_t i = 0; i < table.size(); ++i)
            for (size_t j = i + 1; j < table.size(); ++j)
                EXPECT_FALSE(table[i].second.forPlatform(apple) ==
                             table[j].second.forPlatform(apple))
                    << i << " " << j << " apple " << apple;
}

TEST(HomeShortcuts, ActionsOnlyForPresentCommandsAndMoodsCarryTheirMood) {
    QStringList ran;
    HomeCommandInputs in;
    in.entryCount = 2;
    in.editorIsReady = true;
    HomeCommands commands = buildHomeCommands(in, everyBody(ran));
    // Runs just the mood actions, so the list below shows both the mood that each intent passes on
    // and their order in the table, with clearing last.
    for (const auto &[intent, action] : homeActions(commands))
        if (intent.kind == HomeIntentKind::setMood)
            action();
    EXPECT_EQ(ran, (QStringList{"setMood:awful", "setMood:bad", "setMood:okay", "setMood:good",
                                "setMood:great", "setMood:none"}));

    // The commands are built from the inputs as they were, so a change of input needs a new build.
    in.editorIsReady = false;
    commands = buildHomeCommands(in, everyBody(ran));
    const auto bindings = homeShortcutBindings(commands, false);
    // Bindings aren't dropped with their commands: all 27 stay, and those without a command have
    // an empty action.
    ASSERT_EQ(bindings.size(), 27u);
    // Ctrl+Shift+3 has no action without a ready editor: the key is not consumed.
    QKeyEvent okay(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    int matched = 0;
    for (const auto &b : bindings)
        if (activatorFires(b.activator, &okay)) {
            ++matched;
            EXPECT_FALSE(b.action);
        }
    // Exactly one binding answers to the key, which proves that the empty action was really looked
    // at and not skipped for want of a match.
    EXPECT_EQ(matched, 1);
    // Present commands keep their keys.
    QKeyEvent newEntry(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    bool ranNew = false;
    for (const auto &b : bindings)
        if (activatorFires(b.activator, &newEntry) && b.action) {
            b.action();
            ranNew = true;
        }
    EXPECT_TRUE(ranNew);
    // The list still holds the moods run earlier, so only its last name tells what this key ran.
    EXPECT_EQ(ran.last(), "newEntry");
}

} // namespace
} // namespace qn
