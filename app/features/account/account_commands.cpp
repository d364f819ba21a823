/*
 * Ties the account flows to a window: each command wraps the window in prompts and hands them to a
 * flow, which asks its questions through them. Sign-in differs, since it opens a dialog and passes
 * it callbacks for the steps. The card factory turns these commands into click handlers. The parts
 * are held by reference, so the objects behind them must outlive the card and every flow still
 * running.
 */
#include "app/features/account/account_commands.h"

#include <QPointer>

#include "app/account/account_service.h"
#include "app/account/desktop_google_sign_in.h"
#include "app/features/account/account_dialogs.h"
#include "app/features/account/account_flows.h"
#include "app/features/account/sidebar_account_card.h"
#include "app/sync/sync_engine.h"

namespace qn {

QCoro::Task<bool> signInOver(QWidget *context, AccountScreenParts s) {
    QPointer<QWidget> guard(context);
    DesktopGoogleSignIn *loopback = s.loopback;
    AccountService *account = &s.account;
    SignInProvider *google = &s.google;
    AccountFlows *flows = &s.flows;
    SignInDialog::Parts deps{
        .provider = s.google,
        .signIn = [account, google]() { return account->signIn(google); },
        .confirmSwitch = [guard, flows]() -> QCoro::Task<bool> {
            // The coroutine takes its values as parameters, which are copied into its frame.
            // Captures would live in the lambda object instead and dangle if that went away while
            // the question is open.
            return [](auto guard, auto flows) -> QCoro::Task<bool> {
                if (!guard)
                    co_return false;
                // The flow gets a plain pointer, so this frame owns the prompts until the flow has
                // finished.
                auto prompts = std::make_shared<WindowAccountPrompts>(guard);
                co_return co_await flows->confirmAccountSwitch(prompts.get());
            }(guard, flows);
        },
        .loopback = loopback != nullptr,
        .cancelBrowserWait =
            [loopback] {
                if (loopback)
                    loopback->cancelPendingSignIn();
            },
    };
    co_return co_await openSignInDialog(context, std::move(deps));
}

QCoro::Task<bool> signOutOver(QWidget *context, AccountScreenParts s) {
    auto prompts = std::make_shared<WindowAccountPrompts>(context);
    co_return co_await s.flows.signOutFlow(prompts.get());
}

QCoro::Task<bool> confirmAccountSwitchOver(QWidget *context, AccountScreenParts s) {
    auto prompts = std::make_shared<WindowAccountPrompts>(context);
    co_return co_await s.flows.confirmAccountSwitch(prompts.get());
}

QCoro::Task<bool> deleteAccountOver(QWidget *context, AccountScreenParts s) {
    auto prompts = std::make_shared<WindowAccountPrompts>(context);
    co_return co_await s.flows.deleteAccountFlow(prompts.get());
}

SidebarAccountCard *makeSidebarAccountCard(QWidget *parent, AccountScreenParts s,
                                           std::function<void()> openAccount,
                                           std::function<void()> openSettings,
                                           std::function<void()> beforeDialog) {
    // The card is built with empty actions because the handlers need a pointer to it; setActions
    // fills them in below.
    auto *card = new SidebarAccountCard({.account = s.account,
                                         .photos = s.account.photoCache(),
                                         .status = s.engine.status(),
                                         .statusStream = s.engine.statusStream(),
                                         .actions = {}},
                                        parent);
    QPointer<SidebarAccountCard> self(card);
    // Makes a click handler from a command: it does nothing once the card is gone, and calls
    // beforeDialog ahead of the command.
    auto over = [self, s, beforeDialog](QCoro::Task<bool> (*flow)(QWidget *, AccountScreenParts)) {
        return [self, s, beforeDialog, flow] {
            if (!self)
                return;
            if (beforeDialog)
                beforeDialog();
            // Dropping the task does not stop it: a QCoro task starts at once and runs on without
            // its handle.
            auto run = flow(self, s);
        };
    };
    AccountCardActions actions;
    actions.signIn = over(&signInOver);
    actions.signOut = over(&signOutOver);
    actions.reviewAccountSwitch = over(&confirmAccountSwitchOver);
    AccountFlows *flows = &s.flows;
    actions.syncNow = [flows] { auto run = flows->syncNow(); };
    actions.openAccount = std::move(openAccount);
    actions.openSettings = std::move(openSettings);
    actions.showUpdateNeeded = [self] {
        if (self)
            auto run = showUpdateNeededDialog(self);
    };
    card->setActions(std::move(actions));
    return card;
}

} // namespace qn
