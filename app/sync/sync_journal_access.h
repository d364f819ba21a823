#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/sqlite_connection.h"
#include "app/sync/sync_payload.h"
#include "app/sync/sync_wire.h"

namespace qn {

// A local record as sync sees it: its stamp (a row from before stamps reads with the
// zero-node stamp of its time), whether it is a deletion, and its payload when alive.
struct LocalRecord {
    QString hlc;
    bool deleted = false;
    std::optional<SyncPayload> payload;
    friend bool operator==(const LocalRecord &, const LocalRecord &) = default;
};

// Where the sync side's journal work runs: the connection on the database worker, inside
// the transaction of one page or one cascade round, and what it leaves for after the
// commit. The notes are the journal-change notifications to give, one per write (with
// the file name of a removed photo), so none is given for a write that rolls back.
struct SyncWriteScope {
    db::Connection &connection;
    QDateTime now;          // local; stands in for missing creation times
    std::int64_t nowMs = 0; // system clock, for deletion and parking times
    std::vector<std::optional<QString>> notes;
    // Required parents that deletions in this scope removed, for the cascade once the
    // scope has committed.
    QHash<QString, QSet<QString>> removedParents;
    // Local versions written again under a fresh stamp: nothing in them was received.
    bool restamping = false;
    // What the last read of one journal record found, so that a write of that record
    // right after it looks nothing up again; any write ends it.
    struct LastRead {
        QString entity;
        QString uid;
        std::optional<std::int64_t> rowId; // none: no row
        bool tombstone = false;            // looked for only when there is no row
    };
    std::optional<LastRead> lastRead;

    static SyncWriteScope at(db::Connection &c);
};

// The sync side's own reader and writer of the journal tables, beside the store's
// gateway. Its writes keep the stamp they are given and never enter the outbox.
class SyncJournalAccess {
public:
    static std::optional<LocalRecord> readLocalRecord(SyncWriteScope &scope, const QString &entity,
                                                      const QString &uid);
    // A deletion (or a record without payload for a deletion) removes the row and writes
    // the tombstone; a live record is decoded and upserted, its tombstone cleared. An
    // unreadable record is logged and skipped, leaves no note and gives false.
    static bool writeRemoteRecord(SyncWriteScope &scope, const QString &entity, const QString &uid,
                                  bool deleted, const QString &hlc,
                                  const std::optional<SyncPayload> &payload);
    // Every uid of the kind, rows first, then tombstones (a uid may come twice).
    static QStringList listLocalUids(SyncWriteScope &scope, const QString &entity);
    // Photos of the given entries; nothing for any other pair.
    static QStringList listChildUids(SyncWriteScope &scope, const QString &entity,
                                     const SyncParent &parent, const QSet<QString> &parentUids);
    // A live row of the kind with that uid (a tombstone does not count).
    static bool parentExists(SyncWriteScope &scope, const QString &entity, const QString &uid);

    // The tombstones of a kind: uid → deletion time (local).
    static QHash<QString, QDateTime> tombstonesOf(db::Connection &c, const QString &entity);
    // Deletes the tombstones of those uids, at most 500 uids per statement; the number of
    // statements run.
    static int deleteTombstones(db::Connection &c, const QString &entity, const QStringList &uids);

    // The removed photo's file name, if a photo row went.
    static std::optional<QString> deleteForRemote(SyncWriteScope &scope, const QString &entity,
                                                  const QString &uid, const QString &hlc);
};

} // namespace qn
