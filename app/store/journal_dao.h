#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/journal_records.h"
#include "app/store/journal_tx.h"
#include "app/store/row_records.h"

namespace qn {

// The one gateway of every local journal write, under the write contract: a fresh
// stamp in each written row, the deletion marker of the same entity and uid removed
// on insert and written on delete, and the changed uids enqueued for sync — all of it
// inside one transaction, whatever the caller does.
//
// Each write comes twice: a synchronous form over a JournalTx, for bodies already
// running in a transaction on the worker, and an awaitable form that runs it in a
// transaction of its own.
class JournalDao {
public:
    JournalDao(JournalDatabase &database, JournalChangeRecorder &recorder);

    JournalDatabase &database() { return m_db; }
    JournalChangeRecorder &recorder() { return m_recorder; }

    // Awaits the recorder's readiness, runs body(JournalTx&) in one transaction and, after
    // the commit, the actions it registered. A failure rolls all of it back.
    template <class F>
    auto runInDatabaseTransaction(F body) -> QCoro::Task<std::invoke_result_t<F, JournalTx &>> {
        using R = std::invoke_result_t<F, JournalTx &>;
        co_await m_recorder.ready();
        auto actions = std::make_shared<std::vector<AfterCommitAction>>();
        JournalChangeRecorder *recorder = &m_recorder;
        auto work = [recorder, actions, body = std::move(body)](db::Connection &c) {
            JournalTx tx(c, *recorder, actions.get());
            return body(tx);
        };
        if constexpr (std::is_void_v<R>) {
            co_await m_db.transaction(std::move(work));
            for (AfterCommitAction &a : *actions)
                co_await a();
        } else {
            R result = co_await m_db.transaction(std::move(work));
            for (AfterCommitAction &a : *actions)
                co_await a();
            co_return result;
        }
    }

