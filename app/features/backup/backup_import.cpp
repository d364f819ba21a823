#include "app/features/backup/backup_import.h"

#include <QDir>
#include <QFile>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/features/backup/backup_zip.h"
#include "app/photos/photo_file_store.h"
#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/replan_requester.h"
#include "app/store/text_fold.h"
#include "core/log.h"

namespace qn {
namespace {

qint64 wholeSeconds(const QDateTime &t) {
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); // rounded down
}

bool hasText(const BackupEntry &e) {
    return !e.title.trimmed().isEmpty() || !e.content.trimmed().isEmpty();
}

// The most photos an import gives one entry.
constexpr int kMaxImportedPhotos = 10;

void planImportTags(const std::vector<BackupTag> &backupTags, const std::vector<Tag> &journalTags,
                    ImportPreview &plan) {
    QHash<QString, std::int64_t> journalByUid;
    QHash<QString, std::int64_t> journalByName;
    for (const Tag &t : journalTags) {
        journalByUid.insert(t.uid, t.id);
        journalByName.insert(normalizeTagName(t.name), t.id); // the later one wins
    }
    QHash<QString, QString> newByName;
    for (const BackupTag &tag : backupTags) {
        if (plan.existingTagIdByUid.contains(tag.uid) || plan.newTagUidByUid.contains(tag.uid))
            continue;
        if (const auto it = journalByUid.constFind(tag.uid); it != journalByUid.constEnd()) {
            plan.existingTagIdByUid.insert(tag.uid, *it);
            continue;
        }
        const QString name = normalizeTagName(tag.name);
        if (name.isEmpty())
            continue;
        if (const auto it = journalByName.constFind(name); it != journalByName.constEnd()) {
            plan.existingTagIdByUid.insert(tag.uid, *it);
        } else if (const auto planned = newByName.constFind(name);
                   planned != newByName.constEnd()) {
            plan.newTagUidByUid.insert(tag.uid, *planned);
        } else {
            plan.newTags.push_back(tag);
            newByName.insert(name, tag.uid);
            plan.newTagUidByUid.insert(tag.uid, tag.uid);
        }
    }
}

void planImportPrompts(const std::vector<BackupPrompt> &backupPrompts,
                       const std::vector<Prompt> &journalPrompts, ImportPreview &plan) {
    QSet<QString> uids;
    QSet<QString> texts;
    for (const Prompt &p : journalPrompts) {
        uids.insert(p.uid);
        texts.insert(foldText(cleanPromptText(p.text)));
    }
    // By position; equal positions keep their file order.
    std::vector<size_t> order(backupPrompts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::int64_t pa = backupPrompts[a].position, pb = backupPrompts[b].position;
        return pa != pb ? pa < pb : a < b;
    });
    for (const size_t i : order) {
        const BackupPrompt &p = backupPrompts[i];
        const QString folded = foldText(cleanPromptText(p.text));
        if (folded.isEmpty() || uids.contains(p.uid) || texts.contains(folded))
            continue;
        plan.newPrompts.push_back(p);
        uids.insert(p.uid);
        texts.insert(folded);
    }
}

// What the journal can tell the planner, a batch of uids at a time.
struct JournalLookup {
    std::function<std::vector<queries::EntryByUid>(const QStringList &uids)> entries;
    std::function<QSet<QString>(const QStringList &photoUids)> photos;
};

struct EntryDecision {
    enum class Kind { none, add, update, unchanged };
    Kind kind = Kind::none;
    std::vector<BackupPhoto> photos; // the ones chosen
    int leftOut = 0;
    std::int64_t entryId = 0;
    std::int64_t nextPosition = 0;
};

// Whether an entry's photos are looked at: an entry the journal lacks, or one the backup
// holds at a later second.
bool takesPhotos(const BackupEntry &entry, const queries::EntryByUid *existing) {
    return !existing || wholeSeconds(entry.updatedAt) > wholeSeconds(existing->updatedAt);
}

