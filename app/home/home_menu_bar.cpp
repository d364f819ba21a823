/*
 * Turns the home window's commands, texts and state into a description of its menu bar. Each menu
 * is filled as a local value and then moved into the result, so the order of the pushes is the
 * order of the menus. One builder makes the command items and gives them a shared disabled reason.
 * Nothing is kept between calls, so a change in a command, the language or the state needs the bar
 * to be built again. Apple platforms get eight menus, the others six.
 */
#include "app/home/home_menu_bar.h"

#include "app/editor/mood_picker.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/dt_text_editing.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {

// Makes the entries of one build. The second item() and role() both go through the first item(),
// so a field that every command item needs is set there once.
class MenuBuilder {
public:
    // One reason serves the whole build. While locked, even an item that has no command when
    // unlocked gives the locked text.
    MenuBuilder(const HomeTexts &texts, const HomeMenuState &state)
        : m_reason(state.locked ? texts.app.quillnestIsLocked()
                                : texts.app.comingInFutureVersion()) {}

    DtMenuEntry item(const QString &label, const HomeCommand &action,
                     std::optional<ShortcutPair> shortcut = std::nullopt,
                     std::optional<bool> checked = std::nullopt) const {
        DtMenuItem out;
        out.label = label;
        out.action = action;
        out.shortcut = shortcut;
        out.checked = checked;
        // Set on items with a command too; it is the empty action that makes an item count as
        // disabled.
        out.disabledReason = m_reason;
        return out;
    }
    DtMenuEntry item(const QString &label, HomeIntentKind intent, const HomeCommand &action,
                     std::optional<bool> checked = std::nullopt) const {
        // The intent is looked up without a mood, so this overload does not suit mood items: each
        // would get the shortcut that belongs to "no mood".
        return item(label, action, homeShortcut({intent, std::nullopt}), checked);
    }
    DtMenuEntry role(const QString &label, DtTextEditingRole role,
                     const HomeCommand &action = {}) const {
        // item() always returns a DtMenuItem inside the variant, so this std::get cannot throw. It
        // is unpacked to reach the role field. The shortcut comes from the editing role here, not
        // from a home intent.
        DtMenuItem out = std::get<DtMenuItem>(item(label, action, textEditingRoleShortcut(role)));
        out.textEditingRole = role;
        return out;
    }
    static DtMenuEntry separator() { return DtMenuSeparator{}; }
    static DtMenuEntry provided(DtProvidedMenuItemType type) { return DtProvidedMenuItem{type}; }

private:
    QString m_reason;
};

} // namespace

