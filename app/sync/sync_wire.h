#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/sync/sync_payload.h"
#include "core/error.h"

namespace qn {

// A reply of the sync service without a key it must have, or with one of another type.
QN_ERROR_TYPE(SyncReplyFormatError, Error);

// One record version on the wire.
struct SyncChange {
    QString entity;
    QString uid;
    QString hlc;
    bool deleted = false;
    std::int64_t schemaVersion = 1;
    std::optional<SyncPayload> payload; // none for deletions
    friend bool operator==(const SyncChange &, const SyncChange &) = default;
};

// A change as a pull page brings it, with the device that wrote it.
struct IncomingChange {
    SyncChange change;
    QString deviceId;
    friend bool operator==(const IncomingChange &, const IncomingChange &) = default;
};

struct PushRequest {
    QString batchId;
    std::int64_t cursor = 0;
    std::vector<SyncChange> changes;
};

struct PushResponse {
    std::int64_t acceptedUntilSeq = 0;
    std::int64_t firstSeq = 0;
    std::vector<std::int64_t> rejectedIndexes;
    std::int64_t maxSchemaVersion = 0;
    bool replayed = false;
    friend bool operator==(const PushResponse &, const PushResponse &) = default;
};

struct PullPage {
    std::vector<IncomingChange> changes;
    std::int64_t nextCursor = 0;
    bool hasMore = false;
    std::int64_t maxSchemaVersion = 0;
};

struct SnapshotPage {
    std::vector<SyncChange> state;
    std::optional<QString> nextAfter;
    bool hasMore = false;
    std::int64_t cursor = 0;
    std::int64_t maxSchemaVersion = 0;
};

// Readers of the decoded reply bodies; each throws SyncReplyFormatError naming the key.
PushResponse readPushResponse(const SyncPayload &json);
PullPage readPullPage(const SyncPayload &json);
IncomingChange readIncomingChange(const SyncPayload &json);
// A payload that is no object, or one nested deeper than kMaxPayloadDepth, reads as none.
SyncChange readSyncChange(const SyncPayload &json);
SnapshotPage readSnapshotPage(const SyncPayload &json);

SyncPayload writeSyncChange(const SyncChange &change);
SyncPayload writePushRequest(const PushRequest &request);

// 16 secure random bytes as 32 lower-case hex digits.
QString newBatchId();

// A parent reference of an entity kind: the payload key that names the parent's uid
// (or list of uids).
struct SyncParent {
    QString entity;
    QString field;
    bool isList = false;
    bool required = false;
    friend bool operator==(const SyncParent &, const SyncParent &) = default;
    QString toString() const;
};

// The parent uids a payload names: non-empty texts only.
QStringList parentUids(const SyncParent &parent, const std::optional<SyncPayload> &payload);

// "entry" → "entry_model" and so on; throws std::invalid_argument naming "entity" for
// anything else.
QString entityTable(const QString &entity);

} // namespace qn
