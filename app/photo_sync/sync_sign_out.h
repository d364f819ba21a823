#pragma once

#include <cstdint>
#include <qcoro/qcorotask.h>

namespace qn {

class AccountService;
class JournalWipe;
class PhotoBlobSync;
class SyncEngine;
class SyncStore;

enum class SignOutStatus { notSignedIn, signedOut, unsentChanges };

struct SignOutResult {
    SignOutStatus status = SignOutStatus::notSignedIn;
    std::int64_t unsent = 0;
    bool offline = false;
    bool cleared = false;
    friend bool operator==(const SignOutResult &, const SignOutResult &) = default;
};

// Signing out of sync on this computer: what was not sent yet is sent first, and the
// local journal is emptied only when nothing unsent is left or the user chose to
// discard it. Photos whose file no blob holds yet count as unsent, so the only copy
// of a photo is never wiped without that choice.
class SyncSignOut {
public:
    struct Parts {
        SyncEngine &engine;
        SyncStore &store;
        AccountService &account;
        PhotoBlobSync &photos;
        JournalWipe &wipe;
    };
    explicit SyncSignOut(Parts parts);

    // Outbox rows, records that could not be sent and photos not yet uploaded.
    QCoro::Task<std::int64_t> countUnsent();
    QCoro::Task<SignOutResult> signOutSync(bool discardUnsent);
    bool isSigningOut() const;

private:
    Parts m_parts;
};

} // namespace qn