DtMenuBarMenus buildMenuBar(const HomeTexts &texts, const HomeCommands &c,
                            const HomeMenuState &state) {
    using K = HomeIntentKind;
    using P = DtProvidedMenuItemType;
    const MenuBuilder b(texts, state);
    const auto &app = texts.app;
    const auto &desk = texts.desktop;
    DtMenuBarMenus menus;

    // The app's own menu comes first and holds About, Settings, Lock and Quit. Elsewhere these
    // four go into File and Help, so a change to one of them has to be made in both places.
    if (state.isApple) {
        DtSubmenu appMenu{QStringLiteral("Quillnest"), {}};
        appMenu.mnemonicHint = QLatin1Char('Q');
        auto &e = appMenu.children;
        e.push_back(b.item(app.aboutQuillnest(), c.about));
        e.push_back(b.separator());
        e.push_back(b.item(app.settingsEllipsis(), K::settings, c.settings));
        // A missing lockNow leaves the item out instead of showing it disabled, here and in File.
        if (c.lockNow)
            e.push_back(b.item(app.lockNow(), K::lockNow, c.lockNow));
        e.push_back(b.separator());
        e.push_back(b.provided(P::services));
        e.push_back(b.separator());
        e.push_back(b.provided(P::hide));
        e.push_back(b.provided(P::hideOthers));
        e.push_back(b.provided(P::showAll));
        e.push_back(b.separator());
        e.push_back(b.item(app.quitQuillnest(), K::quit, c.quit));
        menus.push_back(std::move(appMenu));
    }

    // The letters of the English titles, for titles written without keyboard letters.
    DtSubmenu file{desk.file(), {}};
    file.mnemonicHint = QLatin1Char('F');
    {
        auto &e = file.children;
        e.push_back(b.item(app.newEntryLabel(), K::newEntry, c.newEntry));
        e.push_back(b.item(app.addPhotos(), K::addPhotos, c.addPhotos));
        e.push_back(b.separator());
        e.push_back(b.item(app.importBackupLabel(), c.importBackup));
        e.push_back(b.item(app.exportBackupLabel(), c.exportBackup));
        e.push_back(b.separator());
        e.push_back(b.item(app.closeWindow(), K::closeWindow, c.closeWindow));
        if (!state.isApple) {
            e.push_back(b.separator());
            e.push_back(b.item(app.settingsEllipsis(), K::settings, c.settings));
            if (c.lockNow)
                e.push_back(b.item(app.lockNow(), K::lockNow, c.lockNow));
            e.push_back(b.item(desk.quit(), K::quit, c.quit));
        }
    }
    // The reference e points into file.children, so its block ends before the menu is moved away.
    menus.push_back(std::move(file));

    DtSubmenu edit{desk.edit(), {}};
    edit.mnemonicHint = QLatin1Char('E');
    {
        using R = DtTextEditingRole;
        auto &e = edit.children;
        e.push_back(b.role(desk.undo(), R::undo));
        e.push_back(b.role(desk.redo(), R::redo));
        e.push_back(b.separator());
        e.push_back(b.role(desk.cut(), R::cut));
        // Copy and paste carry a command beside their role; undo, redo, cut and select all carry
        // the role alone.
        e.push_back(b.role(desk.copy(), R::copy, c.copy));
        e.push_back(b.role(desk.paste(), R::paste, c.paste));
        e.push_back(b.role(desk.selectAll(), R::selectAll));
        e.push_back(b.separator());
        e.push_back(b.item(desk.search(), K::find, c.find));
    }
    menus.push_back(std::move(edit));

    DtSubmenu entry{app.entryLabel(), {}};
    // N rather than E, which Edit has. The hint letters within a bar are all different: Q, F, E,
    // N, V, A, W and H.
    entry.mnemonicHint = QLatin1Char('N');
    {
        auto &e = entry.children;
        e.push_back(b.item(app.changeDayAndTime(), c.dayAndTime));
        DtSubmenu mood{app.mood(), {}};
        auto moodAction = [&c](std::optional<QnMood> m) -> HomeCommand {
            // Without this test an empty setMood would be wrapped in a lambda that is not empty,
            // and the item would count as enabled.
            if (!c.setMood)
                return {};
            // The action holds its own copy of setMood, because the menus outlive this call while
            // the helper only borrows c.
            return [setMood = c.setMood, m] { setMood(m); };
        };
        for (QnMood m : kAllMoods)
            mood.children.push_back(b.item(moodLabel(texts.component, m), moodAction(m),
                                           homeShortcut({K::setMood, m})));
        mood.children.push_back(b.separator());
        // No mood is a real choice: the action calls setMood(std::nullopt), and the shortcut is
        // looked up with the mood left empty.
        mood.children.push_back(b.item(app.noMood(), moodAction(std::nullopt),
                                       homeShortcut({K::setMood, std::nullopt})));
        e.push_back(std::move(mood));
        e.push_back(b.item(app.guidingQuestionEllipsis(), c.question));
        e.push_back(b.item(app.tagsEllipsis(), c.tags));
        e.push_back(b.separator());
        e.push_back(b.item(app.copyAsText(), c.copyEntry));
        e.push_back(b.separator());
        e.push_back(b.item(app.deleteEntryLabel(), K::deleteEntry, c.deleteEntry));
    }
    menus.push_back(std::move(entry));

    DtSubmenu view{desk.view(), {}};
    view.mnemonicHint = QLatin1Char('V');
    {
        auto &e = view.children;
        e.push_back(b.item(app.calendar(), K::showCalendar, c.showCalendar));
        e.push_back(b.item(app.timeline(), K::showTimeline, c.showTimeline));
        e.push_back(b.item(app.todayLabel(), K::today, c.today));
        e.push_back(b.separator());
        e.push_back(b.item(app.previousEntry(), K::previousEntry, c.previousEntry));
        e.push_back(b.item(app.nextEntry(), K::nextEntry, c.nextEntry));
        e.push_back(b.separator());
        e.push_back(b.item(app.sidebar(), K::toggleSidebar, c.toggleSidebar, state.sidebarVisible));
        // The caller works out the tick, since it depends on the content width. With a list of 340
        // and a detail pane of 440, the list needs 780 to stand beside it; at 700
        // HomeLayout::listShowing() answers with the peek instead.
        e.push_back(b.item(app.list(), K::toggleList, c.toggleList, state.listShowing));
        e.push_back(b.separator());
        e.push_back(b.item(app.biggerText(), K::zoomIn, c.zoomIn));
        e.push_back(b.item(app.smallerText(), K::zoomOut, c.zoomOut));
        e.push_back(b.item(app.actualSize(), K::actualSize, c.actualSize));
        e.push_back(b.separator());
        e.push_back(b.item(desk.fullScreen(), K::fullScreen, c.fullScreen));
    }
    menus.push_back(std::move(view));

    DtSubmenu account{app.accountLabel(), {}};
    account.mnemonicHint = QLatin1Char('A');
    account.children.push_back(b.item(app.signInEllipsis(), c.signIn));
    account.children.push_back(b.item(app.syncNowLabel(), K::syncNow, c.syncNow));
    account.children.push_back(b.item(app.accountEllipsis(), c.accountSettings));
    menus.push_back(std::move(account));

    if (state.isApple) {
        DtSubmenu window{desk.window(), {}};
        window.mnemonicHint = QLatin1Char('W');
        auto &e = window.children;
        e.push_back(b.provided(P::minimize));
        e.push_back(b.provided(P::zoom));
        e.push_back(b.separator());
        e.push_back(b.item(QStringLiteral("Quillnest"), c.showMainWindow));
        e.push_back(b.separator());
        e.push_back(b.provided(P::bringAllToFront));
        menus.push_back(std::move(window));
    }

    DtSubmenu help{desk.help(), {}};
    help.mnemonicHint = QLatin1Char('H');
    {
        auto &e = help.children;
        e.push_back(b.item(desk.keyboardShortcuts(), K::keyboardShortcuts, c.keyboardShortcuts));
        // The guide has no command on either platform, so it stays a disabled item with the
        // builder's reason.
        e.push_back(b.item(app.quillnestGuide(), HomeCommand{}));
        e.push_back(b.item(app.releaseNotes(), c.releaseNotes));
        if (!state.isApple) {
            e.push_back(b.separator());
            e.push_back(b.item(app.aboutQuillnest(), c.about));
        }
    }
    // Help goes last on both platforms, after the Window menu where there is one.
    menus.push_back(std::move(help));
    return menus;
}

} // namespace qn
