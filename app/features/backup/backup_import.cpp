#include "app/features/backup/backup_import.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "app/features/backup/backup_zip.h"
#include "app/photos/photo_file_store.h"
#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/replan_requester.h"
#include "app/store/text_fold.h"
#include "core/log.h"
#include "core/worker.h"

namespace qn {
namespace {

qint64 wholeSeconds(const QDateTime &t) {
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); // rounded down
}

bool hasText(const BackupEntry &e) {
    return !e.title.trimmed().isEmpty() || !e.content.trimmed().isEmpty();
}

struct PhotoPicker {
    const QSet<QString> &archive;
    QSet<QString> present;
    int leftOut = 0;

    std::vector<BackupPhoto> pick(const std::vector<BackupPhoto> &photos, int limit) {
        std::vector<BackupPhoto> chosen;
        for (const BackupPhoto &p : photos) {
            if (present.contains(p.uid))
                continue;
            if (!archive.contains(p.uid)) {
                ++leftOut;
                continue;
            }
            if (int(chosen.size()) < limit) {
                chosen.push_back(p);
                present.insert(p.uid);
            }
        }
        return chosen;
    }
};

void planImportTags(const BackupDocument &backup, const std::vector<Tag> &journalTags,
                    ImportPreview &plan) {
    QHash<QString, std::int64_t> journalByUid;
    QHash<QString, std::int64_t> journalByName;
    for (const Tag &t : journalTags) {
        journalByUid.insert(t.uid, t.id);
        journalByName.insert(normalizeTagName(t.name), t.id); // the later one wins
    }
    QHash<QString, QString> newByName;
    for (const BackupTag &tag : backup.tags) {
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
    for (const BackupEntry &entry : backup.entries)
        for (const QString &uid : entry.tags)
            if (const auto it = journalByUid.constFind(uid); it != journalByUid.constEnd() &&
                                                             !plan.newTagUidByUid.contains(uid) &&
                                                             !plan.existingTagIdByUid.contains(uid))
                plan.existingTagIdByUid.insert(uid, *it);
}

void planImportPrompts(const BackupDocument &backup, const std::vector<Prompt> &journalPrompts,
                       ImportPreview &plan) {
    QSet<QString> uids;
    QSet<QString> texts;
    for (const Prompt &p : journalPrompts) {
        uids.insert(p.uid);
        texts.insert(foldText(cleanPromptText(p.text)));
    }
    // By position; equal positions keep their file order.
    std::vector<size_t> order(backup.prompts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::int64_t pa = backup.prompts[a].position, pb = backup.prompts[b].position;
        return pa != pb ? pa < pb : a < b;
    });
    for (const size_t i : order) {
        const BackupPrompt &p = backup.prompts[i];
        const QString folded = foldText(cleanPromptText(p.text));
        if (folded.isEmpty() || uids.contains(p.uid) || texts.contains(folded))
            continue;
        plan.newPrompts.push_back(p);
        uids.insert(p.uid);
        texts.insert(folded);
    }
}

} // namespace

ImportPreview compareBackup(const BackupDocument &backup, const QSet<QString> &archivePhotoUids,
                            const std::vector<EntryWithDetails> &journalEntries,
                            const std::vector<Prompt> &journalPrompts,
                            const std::vector<Tag> &journalTags) {
    ImportPreview plan;
    planImportTags(backup, journalTags, plan);

    // One entry per uid: a later copy wins only with a later second.
    std::vector<BackupEntry> unique;
    QHash<QString, size_t> slot;
    for (const BackupEntry &e : backup.entries) {
        const auto it = slot.constFind(e.uid);
        if (it == slot.constEnd()) {
            slot.insert(e.uid, unique.size());
            unique.push_back(e);
        } else if (wholeSeconds(e.updatedAt) > wholeSeconds(unique[*it].updatedAt)) {
            unique[*it] = e;
        }
    }

    QHash<QString, const EntryWithDetails *> journalByUid;
    PhotoPicker picker{archivePhotoUids, {}, 0};
    for (const EntryWithDetails &d : journalEntries) {
        journalByUid.insert(d.entry.uid, &d);
        for (const Photo &p : d.photos)
            picker.present.insert(p.uid);
    }

    for (BackupEntry entry : unique) {
        const auto it = journalByUid.constFind(entry.uid);
        if (it == journalByUid.constEnd()) {
            entry.photos = picker.pick(entry.photos, 10);
            if (hasText(entry) || !entry.photos.empty())
                plan.newEntries.push_back(std::move(entry));
            continue;
        }
        const EntryWithDetails &existing = **it;
        if (wholeSeconds(entry.updatedAt) > wholeSeconds(existing.entry.updatedAt)) {
            std::int64_t next = 0;
            for (const Photo &p : existing.photos)
                next = std::max(next, p.position + 1);
            const int room = std::max(0, 10 - int(existing.photos.size()));
            entry.photos = picker.pick(entry.photos, room);
            plan.updatedEntries.push_back({existing.entry.id, std::move(entry), next});
        } else {
            ++plan.unchangedCount;
        }
    }
    planImportPrompts(backup, journalPrompts, plan);
    plan.photosLeftOut = picker.leftOut;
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

} // namespace

