#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace qn {

enum class SyncState {
    off,
    signedOut,
    idle,
    syncing,
    offline,
    error,
    needsUpdate,
    accountSwitchPending
};

QString syncStateText(SyncState state);

struct SyncError {
    QString code;
    std::optional<QString> message;
    std::optional<int> status; // the HTTP status for code "api"
    // The HTTP status is not part of the comparison: the indicator shows code and message.
    friend bool operator==(const SyncError &a, const SyncError &b) {
        return a.code == b.code && a.message == b.message;
    }
};

// What the rest of the application knows about sync.
struct SyncStatus {
    SyncState state = SyncState::off;
    std::optional<QDateTime> lastSyncAt;
    std::int64_t pending = 0;
    bool realtime = false;
    std::optional<SyncError> error;
    friend bool operator==(const SyncStatus &, const SyncStatus &) = default;
};

} // namespace qn
