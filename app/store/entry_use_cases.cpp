/*
 * Carries out the changes a user makes to a journal entry and keeps a view of one entry up to
 * date. Saving, editing and discarding do their checks and writes inside a transaction, and a
 * replan is requested after the write has finished, not from within it. The watch works from the
 * other end: it hears which tables changed, reads its entry again and passes on a snapshot that
 * differs from the last one.
 */
#include "app/store/entry_use_cases.h"

#include "app/store/day_keys.h"
#include "app/store/text_fold.h"

namespace qn {

bool touchesJournalTables(const QSet<QString> &tables) {
    static const QSet<QString> journal = {
        QStringLiteral("entry_model"),  QStringLiteral("photo_model"),
        QStringLiteral("tag_model"),    QStringLiteral("entry_tag_model"),
        QStringLiteral("prompt_model"), QStringLiteral("sync_tombstone_model")};
    return tables.intersects(journal);
}

QString saveEntryStatusText(SaveEntryStatus s) {
    return enumText(s);
}

// An empty draft is skipped for a new entry, while an existing entry may be saved empty.
QCoro::Task<SaveEntryResult> SaveEntry::saveEntry(SaveEntryRequest request) {
    const EntryDraft draft = request.draft;
    const std::optional<std::int64_t> entryId = request.entryId;
    const QDateTime now = m_clock();
    if (!entryId) {
        if (isDraftEmpty(draft))
            co_return SaveEntryResult{SaveEntryStatus::skippedEmpty, std::nullopt};
        auto body = [draft, now](JournalTx &tx) { return JournalDao::insertEntry(tx, draft, now); };
        const std::int64_t id = co_await m_runner.runInTransaction(std::move(body));
        m_replan.requestReplan();
        co_return SaveEntryResult{SaveEntryStatus::created, id};
    }
    // Read, compare and write in one transaction, so a delete in between cannot turn
    // into a reported update, and what was read is what the write replaced.
    const std::int64_t id = *entryId;
    const std::optional<QString> uid = request.entryUid;
    auto body = [id, uid, draft, now](JournalTx &tx) {
        SaveEntryResult result{SaveEntryStatus::notFound, std::nullopt};
        // When the row is gone the status stays notFound, and the deletion stamp is looked up by
        // uid, which the caller has to supply.
        const auto row = queries::findEntryRowById(tx.connection(), id);
        if (!row) {
            result.stored.lastStamp = queries::entryDeletionStamp(tx.connection(), uid);
            return result;
        }
        result.entryId = id;
        // The result carries the text as it was before this write, so the caller can see what was
        // replaced.
        result.stored.text = EntryTextSnapshot::Text{row->title, row->content};
        if (!row->hlc.isEmpty())
            result.stored.lastStamp = row->hlc;
        // The comparison is exact, so one added trailing space counts as a change. Equal text
        // leaves without a write, and the entry's update time stays as it was.
        if (row->title == draft.title && row->content == draft.content) {
            result.status = SaveEntryStatus::unchanged;
            return result;
        }
        JournalDao::updateEntryText(tx, *row, draft.title, draft.content, now);
        result.status = SaveEntryStatus::updated;
        return result;
    };
    SaveEntryResult result = co_await m_runner.runInTransaction(std::move(body));
    if (result.status == SaveEntryStatus::updated)
        m_replan.requestReplan();
    co_return result;
}

// In the change, an unset outer optional means "leave alone", while a set one with an empty inner
// value means "clear". Each field is compared with the stored entry first, so that just real
// differences are written.
QCoro::Task<EntryMetaResult> UpdateEntryMeta::updateEntryMeta(EntryMetaChange request) {
    const EntryMetaChange change = request;
    const std::optional<EntryWithDetails> loaded =
        co_await m_entries.loadEntryDetails(change.entryId);
    if (!loaded)
        co_return EntryMetaResult{std::nullopt};
    const JournalEntry &stored = loaded->entry;

    std::optional<LocalDateTime> newAt;
    // Compared in whole seconds: a request for 10:15:30.500 against a stored 10:15:30 is no
    // change.
    if (change.entryAt && truncateToSeconds(*change.entryAt) != stored.entryAt)
        newAt = truncateToSeconds(*change.entryAt);
    std::optional<std::optional<QnMood>> newMood;
    if (change.mood) {
        const std::optional<QnMood> m = *change.mood;
        if (m != stored.mood)
            newMood = m;
    }
    std::optional<std::optional<QString>> newPrompt;
    if (change.prompt) {
        std::optional<QString> p = *change.prompt;
        if (p) {
            *p = p->trimmed();
            // A blank question becomes no question, so "  " on an entry without one causes no
            // write.
            if (p->isEmpty())
                p.reset();
        }
        if (p != stored.promptText)
            newPrompt = p;
    }
    std::optional<QSet<std::int64_t>> newTags;
    if (change.tagIds) {
        QSet<std::int64_t> current;
        for (const Tag &t : loaded->tags)
            current.insert(t.id);
        // The given tags replace the whole set: current {1, 2} and a request of {2, 3} leave {2,
        // 3}.
        if (*change.tagIds != current)
            newTags = *change.tagIds;
    }
    if (!newAt && !newMood && !newPrompt && !newTags)
        co_return EntryMetaResult{loaded};

    const QDateTime now = m_clock();
    const std::int64_t id = change.entryId;
    auto body = [id, newAt, newMood, newPrompt, newTags, now](JournalTx &tx) {
        // The row is read again because the entry may have been deleted or rewritten since it was
        // loaded above. If it is gone nothing is written, and the reload at the end returns no
        // entry.
        const auto row = queries::findEntryRowById(tx.connection(), id);
        if (!row)
            return;
        EntryModelCompanion update;
        if (newAt) {
            update.entryAt = *newAt;
            // The day key follows the date: moving an entry from 2025-01-31 23:50 to 2025-02-01
            // 00:10 must also turn its key into 2025-02-01.
            update.dayKey = dayKeyOf(*newAt);
        }
        if (newMood)
            update.mood =
                *newMood ? std::optional<std::int64_t>(moodStoredValue(**newMood)) : std::nullopt;
        if (newPrompt) {
            update.promptText = *newPrompt;
            // The search text includes the question, so it is rebuilt with the title and content
            // just read in this transaction.
            update.searchText =
                searchTextOf(row->title, newPrompt->value_or(QString()), row->content);
        }
        update.updatedAt = now;
        JournalDao::updateEntryRow(tx, id, update);
        if (newTags)
            JournalDao::replaceEntryTags(tx, id, *newTags);
    };
    co_await m_runner.runInTransaction(std::move(body));
    m_replan.requestReplan();
    std::optional<EntryWithDetails> reloaded = co_await m_entries.loadEntryDetails(id);
    co_return EntryMetaResult{std::move(reloaded)};
}

// If deleting the rows throws, the coroutine ends before any photo file is touched, so a surviving
// entry keeps its photos.
QCoro::Task<bool> DeleteEntry::deleteEntry(std::int64_t id) {
    const std::optional<EntryWithDetails> loaded = co_await m_entries.loadEntryDetails(id);
    if (!loaded)
        co_return false;
    const QStringList fileNames = co_await m_entries.deleteEntryRows(id);
    // The rows are committed by now; this use case opens no transaction of its own, so
    // there is no list to wait on and the files go at once.
    for (const QString &name : fileNames)
        m_photos.deletePhotoFile(name);
    m_replan.requestReplan();
    co_return true;
}

// The checks and the deletion share one transaction, so text saved in between cannot be deleted as
// empty. Text of spaces alone counts as blank.
QCoro::Task<bool> DiscardEmptyEntry::discardEmptyEntry(std::int64_t id) {
    auto body = [id](JournalTx &tx) {
        const auto row = queries::findEntryRowById(tx.connection(), id);
        if (!row || !row->title.trimmed().isEmpty() || !row->content.trimmed().isEmpty())
            return false;
        // A day with only a mood, a question or tags is a real entry.
        if (row->mood || (row->promptText && !row->promptText->trimmed().isEmpty()))
            return false;
        if (!queries::tagsOfEntry(tx.connection(), id).empty() ||
            !queries::photosOfEntry(tx.connection(), id).empty())
            return false;
        // No photo files are left to remove here, since an entry with photos was turned away
        // above.
        JournalDao::deleteEntryRows(tx, id);
        return true;
    };
    const bool discarded = co_await m_runner.runInTransaction(std::move(body));
    if (discarded)
        m_replan.requestReplan();
    co_return discarded;
}

EntryWatch::EntryWatch(EntryRepository entries, std::int64_t entryId, SnapshotListener onSnapshot,
                       ErrorListener onError, QObject *parent)
    : QObject(parent)
    , m_entries(entries)
    , m_entryId(entryId)
    , m_onSnapshot(std::move(onSnapshot))
    , m_onError(std::move(onError)) {
    // Connected before the first read, so a change that arrives during that read leads to another
    // one.
    connect(&m_entries.watchJournalChanges(), &JournalDatabase::tablesChanged, this,
            [this](const QSet<QString> &tables) {
                if (!touchesJournalTables(tables))
                    return;
                // The flag is raised here but not lowered for other tables, so a later text change
                // cannot hide a pending tag change.
                if (tables.contains(QStringLiteral("tag_model")) ||
                    tables.contains(QStringLiteral("entry_tag_model")) ||
                    tables.contains(QStringLiteral("photo_model")))
                    m_detailsStale = true;
                requestRead();
            });
    requestRead();
}

void EntryWatch::requestRead() {
    // One read runs at a time. Three changes during a read lead to one further read, since this is
    // a flag and not a count.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    readLoop();
}

QCoro::Task<> EntryWatch::readLoop() {
    // The guarded pointer lives in the coroutine, so it can still be asked after the watch itself
    // has been destroyed.
    QPointer<EntryWatch> self(this);
    m_reading = true;
    do {
        m_readAgain = false;
        ++m_readsStarted;
        std::optional<EntrySnapshot> snapshot;
        std::exception_ptr error;
        const std::int64_t id = m_entryId;
        const std::optional<QString> uid = m_uid;
        // Tags and photos change only with their own tables: a text written reads one row.
        const bool rowOnly = !m_detailsStale && m_last && m_last->details;
        // Lowered before the read starts, so that a tag or photo change arriving meanwhile raises
        // it for the next pass.
        m_detailsStale = false;
        // The work holds copies instead of the watch, which may be gone by the time it runs.
        auto work = [id, uid, rowOnly](db::Connection &c) {
            return rowOnly ? queries::readEntryRowSnapshot(c, id, uid)
                           : queries::readEntrySnapshot(c, id, uid);
        };
        // A failed read (the file cannot even be opened, say) is reported and the watch
        // goes on with the next change.
        auto reading = m_entries.dao().read(std::move(work));
        try {
            EntrySnapshot s = co_await reading;
            snapshot = std::move(s);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return; // the watch was closed while reading
        if (error) {
            // The flag was lowered for a read that brought nothing, so it is raised again and the
            // next read fetches tags and photos too.
            m_detailsStale = true;
            if (m_onError)
                m_onError(error);
        } else if (snapshot) {
            if (rowOnly && snapshot->details) {
                // A row-only read brings no tags or photos. They are filled in from the last
                // snapshot before the comparison below, or an entry with tags would seem to have
                // lost them.
                snapshot->details->tags = m_last->details->tags;
                snapshot->details->photos = m_last->details->photos;
            }
            // The uid is remembered from the first snapshot with details, so that later reads can
            // still pass it once the row is deleted.
            if (!m_uid && snapshot->details)
                m_uid = snapshot->details->entry.uid;
            if (!m_last || *m_last != *snapshot) {
                m_last = snapshot;
                m_onSnapshot(*snapshot);
                // The listener may close the watch, and the loop condition would then read a
                // destroyed member.
                if (!self)
                    co_return;
            }
        }
    } while (m_readAgain);
    m_reading = false;
}

} // namespace qn
