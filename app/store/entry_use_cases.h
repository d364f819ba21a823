#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/store/entry_repository.h"
#include "app/store/photo_file_deleter.h"
#include "app/store/replan_requester.h"
#include "app/store/store_clock.h"
#include "app/store/tag_repository.h"
#include "app/store/transaction_runner.h"
#include "core/enum_names.h"

namespace qn {

QN_ENUM(SaveEntryStatus, skippedEmpty, created, notFound, unchanged, updated)
// "SaveEntryStatus." and the member name.
QString saveEntryStatusText(SaveEntryStatus status);

struct SaveEntryRequest {
    EntryDraft draft;
    std::optional<std::int64_t> entryId; // none: create
    // The entry's uid where known: it finds the deletion marker of an entry gone.
    std::optional<QString> entryUid = {};
};

struct SaveEntryResult {
    SaveEntryStatus status = SaveEntryStatus::skippedEmpty;
    std::optional<std::int64_t> entryId;
    // Of an existing entry, what the save found stored before it wrote, read in the same
    // transaction: the caller tells from it whether someone else wrote the text.
    EntryTextSnapshot stored = {};
    friend bool operator==(const SaveEntryResult &, const SaveEntryResult &) = default;
};

// Creates an entry or saves its title and text.
class SaveEntry {
public:
    SaveEntry(TransactionRunner runner, ReplanRequester &replan, StoreClock clock)
        : m_runner(runner)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}
    QCoro::Task<SaveEntryResult> saveEntry(SaveEntryRequest request);

private:
    TransactionRunner m_runner;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

// Absent fields keep the stored value; a present mood or prompt may be none, which
// clears it.
struct EntryMetaChange {
    std::int64_t entryId = 0;
    std::optional<LocalDateTime> entryAt = {};
    NullableField<QnMood> mood = {};
    NullableField<QString> prompt = {}; // blank clears
    std::optional<QSet<std::int64_t>> tagIds = {};
    friend bool operator==(const EntryMetaChange &, const EntryMetaChange &) = default;
};

struct EntryMetaResult {
    std::optional<EntryWithDetails> entry; // none when the entry is gone
};

// The day and time, mood, guiding question and tags of an entry.
class UpdateEntryMeta {
public:
    UpdateEntryMeta(EntryRepository entries, TagRepository tags, TransactionRunner runner,
                    ReplanRequester &replan, StoreClock clock)
        : m_entries(entries)
        , m_tags(tags)
        , m_runner(runner)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}
    QCoro::Task<EntryMetaResult> updateEntryMeta(EntryMetaChange change);

private:
    EntryRepository m_entries;
    TagRepository m_tags;
    TransactionRunner m_runner;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

class DeleteEntry {
public:
    DeleteEntry(EntryRepository entries, PhotoFileDeleter &photos, ReplanRequester &replan)
        : m_entries(entries)
        , m_photos(photos)
        , m_replan(replan) {}
    // False when the entry does not exist.
    QCoro::Task<bool> deleteEntry(std::int64_t id);

private:
    EntryRepository m_entries;
    PhotoFileDeleter &m_photos;
    ReplanRequester &m_replan;
};

// Deletes an entry the editor leaves behind with nothing in it: neither title nor text
// (after trimming), no mood, question, tags or photos. The check and the delete share one
// transaction, so text that arrives from elsewhere in between is never lost. False when the entry
// is gone or not empty.
class DiscardEmptyEntry {
public:
    DiscardEmptyEntry(TransactionRunner runner, ReplanRequester &replan)
        : m_runner(runner)
        , m_replan(replan) {}
    QCoro::Task<bool> discardEmptyEntry(std::int64_t id);

private:
    TransactionRunner m_runner;
    ReplanRequester &m_replan;
};

class LoadEntriesPage {
public:
    explicit LoadEntriesPage(EntryRepository entries)
        : m_entries(entries) {}
    QCoro::Task<EntryPage> loadEntriesPage(const EntryPageRequest &request) {
        return m_entries.loadEntriesPage(request);
    }
    // A newer read on the lane replaces this one (ReadReplacedError).
    QCoro::Task<EntryPage> loadEntriesPage(const EntryPageRequest &request, ReadLane lane) {
        return m_entries.loadEntriesPage(request, std::move(lane));
    }
    // The next page is about to be asked for (see JournalDatabase::expectRead).
    void expectPage() { m_entries.expectPage(); }

private:
    EntryRepository m_entries;
};

class LoadDayIndex {
public:
    explicit LoadDayIndex(EntryRepository entries)
        : m_entries(entries) {}
    QCoro::Task<DayIndex> loadDayIndex(const EntryFilter &filter) {
        return m_entries.loadDayIndex(filter);
    }
    QCoro::Task<DayIndex> loadDayIndex(const EntryFilter &filter, ReadLane lane) {
        return m_entries.loadDayIndex(filter, std::move(lane));
    }

private:
    EntryRepository m_entries;
};

// The changed entries of a filtered list, for a list that follows the journal's changes.
class LoadEntryChanges {
public:
    explicit LoadEntryChanges(EntryRepository entries)
        : m_entries(entries) {}
    // A newer read on the lane replaces this one (ReadReplacedError).
    QCoro::Task<EntryChanges> loadEntryChanges(const EntryChangesRequest &request, ReadLane lane) {
        return m_entries.loadEntryChanges(request, std::move(lane));
    }

private:
    EntryRepository m_entries;
};

class LoadEntry {
public:
    explicit LoadEntry(EntryRepository entries)
        : m_entries(entries) {}
    QCoro::Task<std::optional<EntryWithDetails>> loadEntry(std::int64_t id) {
        return m_entries.loadEntryDetails(id);
    }

private:
    EntryRepository m_entries;
};

class LoadDayEntries {
public:
    explicit LoadDayEntries(EntryRepository entries)
        : m_entries(entries) {}
    // Those in detailsKnown (ascending ids) come without their tags and photos.
    QCoro::Task<std::vector<EntryWithDetails>>
    entriesOfDay(const QString &dayKey, std::vector<std::int64_t> detailsKnown = {}) {
        return m_entries.entriesOfDay(dayKey, std::move(detailsKnown));
    }

private:
    EntryRepository m_entries;
};

class LoadMonthMoods {
public:
    explicit LoadMonthMoods(EntryRepository entries)
        : m_entries(entries) {}
    QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>>
    monthMoods(const QString &first, const QString &last) {
        return m_entries.monthMoods(first, last);
    }

private:
    EntryRepository m_entries;
};

// True when a committed write touched one of the six journal tables; the sync side's
// own bookkeeping (outbox alone, meta keys, parked records) gives nobody a reason to re-read.
bool touchesJournalTables(const QSet<QString> &tables);

// The stream of table-change notifications of the journal tables: subscribe with a
// context object, which ends the subscription when it goes.
class WatchJournalChanges {
public:
    explicit WatchJournalChanges(EntryRepository entries)
        : m_entries(entries) {}
    QMetaObject::Connection subscribe(QObject *context,
                                      std::function<void(const QSet<QString> &)> listener) {
        return QObject::connect(&m_entries.watchJournalChanges(), &JournalDatabase::tablesChanged,
                                context,
                                [listener = std::move(listener)](const QSet<QString> &tables) {
                                    if (touchesJournalTables(tables))
                                        listener(tables);
                                });
    }
    // The same notifications with the entries each change touched, where known.
    QMetaObject::Connection subscribeChanges(QObject *context,
                                             std::function<void(const JournalChange &)> listener) {
        return QObject::connect(&m_entries.watchJournalChanges(), &JournalDatabase::journalChanged,
                                context,
                                [listener = std::move(listener)](const JournalChange &change) {
                                    if (touchesJournalTables(change.tables))
                                        listener(change);
                                });
    }

private:
    EntryRepository m_entries;
};

// Use cases keep their repositories and runner by value: those hold only the gateway,
// which the registry owns, so a factory-built use case owns nothing it could lose.

// One entry watched: reads at once and after every change, never two reads at a time
// (a change during a read makes exactly one more read), and passes on only snapshots that
// differ from the last one. Destroying it ends the watch.
class EntryWatch : public QObject {
    Q_OBJECT
public:
    using SnapshotListener = std::function<void(const EntrySnapshot &)>;
    using ErrorListener = std::function<void(std::exception_ptr)>;
    EntryWatch(EntryRepository entries, std::int64_t entryId, SnapshotListener onSnapshot,
               ErrorListener onError = {}, QObject *parent = nullptr);

