/*
 * Runs the photo importer from mixed sources to converted JPEGs in an import folder, using real
 * files and waiting for each asynchronous result. The fixture turns paths into sources and starts
 * the import; the tests then read counts, paths and pixels from the result. Most use the
 * in-process transcoder, while two also send work through a pair of connected messengers to a host
 * channel. Cleaning up takes the result of the import, because that names the folders to remove.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include "app/photos/photo_importer.h"
#include "engine/binary_messenger.h"
#include "host/linux/photos_channel.h"
#include "tests/photos/photo_images.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Declaration order counts: the importer is built from the transcoder and the folders, which in
// turn need the directory. Destruction runs backwards, so the directory goes last.
struct Importer : ::testing::Test {
    QTemporaryDir dir;
    TemporaryFolders folders{dir.filePath("tmp"), dir.filePath("systmp")};
    InProcessPhotoTranscoder inProcess;
    PhotoImporter importer{inProcess, folders, nullptr};

    QString photo(const QString &name, int w = 200, int h = 100) {
        const QString path = dir.filePath(name);
        test::writeFile(path, test::encode(test::gradient(w, h), "jpeg"));
        return path;
    }
    std::vector<PhotoSource> files(const QStringList &paths) {
        std::vector<PhotoSource> sources;
        // The flag tells whether the path is a folder; a path that does not exist gives false.
        for (const QString &p : paths)
            sources.push_back(PhotoFileSource{p, QFileInfo(p).isDir()});
        return sources;
    }
    PreparedPhotos prepare(std::vector<PhotoSource> sources, int room) {
        return test::waitFor(importer.preparePhotos(std::move(sources), room));
    }
};

// Six sources meet room for three. The folder and the text file are refused without using up room,
// three photos convert and the fourth is left out. If refusals took room, just one photo would be
// converted.
TEST_F(Importer, RoomLimitsConversionsAndEveryRefusalIsCounted) {
    QDir(dir.path()).mkdir("folder");
    test::writeFile(dir.filePath("notes.txt"), "text");
    const QStringList good{photo("1.jpg"), photo("2.jpg"), photo("3.jpg"), photo("4.jpg")};
    const PreparedPhotos p = prepare(files({dir.filePath("folder"), dir.filePath("notes.txt"),
                                            good[0], good[1], good[2], good[3]}),
                                     3);
    EXPECT_EQ(p.preparedPaths.size(), 3);
    EXPECT_EQ(p.refused(PhotoRefusal::folder), 1);
    EXPECT_EQ(p.refused(PhotoRefusal::notImage), 1);
    EXPECT_EQ(p.leftOut, 1);
    for (const QString &path : p.preparedPaths) {
        // The added slash keeps a neighbouring folder with the same prefix from passing.
        EXPECT_TRUE(path.startsWith(p.importFolder + "/"));
        EXPECT_EQ(QImage(path).size(), QSize(200, 100));
    }
    importer.cleanUpImport(p);
    EXPECT_FALSE(QDir(p.importFolder).exists());
}

// Each photo has its own width, 100 to 111, which identifies it after conversion. With room for
// ten, results 100 to 109 must come back in that order however the conversions overlap.
TEST_F(Importer, ManyPhotosConvertSideBySideInSourceOrder) {
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << photo(QStringLiteral("p%1.jpg").arg(i), 100 + i, 50);
    const PreparedPhotos p = prepare(files(paths), 10);
    ASSERT_EQ(p.preparedPaths.size(), 10);
    EXPECT_EQ(p.leftOut, 2);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(QImage(p.preparedPaths[i]).width(), 100 + i); // order kept
}

TEST_F(Importer, SizesFormatsAndPastedBytes) {
    const QString empty = dir.filePath("empty.jpg");
    test::writeFile(empty, {});
    const QString big = dir.filePath("big.jpg");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // A JPEG signature up front leaves the size as the reason for refusal. Growing the file
        // with resize avoids writing all those bytes.
        f.write(QByteArray("\xFF\xD8\xFF", 3));
        f.resize(kMaxPhotoSourceBytes + 1);
    }
    const QString exact = dir.filePath("exact.jpg");
    {
        QFile f(exact);
        f.open(QIODevice::WriteOnly);
        f.write("junk!");
        // Exactly at the limit. The junk content must now be the reason, which shows that the
        // limit itself is still allowed.
        f.resize(kMaxPhotoSourceBytes);
    }
    const QString heic = dir.filePath("phone.heic");
    // The literal is split because \x18 followed by f would be read as one longer hex escape. The
    // length 12 keeps the leading zero bytes.
    test::writeFile(heic, QByteArray("\x00\x00\x00\x18"
                                     "ftypheic",
                                     12) +
                              QByteArray(20, '\0'));
    EXPECT_EQ(importer.checkSource(empty), PhotoRefusal::notImage);
    EXPECT_EQ(importer.checkSource(big), PhotoRefusal::tooLarge);
    EXPECT_EQ(importer.checkSource(exact),
              PhotoRefusal::notImage);                           // checked further, not too large
    EXPECT_EQ(importer.checkSource(heic), PhotoRefusal::format); // the in-process one takes no HEIC

    // One paste is a byte over the limit and the other is a small PNG, so one import shows both
    // outcomes.
    std::vector<PhotoSource> pasted{PastedImageSource{QByteArray(kMaxPhotoSourceBytes + 1, 'x')},
                                    PastedImageSource{test::encode(test::gradient(30, 20), "png")}};
    const PreparedPhotos p = prepare(std::move(pasted), 10);
    EXPECT_EQ(p.refused(PhotoRefusal::tooLarge), 1);
    ASSERT_EQ(p.preparedPaths.size(), 1);
    EXPECT_EQ(QImage(p.preparedPaths[0]).size(), QSize(30, 20));
    int pastedFiles = 0;
    // Converted files share this folder, so pasted originals are told apart by their name prefix.
    // Adding the comparison counts 1 for a match and 0 otherwise.
    for (QDirIterator it(p.importFolder); it.hasNext();)
        pastedFiles += QFileInfo(it.next()).fileName().startsWith("colado-");
    EXPECT_EQ(pastedFiles, 1); // the oversized paste never reached the disk
}

// The remembered folder is the one directly below the drops root, here a for a/deeper/x.jpg. A
// file lying in the root itself adds none, or cleaning up would take the whole root. Folder b had
// no source in this import and must survive.
TEST_F(Importer, DropFoldersAreRememberedFromTheFirstLevelDown) {
    const QString drops = dropsFolder(folders);
    QDir().mkpath(drops + "/a/deeper");
    QDir().mkpath(drops + "/b");
    const QString deep = drops + "/a/deeper/x.jpg";
    test::writeFile(deep, test::encode(test::gradient(10, 10), "jpeg"));
    const QString direct = drops + "/y.jpg";
    test::writeFile(direct, test::encode(test::gradient(10, 10), "jpeg"));
    const PreparedPhotos p = prepare(files({deep, direct}), 10);
    EXPECT_EQ(p.dropFolders, QSet<QString>{drops + "/a"});
    importer.cleanUpImport(p);
    EXPECT_FALSE(QDir(drops + "/a").exists());
    EXPECT_TRUE(QFile::exists(direct));
    EXPECT_TRUE(QDir(drops + "/b").exists());
}

TEST_F(Importer, HostTranscoderOverTheChannel) {
    BinaryMessenger app, hostSide;
    // Joins the two ends in this process, so what the app side sends reaches the host side.
    BinaryMessenger::pair(app, hostSide);
    HostPhotoTranscoder hostTranscoder(app);
    PhotoImporter viaHost(hostTranscoder, folders, nullptr);
    const QString avif = dir.filePath("a.avif");
    test::writeFile(avif, QByteArray("\x00\x00\x00\x18"
                                     "ftypavif",
                                     12) +
                              QByteArray(20, '\0'));
    const QString jpg = photo("big.jpg", 3000, 1000);

    // Nobody serves the channel yet: every accepted source counts as a format refusal.
    PreparedPhotos none = test::waitFor(viaHost.preparePhotos(files({jpg, avif}), 10));
    EXPECT_EQ(none.refused(PhotoRefusal::format), 2);
    EXPECT_TRUE(none.preparedPaths.isEmpty());

    // From here on the host side answers, and the same import is repeated to show the difference.
    host::PhotosChannel channel(hostSide);
    PreparedPhotos p = test::waitFor(viaHost.preparePhotos(files({jpg, avif}), 10));
    EXPECT_EQ(p.refused(PhotoRefusal::format), 1); // AVIF is not taken by the host
    ASSERT_EQ(p.preparedPaths.size(), 1);
    // The longer side is brought down to 2048, and 1000 × 2048 / 3000 = 682.67 rounds to 683.
    EXPECT_EQ(QImage(p.preparedPaths[0]).size(), QSize(2048, 683));

    // Calls the transcoder directly, so no source check steps in before the missing file reaches
    // the host.
    const auto outcome =
        test::waitFor(hostTranscoder.transcode(dir.filePath("missing.jpg"), dir.filePath("o.jpg")));
    EXPECT_EQ(outcome.failure, PhotoRefusal::notImage);
}

TEST_F(Importer, AConversionOntoAFullDiskIsNotSavedNotANonImage) {
    BinaryMessenger app, hostSide;
    BinaryMessenger::pair(app, hostSide);
    host::PhotosChannel channel(hostSide);
    HostPhotoTranscoder viaHost(app);
    // A readable picture, so the output is the one thing that can fail. Both transcoders must
    // report the same outcome, with zero sizes.
    const QString jpg = photo("fine.jpg");
    // Writes to /dev/full fail as on a disk with no room left.
    for (PhotoTranscoder *transcoder :
         std::initializer_list<PhotoTranscoder *>{&inProcess, &viaHost})
        EXPECT_EQ(test::waitFor(transcoder->transcode(jpg, "/dev/full")),
                  (TranscodeOutcome{0, 0, PhotoRefusal::notSaved}));
}

TEST_F(Importer, PreparedFilesAreForTheUserOnly) {
    // One pasted and one file source, since pasted bytes are first written to disk and that copy
    // needs the same mode.
    std::vector<PhotoSource> sources{PastedImageSource{test::encode(test::gradient(30, 20), "png")},
                                     PhotoFileSource{photo("a.jpg"), false}};
    const PreparedPhotos p = prepare(std::move(sources), 10);
    ASSERT_EQ(p.preparedPaths.size(), 2);
    for (QDirIterator it(p.importFolder, QDir::Files); it.hasNext();) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(test::fileMode(file), 0600); // the pasted bytes and the JPEGs alike
    }
    importer.cleanUpImport(p);
}

} // namespace
} // namespace qn
