#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/store/qn_mood.h"
#include "desktop_qn/dt_shortcut_manager.h"
#include "desktop_qn/shortcut_pair.h"

namespace qn {

using HomeCommand = std::function<void()>;
using HomeMoodCommand = std::function<void(std::optional<QnMood>)>;

// Every command of the home window, once: name and callback type.
#define QN_HOME_COMMANDS(X)                                                                        \
    X(about, HomeCommand)                                                                          \
    X(settings, HomeCommand)                                                                       \
    X(lockNow, HomeCommand)                                                                        \
    X(quit, HomeCommand)                                                                           \
    X(newEntry, HomeCommand)                                                                       \
    X(addPhotos, HomeCommand)                                                                      \
    X(importBackup, HomeCommand)                                                                   \
    X(exportBackup, HomeCommand)                                                                   \
    X(closeWindow, HomeCommand)                                                                    \
    X(copy, HomeCommand)                                                                           \
    X(paste, HomeCommand)                                                                          \
    X(find, HomeCommand)                                                                           \
    X(dayAndTime, HomeCommand)                                                                     \
    X(setMood, HomeMoodCommand)                                                                    \
    X(question, HomeCommand)                                                                       \
    X(tags, HomeCommand)                                                                           \
    X(copyEntry, HomeCommand)                                                                      \
    X(deleteEntry, HomeCommand)                                                                    \
    X(showCalendar, HomeCommand)                                                                   \
    X(showTimeline, HomeCommand)                                                                   \
    X(today, HomeCommand)                                                                          \
    X(previousEntry, HomeCommand)                                                                  \
    X(nextEntry, HomeCommand)                                                                      \
    X(toggleSidebar, HomeCommand)                                                                  \
    X(toggleList, HomeCommand)                                                                     \
    X(zoomIn, HomeCommand)                                                                         \
    X(zoomOut, HomeCommand)                                                                        \
    X(actualSize, HomeCommand)                                                                     \
    X(fullScreen, HomeCommand)                                                                     \
    X(signIn, HomeCommand)                                                                         \
    X(syncNow, HomeCommand)                                                                        \
    X(accountSettings, HomeCommand)                                                                \
    X(showMainWindow, HomeCommand)                                                                 \
    X(keyboardShortcuts, HomeCommand)                                                              \
    X(releaseNotes, HomeCommand)

// The commands of the moment: an empty callback is an absent command, shown
// disabled in the menus, its keys left to the focused control.
struct HomeCommands {
#define QN_DECLARE_COMMAND(name, Type) Type name;
    QN_HOME_COMMANDS(QN_DECLARE_COMMAND)
#undef QN_DECLARE_COMMAND
};

// The same, as flags: which commands are present.
struct HomeCommandPresence {
#define QN_DECLARE_PRESENCE(name, Type) bool name = false;
    QN_HOME_COMMANDS(QN_DECLARE_PRESENCE)
#undef QN_DECLARE_PRESENCE
    friend bool operator==(const HomeCommandPresence &, const HomeCommandPresence &) = default;
};

// What decides presence, read when the commands are built.
struct HomeCommandInputs {
    bool locked = false;
    // None while the journal has not been counted yet; that counts as having entries.
    std::optional<int> entryCount;
    bool editorIsReady = false;
    bool backupBusy = false;
    bool lockEnabled = false;
    bool signedIn = false;
    double editorTextScale = 1.0;
};

// Pure rule: while locked only about, quit and show-main-window.
HomeCommandPresence homeCommandPresence(const HomeCommandInputs &inputs);
HomeCommandPresence presenceOf(const HomeCommands &commands);
// The bodies the screen can run, kept where the rule lets them be present.
HomeCommands buildHomeCommands(const HomeCommandInputs &inputs, const HomeCommands &bodies);

// One intent per keyboard command; set-mood carries its mood (none clears it).
enum class HomeIntentKind {
    toggleSidebar,
    fullScreen,
    keyboardShortcuts,
    closeWindow,
    quit,
    showCalendar,
    showTimeline,
    today,
    previousEntry,
    nextEntry,
    toggleList,
    find,
    newEntry,
    addPhotos,
    settings,
    lockNow,
    setMood,
    deleteEntry,
    zoomIn,
    zoomOut,
    actualSize,
    syncNow
};

struct HomeIntent {
    HomeIntentKind kind;
    std::optional<QnMood> mood;
    friend bool operator==(const HomeIntent &, const HomeIntent &) = default;
};

// The fixed key table: 27 pairs.
const std::vector<std::pair<HomeIntent, ShortcutPair>> &homeShortcuts();
// The shortcut of one intent from the table.
ShortcutPair homeShortcut(HomeIntent intent);
// One action per intent whose command is present.
std::vector<std::pair<HomeIntent, std::function<void()>>> homeActions(const HomeCommands &commands);
// The key map for the platform: every table key, with its action when present.
std::vector<DtShortcutBinding> homeShortcutBindings(const HomeCommands &commands, bool isApple);

} // namespace qn