// One entry against the journal: a new uid is added, a later second updates, anything
// else is unchanged. Photos the journal has are passed over, photos the archive lacks
// are left out, and an entry takes no more than ten.
EntryDecision decideEntry(const BackupEntry &entry, const queries::EntryByUid *existing,
                          const QSet<QString> &archive, const QSet<QString> &present) {
    EntryDecision d;
    const auto pick = [&](int limit) {
        for (const BackupPhoto &p : entry.photos) {
            if (present.contains(p.uid))
                continue;
            if (!archive.contains(p.uid)) {
                ++d.leftOut;
                continue;
            }
            if (int(d.photos.size()) < limit)
                d.photos.push_back(p);
        }
    };
    if (!existing) {
        pick(kMaxImportedPhotos);
        d.kind = hasText(entry) || !d.photos.empty() ? EntryDecision::Kind::add
                                                     : EntryDecision::Kind::none;
    } else if (takesPhotos(entry, existing)) {
        pick(std::max(0, kMaxImportedPhotos - existing->photoCount));
        d.kind = EntryDecision::Kind::update;
        d.entryId = existing->id;
        d.nextPosition = existing->nextPhotoPosition;
    } else {
        d.kind = EntryDecision::Kind::unchanged;
    }
    return d;
}

// Entries gathered into batches, so the journal is asked once per batch; each entry
// then gets its decision, in file order.
class EntryBatches {
public:
    using Handler = std::function<void(BackupEntry &&, const EntryDecision &)>;
    EntryBatches(JournalLookup lookup, const QSet<QString> &archive, Handler handler,
                 std::function<void()> afterBatch = {})
        : m_lookup(std::move(lookup))
        , m_archive(archive)
        , m_handler(std::move(handler))
        , m_afterBatch(std::move(afterBatch)) {}

    void add(BackupEntry &&entry) {
        m_bytes += (entry.title.size() + entry.content.size()) * 2;
        m_batch.push_back(std::move(entry));
        if (m_batch.size() >= kBatchEntries || m_bytes >= kBatchBytes)
            flush();
    }
    void clear() {
        m_batch.clear();
        m_bytes = 0;
    }
    void flush() {
        if (m_batch.empty())
            return;
        QStringList uids, photoUids;
        for (const BackupEntry &e : m_batch)
            uids.append(e.uid);
        QHash<QString, queries::EntryByUid> existing;
        for (queries::EntryByUid &row : m_lookup.entries(uids))
            existing.insert(row.uid, std::move(row));
        // Only the photos of the entries that take any are asked about.
        for (const BackupEntry &e : m_batch) {
            const auto it = existing.constFind(e.uid);
            if (takesPhotos(e, it == existing.constEnd() ? nullptr : &*it))
                for (const BackupPhoto &p : e.photos)
                    photoUids.append(p.uid);
        }
        const QSet<QString> present =
            photoUids.isEmpty() ? QSet<QString>() : m_lookup.photos(photoUids);
        std::vector<BackupEntry> batch;
        batch.swap(m_batch);
        m_bytes = 0;
        for (BackupEntry &e : batch) {
            const auto it = existing.constFind(e.uid);
            const EntryDecision d =
                decideEntry(e, it == existing.constEnd() ? nullptr : &*it, m_archive, present);
            m_handler(std::move(e), d);
        }
        if (m_afterBatch)
            m_afterBatch();
    }

private:
    static constexpr size_t kBatchEntries = 256;
    static constexpr qsizetype kBatchBytes = 16 * 1024 * 1024;
    JournalLookup m_lookup;
    const QSet<QString> &m_archive;
    Handler m_handler;
    std::function<void()> m_afterBatch;
    std::vector<BackupEntry> m_batch;
    qsizetype m_bytes = 0;
};

// A reading of the backup's entries: calls onHeader, then onEntry for each kept entry.
using EntryReading =
    std::function<BackupJsonReading(const std::function<void(const BackupJsonHeader &)> &onHeader,
                                    const std::function<void(BackupEntry &&)> &onEntry)>;

// A uid as two numbers, for the copies check over every entry of a large backup.
struct UidKey {
    quint64 high = 0, low = 0;
    qint64 seconds = 0;
    std::int64_t place = 0;
};
UidKey uidKey(const QString &uid, qint64 seconds, std::int64_t place) {
    return {QStringView(uid).left(16).toULongLong(nullptr, 16),
            QStringView(uid).mid(16).toULongLong(nullptr, 16), seconds, place};
}

