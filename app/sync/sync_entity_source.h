#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "app/sync/sync_journal_access.h"
#include "app/sync/sync_wire.h"

namespace qn {

// One kind of synced record as the engine reaches it: its parents and its reads and
// writes, all inside the scope's transaction on the database worker.
class SyncEntitySource {
public:
    virtual ~SyncEntitySource() = default;

    virtual QString entity() const = 0;
    virtual const std::vector<SyncParent> &parents() const = 0;
    // The uids this kind accepts from the wire; anything else is unreadable.
    virtual bool acceptsUid(const QString &uid) const;
    // The uid a received one is kept and sent under, where a record travels under more
    // than one form.
    virtual QString canonicalUid(const QString &uid) const { return uid; }

    virtual std::optional<LocalRecord> readLocalRecord(SyncWriteScope &scope,
                                                       const QString &uid) = 0;
    // Writes a received (or re-stamped) version under the given stamp; false when the
    // record was unreadable and nothing was written.
    virtual bool writeLocal(SyncWriteScope &scope, const QString &uid, bool deleted,
                            const QString &hlc, const std::optional<SyncPayload> &payload) = 0;
    virtual QStringList listLocalUids(SyncWriteScope &scope) = 0;
    // Live children whose parent field names one of the uids.
    virtual QStringList childrenOf(SyncWriteScope &scope, const SyncParent &parent,
                                   const QSet<QString> &parentUids) = 0;
};

// The four journal kinds, served by SyncJournalAccess.
class JournalEntitySource final : public SyncEntitySource {
public:
    JournalEntitySource(QString entity, std::vector<SyncParent> parents)
        : m_entity(std::move(entity))
        , m_parents(std::move(parents)) {}

    QString entity() const override { return m_entity; }
    const std::vector<SyncParent> &parents() const override { return m_parents; }
    std::optional<LocalRecord> readLocalRecord(SyncWriteScope &scope, const QString &uid) override {
        return SyncJournalAccess::readLocalRecord(scope, m_entity, uid);
    }
    bool writeLocal(SyncWriteScope &scope, const QString &uid, bool deleted, const QString &hlc,
                    const std::optional<SyncPayload> &payload) override {
        return SyncJournalAccess::writeRemoteRecord(scope, m_entity, uid, deleted, hlc, payload);
    }
    QStringList listLocalUids(SyncWriteScope &scope) override {
        return SyncJournalAccess::listLocalUids(scope, m_entity);
    }
    QStringList childrenOf(SyncWriteScope &scope, const SyncParent &parent,
                           const QSet<QString> &parentUids) override {
        return SyncJournalAccess::listChildUids(scope, m_entity, parent, parentUids);
    }

private:
    QString m_entity;
    std::vector<SyncParent> m_parents;
};

// tag, prompt, entry (tags, optional), photo (entry, required), in the engine's order.
std::vector<std::unique_ptr<SyncEntitySource>> journalSources();

} // namespace qn
