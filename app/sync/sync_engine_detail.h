/*
 * Values under these keys are looked up by their exact text, so renaming one makes a stored value
 * read as absent. The helpers turn such text back into numbers, measure payloads, name failures
 * and pass on change notes; they keep no state of their own.
 */
#pragma once

// What the sync engine's source files share: the keys of its meta table and a few
// helpers. Only for app/sync/sync_engine*.cpp.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <typeinfo>
#include <vector>

#include "app/sync/journal_change_notifier.h"
#include "app/sync/sync_wire.h"
#include "core/error.h"

namespace qn::sync_engine_detail {

// The LL on the first factor makes the whole product 64-bit: 90 days are 7,776,000,000 ms, more
// than a 32-bit int holds.
inline constexpr std::int64_t kParkedKeepMs = 90LL * 24 * 3600 * 1000;
inline constexpr std::int64_t kParkedPurgeSpacingMs = 24LL * 3600 * 1000;

inline const QString kCursor = QStringLiteral("cursor");
inline const QString kOwner = QStringLiteral("owner_user_id");
inline const QString kDeviceNode = QStringLiteral("hlc_device");
inline const QString kLegacyOwner = QStringLiteral("user_id");
inline const QString kFirstSyncDone = QStringLiteral("first_sync_done");
inline const QString kSettingsAdopt = QStringLiteral("settings_adopt");
inline const QString kSettingsAdoptReceived = QStringLiteral("settings_adopt_received");
inline const QString kSettingsLeftByOwner = QStringLiteral("settings_left_by_owner");
inline const QString kSettingsEntity = QStringLiteral("settings");
inline const QString kFamilyCursor = QStringLiteral("family_cursor");
inline const QString kFamilySchema = QStringLiteral("family_schema");
inline const QString kLastSyncAt = QStringLiteral("last_sync_at");
inline const QString kSnapshotPending = QStringLiteral("snapshot_pending");

// Rethrows to learn the type, so the pointer must hold an exception; a null one is undefined
// behaviour.
inline QString failureTypeName(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Text that is absent, not a whole number or beyond 64 bits gives none: "42" gives 42, "42x"
// nothing. Callers pick the fallback.
inline std::optional<std::int64_t> decimal(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Counts the serialised payload alone, not the uid or stamp around it; a change without payload
// counts 0.
inline std::int64_t payloadBytes(const SyncChange &change) {
    return change.payload ? std::int64_t(change.payload->dump().size()) : 0;
}

inline void giveNotes(JournalChangeNotifier *notifier,
                      const std::vector<std::optional<QString>> &notes) {
    if (!notifier)
        return;
    for (const auto &note : notes)
        notifier->notifyChanged(note);
}

} // namespace qn::sync_engine_detail
