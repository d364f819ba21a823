/*
 * Checks where a drop of files goes: to the backup import, to the open entry, to a new entry, or
 * nowhere. The first test covers the search for a zip file, on which the choice between backup and
 * photos rests. The second runs the router with callbacks that record their names and files, then
 * compares the route, the order of calls and the files handed on.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "app/home/drop_routing.h"

namespace qn {
namespace {

struct Rig {
    QStringList calls;
    std::vector<DtDroppedFile> photos, backup;
    // The callbacks write into this rig through `this`, so it must outlive the routing it returns.
    DropRouting routing(bool locked, bool editorReady) {
        DropRouting r;
        r.locked = locked;
        r.editorIsReady = editorReady;
        r.newEntry = [this] { calls << "newEntry"; };
        r.flushEditor = [this] { calls << "flush"; };
        r.addDroppedFiles = [this](const std::vector<DtDroppedFile> &f) {
            calls << "photos";
            photos = f;
        };
        r.importBackupFile = [this](const std::vector<DtDroppedFile> &f) {
            calls << "backup";
            backup = f;
        };
        return r;
    }
};

TEST(DropRouting, FindsTheFirstZipFileInAnyCase) {
    using F = DtDroppedFile;
    EXPECT_EQ(findDroppedZip({F{"/a/b.jpg"}, F{"/a/Backup.ZIP"}, F{"/a/c.zip"}}),
              F{"/a/Backup.ZIP"});
    // The second field marks a folder, and a folder is passed over even when its name ends in
    // .zip.
    EXPECT_EQ(findDroppedZip({F{"/a/x.zip", true}, F{"/a/y.png"}}), std::nullopt);
    // The dot is part of the match: "/a/zip" fails, while "/a/.zip" passes with nothing before the
    // dot.
    EXPECT_EQ(findDroppedZip({F{"/a/zip"}, F{"/a/.zip"}}), F{"/a/.zip"});
    EXPECT_EQ(findDroppedZip({F{"/a.zip/photo"}, F{"/a/archive.zip.part"}}), std::nullopt);
    EXPECT_EQ(findDroppedZip({}), std::nullopt);
}

TEST(DropRouting, Table) {
    using F = DtDroppedFile;
    // The zip is second of four, so one zip anywhere makes the whole drop a backup.
    const std::vector<F> zipAndPictures = {F{"/d/1.jpg"}, F{"/d/QUILLNEST.ZIP"}, F{"/d/2.png"},
                                           F{"/d/3.heic"}};
    const std::vector<F> folderAndPicture = {F{"/d/x.zip", true}, F{"/d/1.jpg"}};
    struct Case {
        const char *name;
        std::vector<F> files;
        bool locked, editorReady;
        DropRoute route;
        QStringList calls;
    };
    // A lock wins over everything, and an empty drop calls nothing. The flush comes before the
    // import even with no editor ready, and the new entry is made before the photos are added to
    // it.
    const Case cases[] = {
        {"backup with pictures",
         zipAndPictures,
         false,
         true,
         DropRoute::backup,
         {"flush", "backup"}},
        {"backup, no editor", zipAndPictures, false, false, DropRoute::backup, {"flush", "backup"}},
        {"folder named zip", folderAndPicture, false, true, DropRoute::photos, {"photos"}},
        {"folder, editor not ready",
         folderAndPicture,
         false,
         false,
         DropRoute::photosInNewEntry,
         {"newEntry", "photos"}},
        {"locked backup", zipAndPictures, true, true, DropRoute::ignored, {}},
        {"locked pictures", folderAndPicture, true, false, DropRoute::ignored, {}},
        {"nothing", {}, false, false, DropRoute::ignored, {}},
    };
    for (const Case &c : cases) {
        // A new rig for each case, so calls do not add up across the table.
        Rig rig;
        EXPECT_EQ(routeDroppedFiles(c.files, rig.routing(c.locked, c.editorReady)), c.route)
            << c.name;
        EXPECT_EQ(rig.calls, c.calls) << c.name;
        // Whatever goes on gets the whole list, in drop order.
        if (c.route == DropRoute::backup)
            EXPECT_EQ(rig.backup, c.files) << c.name;
        if (c.route == DropRoute::photos || c.route == DropRoute::photosInNewEntry)
            EXPECT_EQ(rig.photos, c.files) << c.name;
    }
}

} // namespace
} // namespace qn