    // Reads on the worker; nothing is stamped or enqueued.
    template <class F> auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        co_return co_await m_db.run(std::move(fn));
    }
    // On a lane: a newer read on it replaces this one (ReadReplacedError).
    template <class F>
    auto read(F fn, ReadLane lane) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        co_return co_await m_db.run(std::move(fn), lane);
    }
    template <class F>
    auto read(F fn, ReadPriority priority)
        -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        co_return co_await m_db.run(std::move(fn), priority);
    }

    // The tables written by each committed transaction.
    JournalDatabase &journalChanges() { return m_db; }

    // --- writes inside a transaction ---------------------------------------------------
    static std::int64_t insertEntryRow(JournalTx &tx, const EntryModelCompanion &row);
    static void updateEntryRow(JournalTx &tx, std::int64_t id, EntryModelCompanion row,
                               bool stamp = true);
    static void replaceEntryTags(JournalTx &tx, std::int64_t entryId,
                                 const QSet<std::int64_t> &tagIds);
    static QStringList deleteEntryRows(JournalTx &tx, std::int64_t entryId);
    static std::int64_t insertPromptRow(JournalTx &tx, const PromptModelCompanion &row);
    static void updatePromptRow(JournalTx &tx, std::int64_t id, const QString &normalizedText,
                                const QString &text, const QDateTime &updatedAt);
    static int updatePromptPositions(JournalTx &tx, const std::vector<std::int64_t> &ids,
                                     const QDateTime &updatedAt);
    static void deletePromptRows(JournalTx &tx, std::int64_t id);
    static std::int64_t insertTagRow(JournalTx &tx, const TagModelCompanion &row);
    static void updateTagRow(JournalTx &tx, std::int64_t id, const QString &name,
                             const QString &normalizedName);
    static void deleteTagRows(JournalTx &tx, std::int64_t id);
    static std::int64_t insertPhotoRow(JournalTx &tx, PhotoModelCompanion row);
    static std::optional<QString> deletePhotoRow(JournalTx &tx, std::int64_t id);
    static void clearTombstone(JournalTx &tx, const QString &entity, const QString &uid);
    static void writeTombstones(JournalTx &tx, const QString &entity, const QStringList &uids);
    // With the deletion time given, so the markers of one delete share it.
    static void writeTombstones(JournalTx &tx, const QString &entity, const QStringList &uids,
                                std::int64_t deletedAt);

    // --- the repositories' row building, inside a transaction ---------------------------
    static std::int64_t insertEntry(JournalTx &tx, const EntryDraft &draft, const QDateTime &now);
    // With queued given, the new entry's uid goes there instead of into the outbox, for
    // the caller to queue many at once (enqueueEntries): a restore writes thousands.
    static std::int64_t insertEntryFromBackup(JournalTx &tx, const EntryDraft &draft,
                                              const QDateTime &createdAt, const QString &uid,
                                              const QDateTime &updatedAt,
                                              QStringList *queued = nullptr);
    // A restore's new entries, a batch at a time: the same rows as insertEntryFromBackup
    // writes for each, with several rows to a statement. Returns their ids in order; the
    // uids go to queued.
    struct BackupNewEntry {
        EntryDraft draft;
        QDateTime createdAt;
        QString uid;
        QDateTime updatedAt;
    };
    // searchTexts, when given, holds each entry's search form, worked out beside the
    // transaction. A statement that fails keeps the rows before it: the transaction must
    // fail with it, as a restore's does.
    static std::vector<std::int64_t>
    insertEntriesFromBackup(JournalTx &tx, const std::vector<BackupNewEntry> &entries,
                            QStringList &queued, const std::vector<QString> &searchTexts = {});
    static void enqueueEntries(JournalTx &tx, const QStringList &uids);
    static void updateEntryText(JournalTx &tx, std::int64_t id, const QString &title,
                                const QString &content, const QDateTime &updatedAt);
    // The same for a row the transaction has just read: nothing is read again.
    static void updateEntryText(JournalTx &tx, const EntryModelData &stored, const QString &title,
                                const QString &content, const QDateTime &updatedAt);
    static void updateEntryFromBackup(JournalTx &tx, std::int64_t id, const EntryDraft &draft,
                                      const QDateTime &updatedAt);
    static void touchEntryUpdatedAt(JournalTx &tx, std::int64_t id, const QDateTime &time);
    static Prompt insertPrompt(JournalTx &tx, const QString &text, const QDateTime &time,
                               const std::optional<QString> &uid = std::nullopt);
    static std::optional<Prompt> updatePromptText(JournalTx &tx, std::int64_t id,
                                                  const QString &text, const QDateTime &updatedAt);
    static Tag insertTag(JournalTx &tx, const QString &name, const QDateTime &time,
                         const std::optional<QString> &uid = std::nullopt);
    static std::optional<Tag> updateTagName(JournalTx &tx, std::int64_t id, const QString &name);
    static Photo insertPhoto(JournalTx &tx, std::int64_t entryId, const StoredPhotoFile &file,
                             const QDateTime &createdAt, std::int64_t position);

    // --- the same writes, each in a transaction of its own -------------------------------
    QCoro::Task<std::int64_t> insertEntryRow(EntryModelCompanion row);
    QCoro::Task<> updateEntryRow(std::int64_t id, EntryModelCompanion row, bool stamp = true);
    QCoro::Task<> replaceEntryTags(std::int64_t entryId, QSet<std::int64_t> tagIds);
    QCoro::Task<QStringList> deleteEntryRows(std::int64_t entryId);
    QCoro::Task<std::int64_t> insertPromptRow(PromptModelCompanion row);
    QCoro::Task<int> updatePromptPositions(std::vector<std::int64_t> ids, QDateTime updatedAt);
    QCoro::Task<> deletePromptRows(std::int64_t id);
    QCoro::Task<std::int64_t> insertTagRow(TagModelCompanion row);
    QCoro::Task<> deleteTagRows(std::int64_t id);
    QCoro::Task<std::int64_t> insertPhotoRow(PhotoModelCompanion row);
    QCoro::Task<std::optional<QString>> deletePhotoRow(std::int64_t id);
    QCoro::Task<> writeTombstones(QString entity, QStringList uids);

private:
    JournalDatabase &m_db;
    JournalChangeRecorder &m_recorder;
};

} // namespace qn
