/*
 * Draws the sidebar's account card and its menu from two inputs: the account session snapshot and
 * the calmed status of a SyncStatusIndicator. A new snapshot, a change of that status, new
 * actions, a new parent or a language change leads to rebuild, which redraws the card from the
 * stored state. The indicator is made at the first signed-in rebuild and then kept, while the
 * avatar is made anew after a sign-out.
 */
#include "app/features/account/sidebar_account_card.h"

#include <QEvent>

#include "app/account/account_service.h"
#include "app/features/account/account_avatar.h"
#include "app/features/account/sync_status_indicator.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/shortcut_pair.h"

namespace qn {

// An empty state equals neither value tested below, so it yields just the common entries. A
// pending account switch or a needed update puts its own entry first, above a separator.
std::vector<DtMenuEntry> accountMenuEntries(std::optional<SyncState> state,
                                            const AppLocalizations &app,
                                            const HarbolinSyncLocalizations &sync,
                                            const AccountCardActions &actions) {
    std::vector<DtMenuEntry> entries;
    if (state == SyncState::accountSwitchPending) {
        entries.push_back(
            DtMenuItem{.label = sync.decideNow(), .action = actions.reviewAccountSwitch});
        entries.push_back(DtMenuSeparator{});
    }
    if (state == SyncState::needsUpdate) {
        entries.push_back(DtMenuItem{.label = sync.updateQuillnest(QStringLiteral("Quillnest")),
                                     .action = actions.showUpdateNeeded});
        entries.push_back(DtMenuSeparator{});
    }
    entries.push_back(DtMenuItem{.label = app.syncNowLabel(),
                                 .action = actions.syncNow,
                                 .shortcut = primaryPair(Qt::Key_R, true),
                                 .icon = QnIcons::reload});
    entries.push_back(DtMenuItem{
        .label = app.accountEllipsis(), .action = actions.openAccount, .icon = QnIcons::person});
    entries.push_back(DtMenuItem{.label = app.settingsEllipsis(),
                                 .action = actions.openSettings,
                                 .shortcut = primaryPair(Qt::Key_Comma),
                                 .icon = QnIcons::settings2});
    entries.push_back(DtMenuSeparator{});
    entries.push_back(
        DtMenuItem{.label = app.signOutOnThisComputerEllipsis(), .action = actions.signOut});
    return entries;
}

SidebarAccountCard::SidebarAccountCard(Parts deps, QWidget *parent)
    : DtSidebarCard(QString(), std::nullopt, parent)
    , m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("sidebar-account-card"));
    m_snapshot = m_deps.account.sessionSnapshot();
    m_snapshots = m_deps.account.snapshotStream().subscribe(
        [this](const std::optional<AccountSessionSnapshot> &snapshot) {
            m_snapshot = snapshot;
            rebuild();
        });
    rebuild();
}

void SidebarAccountCard::setActions(AccountCardActions actions) {
    m_deps.actions = std::move(actions);
    // The menu entries carry the callbacks themselves, so they are built again to take up the new
    // ones.
    rebuild();
}

// The indicator is a child, deleted by the base class after this class's own members are gone;
// disposing of it here keeps a late timer or status from running rebuild on them.
SidebarAccountCard::~SidebarAccountCard() {
    m_snapshots.cancel();
    if (m_indicator)
        m_indicator->dispose();
}

bool SidebarAccountCard::event(QEvent *event) {
    // The texts come with the window's catalogues: placed under the root, or a language
    // change.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange)
        rebuild();
    return DtSidebarCard::event(event);
}

std::vector<DtMenuEntry> SidebarAccountCard::menuEntries() const {
    const auto app = appLocalizationsOf(this);
    const auto sync = harbolinSyncLocalizationsOf(this);
    if (!m_snapshot || !app || !sync)
        return {};
    std::optional<SyncState> state;
    // The menu follows the status the card shows, not the engine's latest, so the two agree.
    if (m_indicator && m_indicator->value().shown)
        state = m_indicator->value().shown->state;
    return accountMenuEntries(state, *app, *sync, m_deps.actions);
}

void SidebarAccountCard::rebuild() {
    const auto sync = harbolinSyncLocalizationsOf(this);
    if (!m_snapshot) {
        setLeading(nullptr);
        // Cleared with the leading widget, so the next sign-in makes a new avatar.
        m_avatar = nullptr;
        setIcon(QnIcons::person);
        setTitle(sync ? sync->signInLabel() : QString());
        setSubtitle(std::nullopt);
        setMenuEntries({});
        // The action is looked up at the tap; an unset one is skipped because calling an empty
        // std::function throws.
        setOnCardTap([this](QPoint) {
            if (m_deps.actions.signIn)
                m_deps.actions.signIn();
        });
        return;
    }
    // Once made, it stays through sign-outs, when a change of its value just redraws the
    // invitation. A value published in its constructor precedes the connection and is read below
    // instead.
    if (!m_indicator) {
        m_indicator = new SyncStatusIndicator(m_deps.status, m_deps.statusStream, this);
        connect(m_indicator, &SyncStatusIndicator::valueChanged, this,
                &SidebarAccountCard::rebuild);
    }
    if (!m_avatar) {
        m_avatar = new AccountAvatar(m_deps.account, m_deps.photos, kLeadingSize);
        setLeading(m_avatar);
    }
    setTitle(accountLabel(m_snapshot->user));
    const auto &shown = m_indicator->value().shown;
    setSubtitle(shown && sync ? std::optional<QString>(syncStatusText(*sync, *shown))
                              : std::nullopt);
    setMenuEntries(menuEntries());
    // Built again at the tap, so the menu matches the state of that moment.
    setOnCardTap([this](QPoint at) { openDtContextMenu(this, menuEntries(), at); });
}

} // namespace qn
