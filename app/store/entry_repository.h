#pragma once

#include "app/store/entry_changes.h"
#include "app/store/journal_dao.h"

namespace qn {

// Entries as domain values: builds their partial rows and forwards to the gateway.
class EntryRepository {
public:
    explicit EntryRepository(JournalDao &dao)
        : m_dao(dao) {}
    JournalDao &dao() { return m_dao; }

    QCoro::Task<std::int64_t> insertEntry(EntryDraft draft, QDateTime now);
    QCoro::Task<std::int64_t> insertEntryFromBackup(EntryDraft draft, QDateTime createdAt,
                                                    QString uid, QDateTime updatedAt);
    QCoro::Task<> updateEntryText(std::int64_t id, QString title, QString content,
                                  QDateTime updatedAt);
    QCoro::Task<> updateEntryFromBackup(std::int64_t id, EntryDraft draft, QDateTime updatedAt);
    QCoro::Task<> touchEntryUpdatedAt(std::int64_t id, QDateTime time);
    QCoro::Task<> replaceEntryTags(std::int64_t id, QSet<std::int64_t> tagIds);
    QCoro::Task<QStringList> deleteEntryRows(std::int64_t id);

    QCoro::Task<EntryPage> loadEntriesPage(EntryPageRequest request);
    QCoro::Task<DayIndex> loadDayIndex(EntryFilter filter);
    // The same on a lane, for reads that a newer one makes stale (a search as the user
    // types): a replaced read ends with ReadReplacedError, often without having run.
    QCoro::Task<EntryPage> loadEntriesPage(EntryPageRequest request, ReadLane lane);
    QCoro::Task<DayIndex> loadDayIndex(EntryFilter filter, ReadLane lane);
    QCoro::Task<EntryChanges> loadEntryChanges(EntryChangesRequest request, ReadLane lane);
    // A page is about to be asked for: the database is awake for it when it comes.
    void expectPage() { m_dao.database().expectRead(); }
    QCoro::Task<std::vector<EntryWithDetails>>
    entriesOfDay(QString dayKey, std::vector<std::int64_t> detailsKnown = {});
    QCoro::Task<std::vector<EntryWithDetails>> allEntriesWithDetails();
    QCoro::Task<std::vector<EntryWithDetails>> entriesWithDetailsAfter(std::int64_t afterId,
                                                                       int limit);
    QCoro::Task<std::vector<std::pair<QString, QString>>> photoFilesInEntryOrder();
    QCoro::Task<QSet<QString>> dayKeysWithEntries(QString first, QString last);
    QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> monthMoods(QString first,
                                                                                  QString last);
    // The journal's entries: at once when the kept day index or an empty journal tells,
    // else counted on a low-priority read that also keeps the day index for what follows.
    QCoro::Task<std::int64_t> countEntries();
    // Opens the journal (creating or upgrading it) and reads one row: what a start needs
    // before the home window, without a read of every entry.
    QCoro::Task<> checkJournal();
    QCoro::Task<std::optional<EntryWithDetails>> loadEntryDetails(std::int64_t id);
    QCoro::Task<std::optional<EntryModelData>> findEntryRowById(std::int64_t id);
    QCoro::Task<EntrySnapshot> readEntrySnapshot(std::int64_t id, std::optional<QString> uid);

    JournalDatabase &watchJournalChanges() { return m_dao.journalChanges(); }

private:
    JournalDao &m_dao;
};

} // namespace qn
