#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/account/account_session.h"
#include "app/sync/sync_status.h"
#include "core/broadcast.h"
#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/dt_sidebar_card.h"

namespace qn {

class AccountAvatar;
class AccountPhotoCache;
class AccountService;
class AppLocalizations;
class HarbolinSyncLocalizations;
class SyncStatusIndicator;

// What the account card and its menu do; each runs with the card as its context.
struct AccountCardActions {
    std::function<void()> signIn;
    std::function<void()> syncNow;
    std::function<void()> openAccount;
    std::function<void()> openSettings;
    std::function<void()> signOut;
    std::function<void()> reviewAccountSwitch;
    std::function<void()> showUpdateNeeded;
};

// The account menu for the state the card shows (none: nothing shown).
std::vector<DtMenuEntry> accountMenuEntries(std::optional<SyncState> state,
                                            const AppLocalizations &app,
                                            const HarbolinSyncLocalizations &sync,
                                            const AccountCardActions &actions);

// The card at the sidebar's foot: signed out, an invitation to sign in; signed in, the
// account's avatar, name and calm sync status line, and its menu.
class SidebarAccountCard : public DtSidebarCard {
    Q_OBJECT
public:
    struct Parts {
        AccountService &account;
        AccountPhotoCache *photos = nullptr;
        SyncStatus status;
        Broadcast<SyncStatus> &statusStream;
        AccountCardActions actions;
    };
    explicit SidebarAccountCard(Parts deps, QWidget *parent = nullptr);
    ~SidebarAccountCard() override;

    bool isSignedInCard() const { return m_snapshot.has_value(); }
    void setActions(AccountCardActions actions);
    std::vector<DtMenuEntry> menuEntries() const;
    SyncStatusIndicator *statusIndicator() const { return m_indicator; }
    AccountAvatar *avatar() const { return m_avatar; }

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();

    Parts m_deps;
    std::optional<AccountSessionSnapshot> m_snapshot;
    SyncStatusIndicator *m_indicator = nullptr;
    AccountAvatar *m_avatar = nullptr;
    Subscription m_snapshots;
};

} // namespace qn