QCoro::Task<> recoverStagedImports(PhotoFileStore &files, JournalDatabase &db) {
    QString folder;
    try {
        folder = files.photosFolder();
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
            named = co_await db.read([names](db::Connection &c) {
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
    return !preview.newEntries.empty() || !preview.updatedEntries.empty() ||
           !preview.newTags.empty() || !preview.newPrompts.empty();
}

QCoro::Task<ImportCounts> ImportBackup::importBackup(QString path, ImportPreview preview) {
    ImportCounts counts;
    counts.photosLeftOut = preview.photosLeftOut;
    if (!hasSomethingNew(preview))
        co_return counts;

    const QString photosFolder = m_files.photosFolder();
    // Staged beside the photos, on the same disk, so the final move is a rename; the
    // orphan sweep never looks into sub-folders.
    const QString staging = QDir(photosFolder).filePath(kStagingPrefix + newUid());
    QMap<QString, QString> targets;
    std::vector<BackupPhoto> chosen;
    for (const BackupEntry &e : preview.newEntries)
        chosen.insert(chosen.end(), e.photos.begin(), e.photos.end());
    for (const ImportUpdate &u : preview.updatedEntries)
        chosen.insert(chosen.end(), u.entry.photos.begin(), u.entry.photos.end());
    for (const BackupPhoto &p : chosen)
        targets.insert(p.uid, QDir(staging).filePath(p.uid + QStringLiteral(".jpg")));

    QSet<QString> written;
    if (!targets.isEmpty()) {
        try {
            written = co_await runOnWorker(
                [path, targets] { return extractBackupPhotos(path, targets); });
        } catch (...) {
            QDir(staging).removeRecursively();
            throw;
        }
    }

    const QDateTime now = m_clock();
    struct Written {
        int entries = 0;
        int photos = 0;
    };
    auto body = [preview, written, now](JournalTx &tx) {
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
        const auto addPhotos = [&](std::int64_t entryId, const std::vector<BackupPhoto> &photos,
                                   std::int64_t position) {
            for (const BackupPhoto &p : photos) {
                if (!written.contains(p.uid))
                    continue;
                JournalDao::insertPhoto(tx, entryId,
                                        {p.uid, p.uid + QStringLiteral(".jpg"), p.width, p.height},
                                        now, position++);
                ++w.photos;
            }
        };
        for (const BackupEntry &e : preview.newEntries) {
            const bool anyPhoto =
                std::any_of(e.photos.begin(), e.photos.end(),
                            [&](const BackupPhoto &p) { return written.contains(p.uid); });
            if (!hasText(e) && !anyPhoto)
                continue;
            const std::int64_t id =
                JournalDao::insertEntryFromBackup(tx, draftOf(e), e.createdAt, e.uid, e.updatedAt);
            addPhotos(id, e.photos, 0);
            ++w.entries;
        }
        for (const ImportUpdate &u : preview.updatedEntries) {
            JournalDao::updateEntryFromBackup(tx, u.entryId, draftOf(u.entry), u.entry.updatedAt);
            addPhotos(u.entryId, u.entry.photos, u.nextPosition);
        }
        return w;
    };
    Written w;
    try {
        w = co_await m_runner.runInTransaction(std::move(body));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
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
    counts.updatedEntries = int(preview.updatedEntries.size());
    counts.photosAdded = w.photos;
    counts.newTags = int(preview.newTags.size());
    counts.newPrompts = int(preview.newPrompts.size());
    counts.photosLeftOut = preview.photosLeftOut + int(chosen.size()) - int(written.size());
    co_return counts;
}

} // namespace qn