// One entry per uid: a later copy wins only with a later second. The places of the
// copies that lose, sorted.
std::vector<std::int64_t> losingCopies(std::vector<UidKey> keys) {
    std::sort(keys.begin(), keys.end(), [](const UidKey &a, const UidKey &b) {
        return std::tie(a.high, a.low, a.place) < std::tie(b.high, b.low, b.place);
    });
    std::vector<std::int64_t> losers;
    for (size_t i = 0; i < keys.size();) {
        size_t end = i + 1;
        while (end < keys.size() && keys[end].high == keys[i].high && keys[end].low == keys[i].low)
            ++end;
        size_t winner = i;
        for (size_t k = i + 1; k < end; ++k) {
            if (keys[k].seconds > keys[winner].seconds) {
                losers.push_back(keys[winner].place);
                winner = k;
            } else {
                losers.push_back(keys[k].place);
            }
        }
        i = end;
    }
    std::sort(losers.begin(), losers.end());
    return losers;
}

ImportPreview planImport(const EntryReading &read, const JournalLookup &lookup,
                         const QSet<QString> &archivePhotoUids, const std::vector<Tag> &journalTags,
                         const std::vector<Prompt> &journalPrompts) {
    QHash<QString, std::int64_t> journalTagByUid;
    for (const Tag &t : journalTags)
        journalTagByUid.insert(t.uid, t.id);
    const auto once = [&](const std::vector<std::int64_t> *skipped, std::vector<UidKey> *keys) {
        ImportPreview plan;
        std::int64_t place = 0;
        EntryBatches batches(lookup, archivePhotoUids,
                             [&plan](BackupEntry &&, const EntryDecision &d) {
                                 plan.photosLeftOut += d.leftOut;
                                 switch (d.kind) {
                                 case EntryDecision::Kind::add:
                                     ++plan.newEntryCount;
                                     break;
                                 case EntryDecision::Kind::update:
                                     ++plan.updatedEntryCount;
                                     break;
                                 case EntryDecision::Kind::unchanged:
                                     ++plan.unchangedCount;
                                     return;
                                 case EntryDecision::Kind::none:
                                     return;
                                 }
                                 plan.newPhotoCount += int(d.photos.size());
                                 for (const BackupPhoto &p : d.photos)
                                     plan.chosenPhotos.insert(p.uid);
                             });
        const BackupJsonReading reading = read(
            [&](const BackupJsonHeader &header) {
                // A reading may start over: everything planned so far goes.
                plan = ImportPreview{};
                place = 0;
                batches.clear();
                if (keys)
                    keys->clear();
                planImportTags(header.tags, journalTags, plan);
                planImportPrompts(header.prompts, journalPrompts, plan);
            },
            [&](BackupEntry &&entry) {
                const std::int64_t at = place++;
                // Tags of the journal that only the entries name are linked too.
                for (const QString &uid : entry.tags)
                    if (const auto it = journalTagByUid.constFind(uid);
                        it != journalTagByUid.constEnd() && !plan.newTagUidByUid.contains(uid) &&
                        !plan.existingTagIdByUid.contains(uid))
                        plan.existingTagIdByUid.insert(uid, *it);
                if (keys)
                    keys->push_back(uidKey(entry.uid, wholeSeconds(entry.updatedAt), at));
                if (skipped && std::binary_search(skipped->begin(), skipped->end(), at))
                    return;
                batches.add(std::move(entry));
            });
        batches.flush();
        plan.readPlan = reading.plan;
        plan.keptEntries = place;
        return plan;
    };
    std::vector<UidKey> keys;
    ImportPreview plan = once(nullptr, &keys);
    std::vector<std::int64_t> losers = losingCopies(std::move(keys));
    if (losers.empty())
        return plan;
    // Copies of one entry: read again, leaving out the ones that lose.
    plan = once(&losers, nullptr);
    plan.skippedCopies = std::move(losers);
    return plan;
}

