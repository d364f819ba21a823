#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/account/account_actions.h"
#include "app/account/account_session.h"

namespace qn {

class AccountActions;
class AccountService;
class CloudApiClient;
class SyncEngine;
class SyncSignOut;
class SyncStore;

enum class UnsentChoice { retry, discard };

// An entry that this computer could not send, and why ("payload_too_large", …).
struct UnsendableEntry {
    QString title; // empty when the entry has none
    QString reason;
    friend bool operator==(const UnsendableEntry &, const UnsendableEntry &) = default;
};

// What the account flows tell the person, as short notices.
enum class AccountNotice {
    checkFailed,  // the open entry could not be saved
    signedOut,    // signed out on this computer
    failed,       // the general failure
    signInUndone, // the account switch was declined
    accountDeleted,
    deviceSignedOut, // with the device's name
};

// The questions the flows ask and the notices they give, answered by the window's
// dialogs (or by a test). Each answers none/false once its window has gone.
class AccountPrompts {
public:
    virtual ~AccountPrompts() = default;
    virtual bool isShown() const = 0;
    virtual QCoro::Task<bool> confirmSignOut() = 0;
    // The changes that would be lost: outbox rows, photos not uploaded and the entries
    // that cannot be sent at all, which the dialog names.
    virtual QCoro::Task<std::optional<UnsentChoice>>
    askUnsentChanges(std::int64_t count, std::vector<UnsendableEntry> cannotSync) = 0;
    virtual QCoro::Task<bool> confirmLosingUnsent(std::int64_t count) = 0;
    virtual QCoro::Task<bool> confirmAccountSwitch(std::int64_t previousUnsent) = 0;
    virtual QCoro::Task<bool> askDeleteAccount(QString expectedText) = 0;
    virtual QCoro::Task<bool> confirmRevokeDevice(QString deviceName) = 0;
    virtual void notify(AccountNotice notice, QString argument = {}) = 0;
};

// The account's user-facing operations beside the window: signing out with the checks
// and the unsent-changes choice, the account switch, deleting the account, sync now
// and signing another device out. One for the process.
class AccountFlows {
public:
    struct Parts {
        AccountService &account;
        AccountActions &actions;
        SyncEngine &engine;
        SyncSignOut &signOut;
        SyncStore &store;
        CloudApiClient &client;
    };
    explicit AccountFlows(Parts parts);

    // The checks (the editor lets go of its entry), then the sign-out: true when signed
    // out. A cancelled flow changes nothing.
    QCoro::Task<bool> signOutFlow(AccountPrompts *prompts);
    // True when signing in may go on: no switch waits, or the user accepted it.
    QCoro::Task<bool> confirmAccountSwitch(AccountPrompts *prompts);
    QCoro::Task<bool> deleteAccountFlow(AccountPrompts *prompts);
    QCoro::Task<bool> revokeDevice(AccountPrompts *prompts, AccountDevice device);
    QCoro::Task<> syncNow();
    QCoro::Task<std::vector<AccountDevice>> loadDevices();

    // The entries among the records this computer could not send.
    QCoro::Task<std::vector<UnsendableEntry>> unsendableEntries();
    // The changes still only on this computer, counted as the sign-out counts them:
    // waiting records, records it could not send and photo files not yet uploaded.
    QCoro::Task<std::int64_t> unsentCount();

    // What the delete dialog asks to type: the e-mail, else the name, else the id's start.
    static QString deleteConfirmationText(const AccountUser &user);
    // The field matches: trimmed and without regard to letter case.
    static bool deleteConfirmationMatches(const QString &typed, const QString &expected);

private:
    Parts m_parts;
};

} // namespace qn
