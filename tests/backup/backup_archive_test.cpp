/*
 * Builds zip files on disk, some well formed and some broken or oversized, and checks what the
 * backup zip functions make of them: which are refused and with what text, how large a buffer a
 * member may take, how the writer lays an archive out, and which photos extraction writes and
 * reports. Each test works in a temporary folder of its own. Archives made with writeZip can hold
 * names and contents chosen freely, and claimSize then changes the size shown for a member.
 * Refusals are compared as text through one helper.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

#include "app/features/backup/backup_zip.h"
#include "app/store/day_keys.h"
#include "tests/backup/backup_zips.h"

namespace qn {
namespace {

using test::writeZip;
using Member = test::ZipMember;

// Just the two header fields, enough for an archive to open, so that a test using it looks at the
// other members alone.
const QString kJson = QStringLiteral(R"({"app":"quillnest","version":1})");

// Turns the outcome of opening into one string that a case can compare. Only BackupFormatException
// is caught: anything else thrown leaves the helper and fails the test that called it.
QString refusal(const QString &path) {
    try {
        openBackupArchive(path);
    } catch (const BackupFormatException &e) {
        return e.message();
    }
    return QStringLiteral("accepted");
}

TEST(BackupArchive, HostileArchivesAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.zip");
    QFile junk(dir.filePath("photo.zip"));
    junk.open(QIODevice::WriteOnly);
    junk.write("\xFF\xD8\xFF not a zip");
    junk.close();
    // A file that opens but holds no zip has a different prefix from a path that cannot be opened
    // as a file, which covers both a missing file and a folder. Only the prefix is compared.
    EXPECT_TRUE(refusal(junk.fileName()).startsWith("não é um .zip: "));
    EXPECT_TRUE(refusal(dir.filePath("missing.zip")).startsWith("não abre: "));
    QDir(dir.path()).mkdir("folder.zip");
    EXPECT_TRUE(refusal(dir.filePath("folder.zip")).startsWith("não abre: "));

    // Only a member named exactly backup.json at the root counts: a photo alone will not do, nor
    // will the same name under sub/.
    writeZip(path, {{"photos/x.jpg", "x"}});
    EXPECT_EQ(refusal(path), "sem o backup.json");
    writeZip(path, {{"sub/backup.json", kJson.toUtf8()}});
    EXPECT_EQ(refusal(path), "sem o backup.json");

    // A zip bomb: 70 MB of blanks deflate to a few kilobytes. backup.json has no size cap
    // of its own: it is read as a stream, and blanks alone are no JSON.
    writeZip(path, {{"backup.json", QByteArray(70'000'000, ' ')}});
    // Proves the premise first: 70,000,000 bytes of content take under 200,000 on disk, so the
    // size of the file says nothing about what it inflates to.
    EXPECT_LT(QFileInfo(path).size(), 200'000);
    EXPECT_TRUE(refusal(path).startsWith("[json.exception.parse_error"));
    // One text past what an entry may hold is refused before it is held.
    writeZip(path, {{"backup.json", R"({"app":"quillnest","version":1,"entries":[{"content":")" +
                                        QByteArray(70'000'000, 'a') + R"("}]})"}});
    EXPECT_EQ(refusal(path), "um texto de backup.json grande demais");
    // The number is a run of 70,000,000 digits, stopped as the long text above is but with a
    // message of its own.
    writeZip(path, {{"backup.json", R"({"app":"quillnest","version":1,"n":)" +
                                        QByteArray(70'000'000, '1') + "}"}});
    EXPECT_EQ(refusal(path), "um número de backup.json grande demais");
    // C3 opens a two-byte UTF-8 sequence and 28 cannot continue one, so the title is not valid
    // UTF-8.
    writeZip(path, {{"backup.json", QByteArray("{\"app\":\"quillnest\",\"title\":\"\xC3\x28\"}")}});
    EXPECT_TRUE(refusal(path).startsWith("backup.json ilegível: "));
    // These 100,000 nested lists are well-formed JSON, so depth is the reason given and not a
    // parse error.
    writeZip(path, {{"backup.json", QByteArray(100000, '[') + QByteArray(100000, ']')}});
    EXPECT_EQ(refusal(path), "backup.json fundo demais");

    // Names that try to leave the folder are members like any other: never paths.
    const QString uid = newUid();
    // The uid itself is a proper one in all five names. What keeps them from counting as photos is
    // the rest: another folder, capitals, another extension or a detour through "..". The archive
    // still opens.
    writeZip(path, {{"backup.json", kJson.toUtf8()},
                    {"../../" + uid.toUtf8() + ".jpg", "a"},
                    {"/etc/" + uid.toUtf8() + ".jpg", "b"},
                    {"photos/" + uid.toUpper().toUtf8() + ".jpg", "c"},
                    {"photos/" + uid.toUtf8() + ".jpeg", "d"},
                    {"photos/../photos/" + uid.toUtf8() + ".jpg", "e"}});
    EXPECT_TRUE(openBackupArchive(path).photoUids.isEmpty());
}

// A directory that understates a member cannot make the reader hold more than the cap:
// the buffer takes the room the member shows, never past the limit.
TEST(BackupArchive, AnUnderstatedMemberNeverGrowsTheBufferPastTheCap) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.zip");
    writeZip(path, {{"backup.json", QByteArray(70'000'000, ' ')}});
    test::claimSize(path, "backup.json", 40);
    EXPECT_TRUE(refusal(path).startsWith("[json.exception.parse_error")); // not what it claims
    const BoundedMember whole = readBoundedMember(path, "backup.json", kMaxBackupJsonBytes);
    // The limit is noticed at the first byte past it, so overLimitAt is the cap plus one and not
    // the member's full 70,000,000.
    EXPECT_EQ(whole.overLimitAt, kMaxBackupJsonBytes + 1);
    EXPECT_LE(whole.largestBuffer, kMaxBackupJsonBytes);

    constexpr qint64 kLimit = 1 << 20;
    struct Case {
        qint64 size;
        std::optional<quint32> claimed; // none: the directory tells the truth
        std::optional<qint64> overLimitAt;
    };
    // kLimit is 1,048,576. A member of exactly that size is read whole, one byte more is over at
    // 1,048,577, and three times the limit is reported at that same byte. Claims of 40, 0 and
    // exactly kLimit change nothing: the bytes that come out decide, not the size the directory
    // shows.
    const Case cases[] = {
        {3 * kLimit, 40, kLimit + 1},
        {3 * kLimit, 0, kLimit + 1},
        {kLimit + 1, quint32(kLimit), kLimit + 1},
        {kLimit + 1, std::nullopt, kLimit + 1},
        {kLimit, std::nullopt, std::nullopt},
        {kLimit - 1, std::nullopt, std::nullopt},
        {10, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        QByteArray bytes(c.size, 'j');
        bytes[0] = '{';
        writeZip(path, {{"backup.json", bytes}});
        if (c.claimed)
            test::claimSize(path, "backup.json", *c.claimed);
        const BoundedMember read = readBoundedMember(path, "backup.json", kLimit);
        EXPECT_EQ(read.overLimitAt, c.overLimitAt) << c.size;
        EXPECT_LE(read.largestBuffer, kLimit) << c.size;
        if (!c.overLimitAt) {
            EXPECT_EQ(read.bytes, bytes) << c.size;
            EXPECT_EQ(read.largestBuffer, c.size); // room for what is there, not for the cap
        }
    }
}

TEST(BackupArchive, AHundredThousandMembersOpen) {
    QTemporaryDir dir;
    // With backup.json this makes 100,001 members, more than the 65,535 that the 16-bit count in a
    // classic zip end record can hold, so the archive needs the Zip64 records.
    const QString path = dir.filePath("many.zip");
    std::vector<Member> members{{"backup.json", kJson.toUtf8()}};
    for (int i = 0; i < 100'000; ++i)
        members.push_back({"n/" + QByteArray::number(i), {}, false});
    writeZip(path, members);
    EXPECT_TRUE(openBackupArchive(path).photoUids.isEmpty());
}

TEST(BackupArchive, WriterLayoutAndMissingPhotos) {
    QTemporaryDir dir;
    const QString a = newUid(), b = newUid();
    QFile photo(dir.filePath("a.jpg"));
    photo.open(QIODevice::WriteOnly);
    photo.write(QByteArray(5000, 'j'));
    photo.close();
    const QString zipPath = dir.filePath("out/backup.zip");
    // The folder out/ does not exist yet, so the writer has to make it. gone.jpg was never
    // created: it is counted as missing and does not fail the backup.
    const ZipWriteResult r =
        writeBackupZip(kJson, {{dir.filePath("a.jpg"), a}, {dir.filePath("gone.jpg"), b}}, zipPath);
    EXPECT_EQ(r.photosWritten, 1);
    EXPECT_EQ(r.photosMissing, 1);
    EXPECT_EQ(r.zipBytes, QFileInfo(zipPath).size());
    EXPECT_EQ(QFile::permissions(zipPath) & test::kOthersOrGroup, QFileDevice::Permissions());

    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
    ASSERT_TRUE(zip);
    // Two members and not three: the missing photo leaves no empty member behind. backup.json
    // comes first and deflated, the photo after it and stored, as JPEG data hardly shrinks any
    // further.
    ASSERT_EQ(zip_get_num_entries(zip, 0), 2);
    zip_stat_t st;
    zip_stat_index(zip, 0, 0, &st);
    EXPECT_STREQ(st.name, "backup.json");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_stat_index(zip, 1, 0, &st);
    EXPECT_EQ(QString::fromUtf8(st.name), "photos/" + a + ".jpg");
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, 1, 0, &system, &attributes);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    // For a Unix entry the high 16 bits of the external attributes are the file mode: 0100644 is a
    // regular file with rw-r--r--.
    EXPECT_EQ(attributes >> 16, 0100644u);
    zip_discard(zip);
    EXPECT_EQ(openBackupArchive(zipPath).photoUids, QSet<QString>{a});
}

TEST(BackupArchive, ExtractionCountsTheBytesItInflates) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.zip");
    const QString small = newUid(), huge = newUid(), absent = newUid();
    writeZip(path,
             {{"backup.json", kJson.toUtf8()},
              {"photos/" + small.toUtf8() + ".jpg", test::jpegLike("tiny")},
              {"photos/" + huge.toUtf8() + ".jpg", test::jpegLike(QByteArray(52'428'797, 'x'))}});
    const QMap<QString, QString> targets{{small, dir.filePath("out/" + small + ".jpg")},
                                         {huge, dir.filePath("out/" + huge + ".jpg")},
                                         {absent, dir.filePath("out/" + absent + ".jpg")}};
    // Only the small photo is in the result. The huge one leaves no file at its target, and a uid
    // with no member in the archive is no error.
    EXPECT_EQ(extractBackupPhotos(path, targets), QSet<QString>{small});
    EXPECT_TRUE(QFile::exists(targets[small]));
    EXPECT_FALSE(QFile::exists(targets[huge]));
}

// Each photo is told as soon as it is known, in the order the archive holds the members,
// and one not in the archive before any is read. A stop writes nothing more, and a photo
// it cut short is removed.
TEST(BackupArchive, ExtractionTellsEachPhotoInTheArchivesOrderAndStops) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.zip");
    // The archive holds c, b, a, d, which is not alphabetical. The targets go into a QMap, which
    // iterates in key order, so an extraction that walked the map would tell a before c and fail
    // the order check below.
    const QString c = QString(32, u'c'), plain = QString(32, u'b'), a = QString(32, u'a'),
                  big = QString(32, u'd'), absent = QString(32, u'e');
    const auto photo = [](const QString &uid) { return "photos/" + uid.toUtf8() + ".jpg"; };
    writeZip(path, {{"backup.json", kJson.toUtf8()},
                    {photo(c), test::jpegLike("c"), false},
                    {photo(plain), "not a photo", false},
                    {photo(a), test::jpegLike("a"), false},
                    {photo(big), test::jpegLike(QByteArray(3 * 1024 * 1024, 'x')), false}});
    QMap<QString, QString> targets;
    for (const QString &uid : {c, plain, a, big, absent})
        targets.insert(uid, dir.filePath("out/" + uid + ".jpg"));

    std::vector<std::pair<QString, bool>> told;
    PhotoExtractionHooks hooks;
    hooks.decided = [&told](const QString &uid, bool written) { told.emplace_back(uid, written); };
    // The member for plain has a proper name but its content is no JPEG, so it is told as not
    // written and is missing from the result.
    EXPECT_EQ(extractBackupPhotos(path, targets, hooks), (QSet<QString>{c, a, big}));
    const std::vector<std::pair<QString, bool>> inOrder{
        {absent, false}, {c, true}, {plain, false}, {a, true}, {big, true}};
    EXPECT_EQ(told, inOrder);

    // Counting the asks: c takes 1 and 2, plain 3, a 4 and 5, big 6 and onwards. A stop at 3
    // leaves c written and two told, absent and c. A stop at 6 comes before big is begun, and one
    // at 8 falls between its pieces: both give c and a, with four told.
    struct Case {
        int stopAtAsk; // the stop is asked before each member and each piece of one
        QSet<QString> written;
        size_t told;
    };
    // Asks: c (member, piece), plain (member), a (member, piece), big (member, pieces).
    for (const Case &k :
         {Case{1, {}, 1}, Case{3, {c}, 2}, Case{6, {c, a}, 4}, Case{8, {c, a}, 4}}) {
        // Files left by the earlier run would be taken for this one's work, so the folder goes
        // before every case.
        QDir(dir.filePath("out")).removeRecursively();
        told.clear();
        int asked = 0;
        // The comparison is >= so that the answer stays yes however often it is asked again after
        // the stop.
        hooks.stopRequested = [&asked, &k] { return ++asked >= k.stopAtAsk; };
        EXPECT_EQ(extractBackupPhotos(path, targets, hooks), k.written) << k.stopAtAsk;
        EXPECT_EQ(told.size(), k.told) << k.stopAtAsk;
        for (const QString &uid : {c, plain, a, big, absent})
            EXPECT_EQ(QFile::exists(targets[uid]), k.written.contains(uid))
                << k.stopAtAsk << " " << uid.toStdString();
    }
}

} // namespace
} // namespace qn