JournalLookup connectionLookup(db::Connection &c) {
    JournalLookup lookup{
        [&c](const QStringList &uids) { return queries::entriesByUid(c, uids); },
        [&c](const QStringList &uids) { return queries::photoUidsPresent(c, uids); }};
    // A journal without entries, as on a new computer, has none an entry of the backup
    // could meet, and one without photos none of theirs: nothing is looked up for them.
    if (!queries::hasEntries(c))
        lookup.entries = [](const QStringList &) { return std::vector<queries::EntryByUid>(); };
    if (!c.queryOne(QStringLiteral("SELECT 1 AS n FROM photo_model LIMIT 1"), {}))
        lookup.photos = [](const QStringList &) { return QSet<QString>(); };
    return lookup;
}

} // namespace

ImportPreview compareBackup(const BackupDocument &backup, const QSet<QString> &archivePhotoUids,
                            const std::vector<EntryWithDetails> &journalEntries,
                            const std::vector<Prompt> &journalPrompts,
                            const std::vector<Tag> &journalTags) {
    QHash<QString, queries::EntryByUid> byUid;
    QSet<QString> journalPhotos;
    for (const EntryWithDetails &d : journalEntries) {
        queries::EntryByUid row{d.entry.id, d.entry.uid, d.entry.updatedAt, int(d.photos.size()),
                                0};
        for (const Photo &p : d.photos) {
            row.nextPhotoPosition = std::max(row.nextPhotoPosition, p.position + 1);
            journalPhotos.insert(p.uid);
        }
        byUid.insert(d.entry.uid, row);
    }
    const JournalLookup lookup{[&byUid](const QStringList &uids) {
                                   std::vector<queries::EntryByUid> rows;
                                   for (const QString &uid : uids)
                                       if (const auto it = byUid.constFind(uid);
                                           it != byUid.constEnd())
                                           rows.push_back(*it);
                                   return rows;
                               },
                               [&journalPhotos](const QStringList &uids) {
                                   QSet<QString> present;
                                   for (const QString &uid : uids)
                                       if (journalPhotos.contains(uid))
                                           present.insert(uid);
                                   return present;
                               }};
    const EntryReading read = [&backup](const auto &onHeader, const auto &onEntry) {
        const BackupJsonHeader header{backup.exportedAt, backup.tags, backup.prompts};
        onHeader(header);
        for (BackupEntry entry : backup.entries)
            onEntry(std::move(entry));
        BackupJsonReading reading;
        reading.plan.header = header;
        reading.entryCount = std::int64_t(backup.entries.size());
        return reading;
    };
    return planImport(read, lookup, archivePhotoUids, journalTags, journalPrompts);
}

ImportPreview previewBackupArchive(db::Connection &c, const QString &path,
                                   const std::function<void(double)> &progress) {
    BackupArchiveReader reader(path);
    const qint64 claimed = std::max<qint64>(1, reader.claimedJsonBytes());
    std::int64_t seen = 0;
    // As readBackupJson reads. Against a journal with entries, on a thread of its own a
    // few batches ahead, so that the journal is asked about one batch while the next is
    // read; the plan needs only whether an entry has text, so its texts are let go there,
    // where they were made.
    const bool aside = queries::hasEntries(c);
    const EntryReading read = [&](const auto &onHeader, const auto &onEntry) {
        const auto open = [&reader] { return reader.openJson(); };
        const auto take = [&](BackupEntry &&entry) {
            if (progress && ++seen % 256 == 0)
                progress(std::min(1.0, double(reader.jsonBytesRead()) / double(claimed)));
            onEntry(std::move(entry));
        };
        if (!aside)
            return readBackupJson(open, onHeader, take);
        const auto onlyWhetherTexts = [](BackupEntry &entry) {
            entry.title = hasText(entry) ? QStringLiteral("text") : QString();
            entry.content = QString();
        };
        BackupJsonReading first =
            readBackupJsonAside(open, std::nullopt, onHeader, take, onlyWhetherTexts);
        if (!first.readAgain)
            return first;
        BackupJsonReading second =
            readBackupJsonAside(open, first.plan, onHeader, take, onlyWhetherTexts);
        second.plan = first.plan;
        return second;
    };
    // The lookups reach every entry of the journal the backup came from: mapped, the whole
    // file would stay resident by the end.
    ImportPreview plan = queries::withoutFileMap(c, [&] {
        return planImport(read, connectionLookup(c), reader.photoUids(), queries::listTags(c),
                          queries::listPrompts(c));
    });
    plan.stamp = reader.stamp();
    return plan;
}

