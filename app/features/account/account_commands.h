#pragma once

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace qn {

class AccountFlows;
class AccountPhotoCache;
class AccountService;
class DesktopGoogleSignIn;
class SidebarAccountCard;
class SignInProvider;
class SyncEngine;

// What the account's window commands use.
struct AccountScreenParts {
    AccountService &account;
    AccountFlows &flows;
    SyncEngine &engine;
    SignInProvider &google;
    // The browser flow, when the Google provider is it: closing the dialog cancels it.
    DesktopGoogleSignIn *loopback = nullptr;
};

// Each runs over the window of its context; nothing is shown once it has gone.
QCoro::Task<bool> signInOver(QWidget *context, AccountScreenParts services);
QCoro::Task<bool> signOutOver(QWidget *context, AccountScreenParts services);
QCoro::Task<bool> confirmAccountSwitchOver(QWidget *context, AccountScreenParts services);
QCoro::Task<bool> deleteAccountOver(QWidget *context, AccountScreenParts services);

// The sidebar's account card wired to the commands.
SidebarAccountCard *makeSidebarAccountCard(QWidget *parent, AccountScreenParts services,
                                           std::function<void()> openAccount,
                                           std::function<void()> openSettings,
                                           std::function<void()> beforeDialog);

} // namespace qn
