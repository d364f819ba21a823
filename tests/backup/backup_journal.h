#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/features/backup/backup_export.h"
#include "app/features/backup/backup_import.h"
#include "app/features/backup/backup_zip.h"
#include "app/photos/photo_file_store.h"
#include "app/store/day_keys.h"
#include "app/store/replan_requester.h"
#include "tests/store/journal_fixture.h"

namespace qn::test {

// Two journals side by side: the one a backup is made of and the one it goes into.
struct Journal : JournalFixture {
    void TestBody() override {}
    // After a write the clock stores itself in a job of its own; it lands before the
    // journal closes, whether or not the test waited on anything since.
    ~Journal() override { qn::test::waitFor(clock.persist()); }
    RecordedReplanRequests replans;
    PhotoFileStore files{[this] { return dir.path(); }};
    ImportBackup importer{runner, files, replans, [this] { return now; }};

    QString addPhoto(std::int64_t entryId, std::int64_t position, const QByteArray &bytes) {
        const QString uid = newUid();
        QFile f(files.photoFile(uid + ".jpg"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        qn::test::waitFor(photos.insertPhoto(entryId, {uid, uid + ".jpg", 40, 30}, now, position));
        return uid;
    }
    std::vector<EntryWithDetails> all() {
        return qn::test::waitFor(entries.allEntriesWithDetails());
    }
    std::vector<Tag> allTags() { return qn::test::waitFor(tags.listTags()); }
    std::vector<Prompt> allPrompts() { return qn::test::waitFor(prompts.listPrompts()); }
    QString exportTo(QTemporaryDir &tmp) {
        BuildBackupArchive build(entries, tags, prompts, files, tmp.filePath("quillnest_backup"),
                                 [this] { return now; });
        return qn::test::waitFor(build.build()).zipPath;
    }
    ImportPreview previewOf(const QString &zip) {
        return read([zip](db::Connection &c) { return previewBackupArchive(c, zip); });
    }
    ImportCounts importFrom(const QString &zip) {
        return qn::test::waitFor(importer.importBackup(zip, previewOf(zip)));
    }
    QByteArray photoBytes(const QString &fileName) {
        QFile f(files.photoFile(fileName));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace qn::test
