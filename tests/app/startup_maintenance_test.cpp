/*
 * Runs the start-up maintenance on a temporary folder holding one photo file that the database
 * does not know, once with the file older than the process start and once newer. The run must
 * complete with the replan done while the sweep goes on by itself, and only the older file may be
 * removed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/photos/photo_file_store.h"
#include "app/startup_maintenance.h"
#include "app/store/journal_database.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// A photo file that no row names, written before or after the process started.
TEST(StartupMaintenance, StartsEveryStepAndCompletesAtOnce) {
    enum class Written { beforeStart, sinceStart };
    for (Written written : {Written::beforeStart, Written::sinceStart}) {
        QTemporaryDir dir;
        JournalDatabase db(dir.path());
        PhotoFileStore files([&dir] { return dir.path(); });
        const QString orphan = files.photoFile(QString(32, QLatin1Char('e')) + ".jpg");
        QFile f(orphan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        const QDateTime now = QDateTime::currentDateTime();
        int replans = 0;
        // The file was written just now, so a start set 60 seconds ahead makes it older than the
        // process and one set 60 seconds back makes it newer, without waiting or changing file
        // times.
        StartupMaintenance maintenance(StartupMaintenance::Parts{
            .files = files,
            .db = db,
            .processStart = written == Written::beforeStart ? now.addSecs(60) : now.addSecs(-60),
            .replan = [&] { ++replans; }});
        test::waitFor(maintenance.run());
        EXPECT_EQ(replans, 1);
        EXPECT_TRUE(QFile::exists(orphan)) << "the sweep runs on after the call has completed";
        if (written == Written::beforeStart) {
            EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(orphan); }));
        } else {
            // The sweep's end is seen by a second one, which finds the same folder.
            test::waitFor(cleanOrphanPhotos(&files, &db, now.addSecs(-60)));
            EXPECT_TRUE(QFile::exists(orphan))
                << "a photo written since start-up may be on its way";
        }
    }
}

} // namespace
} // namespace qn