    int readsStarted() const { return m_readsStarted; }

private:
    void requestRead();
    QCoro::Task<> readLoop();

    EntryRepository m_entries;
    std::int64_t m_entryId;
    SnapshotListener m_onSnapshot;
    ErrorListener m_onError;
    std::optional<QString> m_uid;
    std::optional<EntrySnapshot> m_last;
    // A write to the tag or photo tables since the last read: the next one reads the
    // entry's tags and photos again, not only its row.
    bool m_detailsStale = true;
    bool m_reading = false;
    bool m_readAgain = false;
    int m_readsStarted = 0;
};

class WatchEntry {
public:
    explicit WatchEntry(EntryRepository entries)
        : m_entries(entries) {}
    std::unique_ptr<EntryWatch> watchEntry(std::int64_t entryId,
                                           EntryWatch::SnapshotListener onSnapshot,
                                           EntryWatch::ErrorListener onError = {}) {
        return std::make_unique<EntryWatch>(m_entries, entryId, std::move(onSnapshot),
                                            std::move(onError));
    }
    // One read of the entry: its row with details, or the stamp of its tombstone once gone.
    QCoro::Task<EntrySnapshot> readEntrySnapshot(std::int64_t entryId,
                                                 const std::optional<QString> &uid) {
        return m_entries.readEntrySnapshot(entryId, uid);
    }

private:
    EntryRepository m_entries;
};

} // namespace qn
