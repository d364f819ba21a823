/*
 * Decides which home window commands are present and ties the keyboard to them.
 * homeCommandPresence turns the inputs into flags, and buildHomeCommands copies only the flagged
 * bodies, leaving the others as empty callbacks. homeActions and homeShortcutBindings then walk
 * the one key table and pair its intents with the callbacks that are set. A keyboard command
 * therefore needs a row in makeTable and a case in commandFor, except setMood, whose callback
 * takes a mood.
 */
#include "app/home/home_commands.h"

#include "app/home/home_layout.h"

namespace qn {

// Flags start false, so a command added to QN_HOME_COMMANDS stays absent until a line here sets
// it.
HomeCommandPresence homeCommandPresence(const HomeCommandInputs &in) {
    HomeCommandPresence p;
    p.about = true;
    p.quit = true;
    p.showMainWindow = true;
    if (in.locked)
        return p;
    const bool hasEntries = !in.entryCount || *in.entryCount > 0;
    const bool ready = in.editorIsReady;
    p.settings = true;
    p.lockNow = in.lockEnabled;
    p.newEntry = true;
    p.addPhotos = ready;
    p.importBackup = !in.backupBusy;
    p.exportBackup = !in.backupBusy;
    p.closeWindow = true;
    p.copy = ready;
    p.paste = ready;
    p.find = hasEntries;
    p.dayAndTime = ready;
    p.setMood = ready;
    p.question = ready;
    p.tags = ready;
    p.copyEntry = ready;
    p.deleteEntry = ready;
    p.showCalendar = true;
    p.showTimeline = true;
    p.today = hasEntries;
    p.previousEntry = hasEntries;
    p.nextEntry = hasEntries;
    p.toggleSidebar = true;
    p.toggleList = hasEntries;
    // Scales are kept to hundredths, so the 0.001 margin absorbs floating-point error at a limit
    // without hiding a real step.
    p.zoomIn = ready && in.editorTextScale < HomeLayout::kMaxTextScale - 0.001;
    p.zoomOut = ready && in.editorTextScale > HomeLayout::kMinTextScale + 0.001;
    p.actualSize = ready;
    p.fullScreen = true;
    p.signIn = !in.signedIn;
    p.syncNow = in.signedIn;
    p.accountSettings = true;
    p.keyboardShortcuts = true;
    p.releaseNotes = true;
    return p;
}

HomeCommandPresence presenceOf(const HomeCommands &commands) {
    HomeCommandPresence p;
#define QN_PRESENT(name, Type) p.name = static_cast<bool>(commands.name);
    QN_HOME_COMMANDS(QN_PRESENT)
#undef QN_PRESENT
    return p;
}

// Presence needs both the rule's flag and a set body: a flagged command with an empty body is
// copied empty and stays absent.
HomeCommands buildHomeCommands(const HomeCommandInputs &inputs, const HomeCommands &bodies) {
    const HomeCommandPresence p = homeCommandPresence(inputs);
    HomeCommands out;
#define QN_KEEP(name, Type)                                                                        \
    if (p.name)                                                                                    \
        out.name = bodies.name;
    QN_HOME_COMMANDS(QN_KEEP)
#undef QN_KEEP
    return out;
}

namespace {
ShortcutPair pairOf(ShortcutActivator mac, ShortcutActivator other) {
    return {mac, other};
}
// The flags run control, shift, alt, meta, so key(Qt::Key_F, true, false, false, true) sets
// control and meta. A swapped pair still compiles and binds another combination.
ShortcutActivator key(Qt::Key k, bool control = false, bool shift = false, bool alt = false,
                      bool meta = false) {
    return ShortcutActivator{k, control, shift, alt, meta};
}

// Makes 27 rows: 21 plain commands, five moods and one that clears the mood. Each intent appears
// once, which the lookups by intent below rely on.
std::vector<std::pair<HomeIntent, ShortcutPair>> makeTable() {
    using K = HomeIntentKind;
    std::vector<std::pair<HomeIntent, ShortcutPair>> t;
    auto add = [&t](K kind, ShortcutPair pair, std::optional<QnMood> mood = std::nullopt) {
        t.emplace_back(HomeIntent{kind, mood}, pair);
    };
    add(K::toggleSidebar, primaryPair(Qt::Key_Backslash));
    add(K::fullScreen, pairOf(key(Qt::Key_F, true, false, false, true), key(Qt::Key_F11)));
    add(K::keyboardShortcuts, primaryPair(Qt::Key_Slash));
    add(K::closeWindow,
        pairOf(key(Qt::Key_W, false, true, false, true), key(Qt::Key_F4, false, false, true)));
    add(K::quit, primaryPair(Qt::Key_Q));
    add(K::showCalendar, primaryPair(Qt::Key_1));
    add(K::showTimeline, primaryPair(Qt::Key_2));
    add(K::today, primaryPair(Qt::Key_T));
    add(K::previousEntry,
        pairOf(key(Qt::Key_BracketLeft, false, false, false, true), key(Qt::Key_PageUp, true)));
    add(K::nextEntry,
        pairOf(key(Qt::Key_BracketRight, false, false, false, true), key(Qt::Key_PageDown, true)));
    add(K::toggleList, pairOf(key(Qt::Key_Backslash, false, false, true, true),
                              key(Qt::Key_Backslash, true, true)));
    add(K::find, primaryPair(Qt::Key_F));
    add(K::newEntry, primaryPair(Qt::Key_N));
    add(K::addPhotos, primaryPair(Qt::Key_I, true));
    add(K::settings, primaryPair(Qt::Key_Comma));
    add(K::lockNow, pairOf(key(Qt::Key_L, true, false, false, true), key(Qt::Key_L, true, true)));
    static constexpr Qt::Key kMoodKeys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
    // moodIndex picks the key with no bounds check, so it must stay within 0 to 4; a sixth mood
    // needs a sixth key in kMoodKeys.
    for (QnMood mood : kAllMoods)
        add(K::setMood, optionPair(kMoodKeys[moodIndex(mood)]), mood);
    add(K::setMood, optionPair(Qt::Key_0));
    add(K::deleteEntry,
        pairOf(key(Qt::Key_Backspace, false, false, false, true), key(Qt::Key_Delete)));
    add(K::zoomIn, primaryPair(Qt::Key_Equal));
    add(K::zoomOut, primaryPair(Qt::Key_Minus));
    add(K::actualSize, primaryPair(Qt::Key_0));
    add(K::syncNow, primaryPair(Qt::Key_R, true));
    return t;
}

// Returns a copy, empty when the command is absent. setMood also gives an empty result because its
// callback takes an argument, so homeActions has to handle that kind before calling here.
HomeCommand commandFor(const HomeCommands &c, HomeIntentKind kind) {
    using K = HomeIntentKind;
    switch (kind) {
    case K::toggleSidebar:
        return c.toggleSidebar;
    case K::fullScreen:
        return c.fullScreen;
    case K::keyboardShortcuts:
        return c.keyboardShortcuts;
    case K::closeWindow:
        return c.closeWindow;
    case K::quit:
        return c.quit;
    case K::showCalendar:
        return c.showCalendar;
    case K::showTimeline:
        return c.showTimeline;
    case K::today:
        return c.today;
    case K::previousEntry:
        return c.previousEntry;
    case K::nextEntry:
        return c.nextEntry;
    case K::toggleList:
        return c.toggleList;
    case K::find:
        return c.find;
    case K::newEntry:
        return c.newEntry;
    case K::addPhotos:
        return c.addPhotos;
    case K::settings:
        return c.settings;
    case K::lockNow:
        return c.lockNow;
    case K::deleteEntry:
        return c.deleteEntry;
    case K::zoomIn:
        return c.zoomIn;
    case K::zoomOut:
        return c.zoomOut;
    case K::actualSize:
        return c.actualSize;
    case K::syncNow:
        return c.syncNow;
    case K::setMood:
        break;
    }
    return {};
}
} // namespace

const std::vector<std::pair<HomeIntent, ShortcutPair>> &homeShortcuts() {
    static const auto table = makeTable();
    return table;
}

// Compares kind and mood together: setMood without a mood finds the Key_0 row, while find with a
// mood set matches no row and gets a default ShortcutPair.
ShortcutPair homeShortcut(HomeIntent intent) {
    for (const auto &[i, pair] : homeShortcuts())
        if (i == intent)
            return pair;
    return {};
}

std::vector<std::pair<HomeIntent, std::function<void()>>>
homeActions(const HomeCommands &commands) {
    std::vector<std::pair<HomeIntent, std::function<void()>>> out;
    for (const auto &[intent, pair] : homeShortcuts()) {
        if (intent.kind == HomeIntentKind::setMood) {
            // Each mood row wraps the one setMood callback with its own mood, so a set callback
            // yields six actions. The callback is copied into the lambda, so the action does not
            // depend on commands staying alive.
            if (commands.setMood)
                out.emplace_back(
                    intent, [setMood = commands.setMood, mood = intent.mood] { setMood(mood); });
            continue;
        }
        if (HomeCommand command = commandFor(commands, intent.kind))
            out.emplace_back(intent, std::move(command));
    }
    return out;
}

// A key whose command is absent keeps its row with an empty action. When locked with every body
// given, for example, the result still has 27 bindings and only quit carries an action, since
// about and showMainWindow have no key in the table.
std::vector<DtShortcutBinding> homeShortcutBindings(const HomeCommands &commands, bool isApple) {
    const auto actions = homeActions(commands);
    std::vector<DtShortcutBinding> out;
    for (const auto &[intent, pair] : homeShortcuts()) {
        DtShortcutBinding binding{pair.forPlatform(isApple), {}};
        for (const auto &[i, action] : actions)
            if (i == intent)
                binding.action = action;
        out.push_back(std::move(binding));
    }
    return out;
}

} // namespace qn