namespace {

const QString kStagingPrefix = QStringLiteral(".import-");

// A name already standing at the target is no photo of the journal (its uid was new to
// it) and gives way.
bool moveStagedPhoto(const QString &from, const QString &to) {
    if (QFile::rename(from, to))
        return true;
    QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    logText("backup: falha ao importar (", QStringLiteral("FileSystemException)"));
    return false;
}

// The chosen photos, written into the staging folder on a thread of their own while the
// transaction writes the rows: the transaction waits only for the photo it is at, which
// the archive mostly holds in the entries' order. Nothing is written once it has stopped.
class PhotoStaging {
public:
    PhotoStaging(const QString &path, const QMap<QString, QString> &targets) {
        for (auto it = targets.constBegin(); it != targets.constEnd(); ++it)
            m_targets.insert(it.key());
        if (targets.isEmpty()) {
            m_finished = true;
            return;
        }
        m_thread = std::thread([this, path, targets] {
            PhotoExtractionHooks hooks;
            hooks.decided = [this](const QString &uid, bool written) {
                std::lock_guard guard(m_lock);
                m_decided.insert(uid, written);
                m_changed.notify_all();
            };
            hooks.stopRequested = [this] { return m_stop.load(); };
            QSet<QString> written;
            std::exception_ptr failure;
            try {
                written = extractBackupPhotos(path, targets, hooks);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard guard(m_lock);
            m_written = std::move(written);
            m_failure = failure;
            m_finished = true;
            m_changed.notify_all();
        });
    }
    PhotoStaging(const PhotoStaging &) = delete;
    PhotoStaging &operator=(const PhotoStaging &) = delete;
    ~PhotoStaging() { stop(); }

    // Whether the photo was written, once it is known; the extraction's failure is
    // thrown here.
    bool written(const QString &uid) {
        if (!m_targets.contains(uid))
            return false;
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_finished || m_decided.contains(uid); });
        if (m_failure)
            std::rethrow_exception(m_failure);
        return m_decided.value(uid, false);
    }
    // Every photo written, once the extraction has ended; its failure is thrown here.
    QSet<QString> finish() {
        join();
        std::lock_guard guard(m_lock);
        if (m_failure)
            std::rethrow_exception(m_failure);
        return m_written;
    }
    // Ends the extraction before its next piece and waits for it.
    void stop() {
        m_stop = true;
        join();
    }

private:
    void join() {
        std::lock_guard guard(m_joinLock);
        if (m_thread.joinable())
            m_thread.join();
    }

