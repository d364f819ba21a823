#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/account_session.h"

namespace qn {

inline constexpr auto kSessionKey = QLatin1StringView("harbolin_sync.session");
inline constexpr auto kDeviceIdKey = QLatin1StringView("harbolin_sync.device_id");

// The only code that touches the stored session and the device identifier.
class SessionVault {
public:
    virtual ~SessionVault() = default;
    // None when nothing is stored; a stored text of the wrong shape is deleted and
    // reads as none. Failures of the store itself pass to the caller.
    virtual QCoro::Task<std::optional<AccountSession>> readStoredSession() = 0;
    virtual QCoro::Task<> writeStoredSession(AccountSession session) = 0;
    virtual QCoro::Task<> deleteStoredSession() = 0;
    // The stored identifier when valid, else a new one, stored.
    virtual QCoro::Task<QString> loadDeviceId() = 0;
};

// Reads a stored session text; none (and a format failure noted) when its shape is wrong.
std::optional<AccountSession> parseStoredSession(const QString &text, bool &malformed);

} // namespace qn