    QSet<QString> m_targets;
    std::mutex m_lock, m_joinLock;
    std::condition_variable m_changed;
    QHash<QString, bool> m_decided;
    QSet<QString> m_written;
    std::exception_ptr m_failure;
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

QCoro::Task<> recoverStagedImports(PhotoFileStore *files, JournalDatabase *db) {
    QString folder;
    try {
        folder = files->photosFolder();
    } catch (...) {
        co_return; // no photos folder: nothing was staged in it
    }
    const QFileInfoList stages = QDir(folder).entryInfoList(
        {kStagingPrefix + u'*'},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &stage : stages) {
        const QStringList names =
            QDir(stage.filePath()).entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden);
        QSet<QString> named;
        std::exception_ptr failure;
        try {
            named = co_await db->run([names](db::Connection &c) {
                QSet<QString> out;
                for (const QString &name : names)
                    if (c.queryOne(
                            QStringLiteral(
                                "SELECT 1 AS n FROM photo_model WHERE file_name = ? LIMIT 1"),
                            {db::sqlText(name)}))
                        out.insert(name);
                return out;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Without the rows nothing can tell a committed import: everything stays.
            logError("backup: falha ao importar (", failure);
            co_return;
        }
        bool allMoved = true;
        for (const QString &name : names)
            if (named.contains(name)) // else staged by an import that never committed
                allMoved = moveStagedPhoto(QDir(stage.filePath()).filePath(name),
                                           QDir(folder).filePath(name)) &&
                           allMoved;
        if (allMoved)
            QDir(stage.filePath()).removeRecursively();
    }
}

bool hasSomethingNew(const ImportPreview &preview) {
    return preview.newEntryCount > 0 || preview.updatedEntryCount > 0 || !preview.newTags.empty() ||
           !preview.newPrompts.empty();
}

QCoro::Task<ImportCounts> ImportBackup::importBackup(QString path, ImportPreview preview,
                                                     std::function<void(double)> progress) {
    ImportCounts counts;
    counts.photosLeftOut = preview.photosLeftOut;
    if (!hasSomethingNew(preview))
        co_return counts;

    const QString photosFolder = m_files.photosFolder();
    // Staged beside the photos, on the same disk, so the final move is a rename; the
    // orphan sweep never looks into sub-folders.
    const QString staging = QDir(photosFolder).filePath(kStagingPrefix + newUid());
    QMap<QString, QString> targets;
    for (const QString &uid : preview.chosenPhotos)
        targets.insert(uid, QDir(staging).filePath(uid + QStringLiteral(".jpg")));

    const auto photos = std::make_shared<PhotoStaging>(path, targets);

    const QDateTime now = m_clock();
    struct Written {
        int entries = 0;
        int updated = 0;
        int photos = 0;
        QSet<QString> photosWritten;
    };
    // The entries are read from the archive again, inside the transaction: a failure
    // anywhere in it, the archive's own included, rolls every row back.
    auto body = [preview, photos, now, path, progress](JournalTx &tx) {
        // A restore writes the whole journal: through the page cache, not the file map,
        // so the file written does not stay resident as it grows.
        return queries::withoutFileMap(tx.connection(), [&] {
            Written w;
            QHash<QString, std::int64_t> newTagIds;
            for (const BackupTag &t : preview.newTags)
                newTagIds.insert(t.uid, JournalDao::insertTag(tx, t.name, now, t.uid).id);
            for (const BackupPrompt &p : preview.newPrompts)
                JournalDao::insertPrompt(tx, p.text, now, p.uid);
            const auto draftOf = [&](const BackupEntry &e) {
                EntryDraft d;
                d.entryAt = e.entryAt;
                d.title = e.title;
                d.content = e.content;
                d.promptText = e.prompt;
                d.mood = e.mood;
                for (const QString &uid : e.tags) {
                    if (const auto it = preview.existingTagIdByUid.constFind(uid);
                        it != preview.existingTagIdByUid.constEnd())
                        d.tagIds.insert(*it);
                    else if (const auto n = preview.newTagUidByUid.constFind(uid);
                             n != preview.newTagUidByUid.constEnd())
                        if (const auto id = newTagIds.constFind(*n); id != newTagIds.constEnd())
                            d.tagIds.insert(*id);
                }
                return d;
            };
            const auto addPhotos = [&](std::int64_t entryId,
                                       const std::vector<BackupPhoto> &photoList,
                                       std::int64_t position) {
                for (const BackupPhoto &p : photoList) {
                    if (!photos->written(p.uid))
                        continue;
                    JournalDao::insertPhoto(
                        tx, entryId, {p.uid, p.uid + QStringLiteral(".jpg"), p.width, p.height},
                        now, position++);
                    ++w.photos;
                }
            };

            QStringList queued; // new entries, queued for sync a batch at a time
            // New entries wait for the end of their batch, to be written together.
            std::vector<JournalDao::BackupNewEntry> pending;
            std::vector<std::vector<BackupPhoto>> pendingPhotos;
            std::vector<QString> pendingSearchTexts;
            BackupArchiveReader reader(path);
            if (reader.stamp() != preview.stamp)
                throw BackupFileException("the backup changed since it was opened");
            EntryBatches batches(
                connectionLookup(tx.connection()), reader.photoUids(),
                [&](BackupEntry &&e, const EntryDecision &d) {
                    if (d.kind == EntryDecision::Kind::add) {
                        if (!hasText(e) && std::none_of(d.photos.begin(), d.photos.end(),
                                                        [&](const BackupPhoto &p) {
                                                            return photos->written(p.uid);
                                                        }))
                            return;
                        pending.push_back({draftOf(e), e.createdAt, e.uid, e.updatedAt});
                        pendingSearchTexts.push_back(
                            e.searchText
                                ? std::move(*e.searchText)
                                : searchTextOf(e.title, e.prompt.value_or(QString()), e.content));
                        pendingPhotos.push_back(d.photos);
                        ++w.entries;
                    } else if (d.kind == EntryDecision::Kind::update) {
                        JournalDao::updateEntryFromBackup(tx, d.entryId, draftOf(e), e.updatedAt);
                        addPhotos(d.entryId, d.photos, d.nextPosition);
                        ++w.updated;
                    }
                },
                [&] {
                    const std::vector<std::int64_t> ids = JournalDao::insertEntriesFromBackup(
                        tx, pending, queued, pendingSearchTexts);
                    for (size_t i = 0; i < ids.size(); ++i)
                        addPhotos(ids[i], pendingPhotos[i], 0);
                    pending.clear();
                    pendingPhotos.clear();
                    pendingSearchTexts.clear();
                    JournalDao::enqueueEntries(tx, queued);
                    queued.clear();
                });
            std::int64_t place = 0;
            const std::int64_t total = std::max<std::int64_t>(1, preview.keptEntries);
            BackupJsonReading reading;
            const auto readAndWrite = [&] {
                reading = readBackupJsonAside(
                    [&reader] { return reader.openJson(); }, preview.readPlan,
                    [](const BackupJsonHeader &) {},
                    [&](BackupEntry &&entry) {
                        const std::int64_t at = place++;
                        if (progress && at % 256 == 0)
                            progress(double(at) / double(total));
                        if (std::binary_search(preview.skippedCopies.begin(),
                                               preview.skippedCopies.end(), at))
                            return;
                        batches.add(std::move(entry));
                    },
                    [](BackupEntry &entry) {
                        entry.searchText = searchTextOf(
                            entry.title, entry.prompt.value_or(QString()), entry.content);
                    });
                batches.flush();
            };
            // A restore of many entries writes past the connection's triggers, which would
            // give up following that many rows anyway; a few entries keep them.
            if (queries::isBulkInsert(preview.newEntryCount))
                queries::withoutInsertTriggers(tx.connection(), readAndWrite);
            else
                readAndWrite();
            if (reading.readAgain || place != preview.keptEntries)
                throw BackupFileException("the backup is not the one that was opened");
            // A photo that failed to be written fails the import, as the rows do.
            w.photosWritten = photos->finish();
            if (progress)
                progress(1.0);
            return w;
        });
    };
    Written w;
    try {
        w = co_await m_runner.runInTransaction(std::move(body));
    } catch (...) {
        photos->stop(); // nothing more lands in the folder once it is gone
        QDir(staging).removeRecursively();
        throw;
    }
    const QSet<QString> &written = w.photosWritten;
    // Committed: the staged files take their places. A file that cannot move is the only
    // copy of its photo: its folder stays, and the next start moves it in.
    bool allMoved = true;
    for (const QString &uid : written)
        allMoved = moveStagedPhoto(targets.value(uid),
                                   QDir(photosFolder).filePath(uid + QStringLiteral(".jpg"))) &&
                   allMoved;
    if (allMoved)
        QDir(staging).removeRecursively();
    m_replan.requestReplan();

    counts.newEntries = w.entries;
    counts.updatedEntries = w.updated;
    counts.photosAdded = w.photos;
    counts.newTags = int(preview.newTags.size());
    counts.newPrompts = int(preview.newPrompts.size());
    counts.photosLeftOut =
        preview.photosLeftOut + int(preview.chosenPhotos.size()) - int(written.size());
    co_return counts;
}

} // namespace qn
