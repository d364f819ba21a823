/*
 * Runs photo uploads, downloads, retries and the sweep of removed files against a fake cloud, and
 * checks what each leaves behind in the photo row, in the photos folder and in the cloud's own
 * record of requests. The fixture signs one user in and creates one entry; tests then add rows
 * with a local file, or rows whose bytes exist only in the cloud. The sync object is built at the
 * first call of photoSync(), so limits and the retry base must be set before it. Faults are queued
 * before the call they should hit, and one without a count is used up by a single request.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <sys/stat.h>

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/photo_sync_reactions.h"
#include "app/photo_sync/removed_photo_sweep.h"
#include "app/photos/photo_file_store.h"
#include "app/store/replan_requester.h"
#include "app/sync/journal_change_notifier.h"
#include "tests/account/memory_vault.h"
#include "tests/store/journal_fixture.h"
#include "tests/support/fake_cloud/fake_blobs.h"
#include "tests/support/fake_cloud/fake_cloud.h"

namespace qn {
namespace {

// Waits on the event loop until pred holds: a step that must happen while a transfer is
// in flight waits for the transfer, not for a guess at how long it takes.
QCoro::Task<> until(std::function<bool()> pred) {
    // The predicate is tested before the first wait, so a condition that already holds costs no
    // pause. There is no limit here: if it never holds, this keeps polling every 2 ms, and a time
    // limit has to come from the caller.
    while (!pred()) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(2);
        // The timer is a local of the coroutine and so lives in its frame across the suspension.
        // Its timeout cannot be missed between start and co_await, because the event loop does not
        // run in between.
        co_await qCoro(&pause, &QTimer::timeout);
    }
}

using namespace std::chrono_literals;
using test::FakeReply;
using test::Fault;

// Fills the account service's provider slot. The fixture signs in by putting a session into the
// vault, so no test here depends on a provider's answer.
class ScriptedProvider final : public SignInProvider {
public:
    QCoro::Task<ProviderSignInResult> signIn() override { co_return ProviderFailure::canceled; }
    QCoro::Task<> signOut() override { co_return; }
};

// A real JPEG of the given size class: noise keeps it from compressing away.
QByteArray jpegBytes(int side, quint32 seed) {
    // The same side and seed give the same pixels, so a test can count on its bytes, and different
    // seeds give photos whose contents and hashes differ.
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    // Format_RGB32 expects the top byte of each pixel to be 0xff, while the generator fills all 32
    // bits; the OR sets that byte and leaves the colour random.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, so the array is complete once save returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// One letter stands for one photo: 'a' gives a uid of 32 times "a", and addPhoto names the file
// after it. Two photos of one test therefore need different letters.
QString uidOf(char c) {
    return QString(32, QLatin1Char(c));
}

// The members depend on each other in the order they are declared: the account service on the
// cloud client and vault, the blob client on the account service, the sync object on the blob
// client. Destruction runs the other way, so the sync object goes first.
class PhotoBlobSyncTest : public test::JournalFixture {
protected:
    // The user is registered with the cloud before signIn asks it for that user's tokens. The
    // entry comes last and owns the photos the tests add.
    PhotoBlobSyncTest() {
        cloud.addUser({QStringLiteral("user-1"), QStringLiteral("Ana"), std::nullopt},
                      QStringLiteral("id-ana"));
        signIn(QStringLiteral("user-1"));
        entryId = newEntry(QStringLiteral("trip"));
    }

    void signIn(const QString &userId) {
        const auto [access, refresh] = cloud.issueTokens(userId);
        AccountSession s;
        s.accessToken = access;
        // An hour is far longer than a test runs, so the access token does not expire in the
        // middle of one.
        s.accessExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        s.refreshToken = refresh;
        s.user = {userId, QStringLiteral("Ana"), std::nullopt};
        s.provider = QStringLiteral("google");
        vault.stored = s;
        // The service reads its vault only once: a new sign-in is a new service.
        sync.reset();
        // The sync object was built from this client and this client from the old account service,
        // so they are dropped in that order before the service is replaced. The next photoSync()
        // call builds both again on the new one.
        blobClient.reset();
        accountService = std::make_unique<AccountService>(
            AccountService::Parts{.client = cloudClient,
                                  .vault = vault,
                                  .google = google,
                                  .apple = apple,
                                  .photoCache = nullptr,
                                  .device = nullptr,
                                  .now = [] { return QDateTime::currentDateTimeUtc(); },
                                  .interactiveGuard = {}});
        // Waits for the stored session to be loaded, so that the caller goes on signed in.
        test::waitFor(accountService->loadStoredSession());
    }

    // A photo row, with its file in the photos folder when bytes are given.
    Photo addPhoto(char c, const std::optional<QByteArray> &bytes, std::int64_t position = 0) {
        const QString uid = uidOf(c);
        const Photo photo = test::waitFor(
            photos.insertPhoto(entryId, {uid, uid + QStringLiteral(".jpg"), 8, 8}, now, position));
        // No value means a row without a file. An empty array is still a value and would create an
        // empty file.
        if (bytes)
            writeFile(files.photoFile(photo.fileName), *bytes);
        return photo;
    }
    // A photo row as it arrives from another computer: blob fields, no file.
    Photo remotePhoto(char c, const QByteArray &bytes, std::int64_t position = 0) {
        // This Photo is read before setBlob changes the row, so the copy handed back tells nothing
        // about the blob. A test that needs the id asks blobIdOf.
        const Photo photo = addPhoto(c, std::nullopt, position);
        const QString blobId = blobs.put(bytes, QStringLiteral("user-1"));
        setBlob(photo.id, blobId, sha256Hex(bytes));
        return photo;
    }
    // Writes the two columns directly, without going through the sync object, so a test can also
    // give a row a hash that does not belong to its blob.
    void setBlob(std::int64_t id, const QString &blobId, const QString &sha) {
        read([=](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE photo_model SET blob_id = ?, sha256 = ? WHERE id = ?"),
                      {blobId, sha, id});
        });
    }
    // A NULL column comes back as no value, which the tests read as "not uploaded yet". The row
    // itself must exist, since the result of queryOne is dereferenced unchecked.
    std::optional<QString> blobIdOf(std::int64_t id) {
        return read([id](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT blob_id FROM photo_model WHERE id = ?"), {id})
                ->optionalText("blob_id");
        });
    }
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // ASSERT_TRUE leaves the enclosing function with a plain return, so this helper has to
        // return void. A failure ends the helper and is recorded, but the calling test runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing it with the expected bytes fails
    // the check without stopping the test.
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Tests expect this list to be empty after a download, whether it succeeded, failed or was
    // cancelled. QDir::Hidden is needed because names beginning with a dot would otherwise be left
    // out. A folder that does not exist also gives an empty list.
    QStringList incoming() {
        return QDir(files.photosFolder() + QStringLiteral("/.incoming"))
            .entryList(QDir::Files | QDir::Hidden);
    }
    int requests(const QString &method, const QString &path) {
        return cloud.http().count(method, path);
    }
    // Counts what reached the cloud, including requests a fault answered: one 500 followed by one
    // good download makes 2.
    int blobGets() {
        int n = 0;
        for (const auto &r : cloud.http().requests())
            if (r.method == u"GET" && r.path.startsWith(u"/v1/blobs/"))
                ++n;
        return n;
    }

    // Declared ahead of blobs and cloudClient, because members are initialised in declaration
    // order and both take something from it, the second its base URL.
    test::FakeCloud cloud;
    test::FakeBlobs blobs{cloud};
    CloudApiClient cloudClient{{.baseUrl = cloud.baseUrl(), .httpClient = nullptr, .timeout = 5s}};
    test::MemoryVault vault;
    ScriptedProvider google;
    UnconfiguredSignInProvider apple;
    std::unique_ptr<AccountService> accountService;
    AccountService &account() { return *accountService; }
    PhotoFileStore files{[this] { return dir.path(); }};
    // Passed on when photoSync() builds the client. Changing it later has no effect on that client
    // until signIn has dropped it.
    PhotoBlobClient::Options options;
    std::unique_ptr<PhotoBlobClient> blobClient;
    std::unique_ptr<PhotoBlobSync> sync;
    std::int64_t entryId = 0;
    // The two retry tests lower this to 50ms before their first photoSync() call. With retryMax at
    // 200ms the doubling then shows as 50, 100, 200.
    std::chrono::milliseconds retryBase{2000};

    PhotoBlobSync &photoSync() {
        // Client and sync object are built together, so a test that has called photoSync() once
        // may also look into blobClient, which is null before that.
        if (!sync) {
            blobClient = std::make_unique<PhotoBlobClient>(cloudClient, account(), options);
            sync = std::make_unique<PhotoBlobSync>(PhotoBlobSync::Parts{.db = db,
                                                                        .recorder = realRecorder,
                                                                        .files = files,
                                                                        .client = *blobClient,
                                                                        .account = account(),
                                                                        .runner = {},
                                                                        .retryBase = retryBase,
                                                                        .retryMax = 200ms});
        }
        return *sync;
    }
};

// Takes one photo up, deletes its file and brings it back down, checking at each stage the row,
// the outbox, the cloud's copy and the file.
TEST_F(PhotoBlobSyncTest, UploadRecordsTheBlobAndADownloadBringsTheSameFileBack) {
    const QByteArray jpeg = jpegBytes(64, 1);
    const Photo photo = addPhoto('a', jpeg);
    const Photo absent = addPhoto('b', std::nullopt, 1); // no file here: skipped, stays pending
    // Emptied so that the outbox check further down sees what the upload recorded and not the rows
    // just inserted.
    clearOutbox();

    // There are two rows without a blob, but one of them has no file on this computer and so is
    // not counted as unsent.
    EXPECT_EQ(test::waitFor(photoSync().countUnsentPhotos()), 1);
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 1);
    EXPECT_EQ(test::waitFor(photoSync().countUnsentPhotos()), 0);
    EXPECT_FALSE(blobIdOf(absent.id));
    const auto blobId = blobIdOf(photo.id);
    ASSERT_TRUE(blobId);
    ASSERT_EQ(blobs.blobs.count(*blobId), 1u);
    EXPECT_EQ(blobs.blobs[*blobId].bytes, jpeg);
    EXPECT_EQ(blobs.blobs[*blobId].owner, QStringLiteral("user-1"));
    const auto row = test::waitFor(photoSync().photoRowByUid(photo.uid));
    EXPECT_EQ(row->sha256, sha256Hex(jpeg));
    EXPECT_FALSE(row->hlc.isEmpty());
    // The photo record goes out again with its blob fields.
    EXPECT_EQ(outbox(), (std::vector<test::OutboxRow>{{QStringLiteral("photo"), photo.uid}}));
    EXPECT_EQ(blobClient->serviceAvailability(), BlobServiceAvailability::available);

    // With the file gone the download has to fetch it; had it stayed, no request would be made, as
    // the end of this test shows.
    QFile::remove(files.photoFile(photo.fileName));
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(photo.uid)), BlobAvailability::ready);
    EXPECT_EQ(readFile(files.photoFile(photo.fileName)), jpeg);
    struct stat mode{};
    ASSERT_EQ(::stat(QFile::encodeName(files.photoFile(photo.fileName)).constData(), &mode), 0);
    // The mask drops the file type bits that stat reports beside the permissions. What remains
    // must be read and write for the owner and nothing for anybody else.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    EXPECT_EQ(photoSync().availabilityOf(photo.uid).state(), BlobAvailability::ready);
    EXPECT_TRUE(incoming().isEmpty());
    // A file already there needs no request.
    const int gets = blobGets();
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(photo.uid)), BlobAvailability::ready);
    EXPECT_EQ(blobGets(), gets);
    EXPECT_EQ(blobClient->activeBlobCalls(), 0);
}

// Checks both sides of the limit: a file of exactly 20,000 bytes goes up in one request, a larger
// one in parts.
TEST_F(PhotoBlobSyncTest, LargeFilesGoUpInPartsAboveTheSingleLimit) {
    options.singleUploadLimit = 20'000;
    blobs.partSize = 7'000;
    QByteArray exact(20'000, 'x');
    QByteArray over = jpegBytes(160, 2);
    // The size of a JPEG depends on the encoder, so the test first makes sure this one really lies
    // above the limit.
    ASSERT_GT(over.size(), 20'000);
    const Photo single = addPhoto('a', exact);
    const Photo parts = addPhoto('b', over, 1);

    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 2);
    EXPECT_EQ(blobs.blobs[*blobIdOf(single.id)].bytes, exact);
    EXPECT_EQ(blobs.blobs[*blobIdOf(parts.id)].bytes, over);
    // One multipart upload for two photos shows that the file of exactly the limit did not use
    // parts.
    ASSERT_EQ(blobs.uploads.size(), 1u);
    const auto &upload = blobs.uploads.begin()->second;
    EXPECT_TRUE(upload.completed);
    // Rounds up. A file of 20,001 bytes gives (20,001 + 6,999) / 7,000 = 3 parts, and the last one
    // holds 20,001 - 14,000 = 6,001 bytes. Part numbers begin at 1, so the last part is found
    // under the count itself.
    const int expected = int((over.size() + 6'999) / 7'000);
    EXPECT_EQ(int(upload.parts.size()), expected);
    EXPECT_EQ(upload.parts.at(expected).size(), over.size() - (expected - 1) * 7'000);
    // The upload id held a "/" and a space; it stayed one path segment.
    for (const auto &r : cloud.http().requests())
        if (r.method == u"PUT")
            EXPECT_TRUE(r.path.contains(QStringLiteral("up%2Fload%20"))) << r.path.toStdString();
}

TEST_F(PhotoBlobSyncTest, WithoutAPartSizeThePartsAreTenMebibytes) {
    options.singleUploadLimit = 1'000;
    // Exactly two parts long, so the test also shows that an even division adds no empty third
    // part.
    QByteArray big(2 * 10'485'760, '\0');
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    addPhoto('a', big);
    // Twenty mebibytes pass through the fake server here, hence the longer time limit.
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos(), 60000), 1);
    const auto &upload = blobs.uploads.begin()->second;
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts.at(1).size(), 10'485'760);
    EXPECT_EQ(upload.parts.at(2).size(), 10'485'760);
}

// A refused upload pass tries again by itself, after the service's retry-after or with
// a delay doubling up to the most; no other change has to come first.
TEST_F(PhotoBlobSyncTest, AnUploadRefusedWithA503RetriesByItself) {
    // Must come before the first photoSync() call, which hands the value to the sync object.
    retryBase = 50ms;
    const Photo photo = addPhoto('a', QByteArray(1'500, 'r'));
    FakeReply busy = FakeReply::error(503, QStringLiteral("unavailable"), QStringLiteral("busy"));
    busy.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "1"));
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
                             Fault::answer(busy));
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    EXPECT_TRUE(photoSync().isUploadRetryScheduled());
    // The service's own second is taken as it stands, although it is above the 200ms of retryMax;
    // that ceiling holds for the doubled delays.
    EXPECT_EQ(photoSync().uploadRetryDelay(), 1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return blobIdOf(photo.id).has_value(); }));
    EXPECT_FALSE(photoSync().isUploadRetryScheduled());

    // Without a retry-after the waits double from the base up to the most.
    const Photo second = addPhoto('b', QByteArray(1'500, 's'), 1);
    // Three refusals: the first meets the pass started below, the other two meet the first two
    // retries. The third retry finds no fault and sends the photo.
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
                             Fault::status(503), 3);
    std::vector<std::chrono::milliseconds> delays;
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    delays.push_back(photoSync().uploadRetryDelay());
    while (!blobIdOf(second.id)) {
        // A new refusal is recognised by a changed delay, so a delay repeated at the ceiling would
        // go unseen. Three faults end just where 200ms is first reached.
        const auto before = photoSync().uploadRetryDelay();
        ASSERT_TRUE(test::waitUntil(
            [&] { return blobIdOf(second.id) || photoSync().uploadRetryDelay() != before; }));
        // The wait also ends when the photo has gone up, and the delay read then would not belong
        // to a refusal.
        if (!blobIdOf(second.id))
            delays.push_back(photoSync().uploadRetryDelay());
    }
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{50ms, 100ms, 200ms}));
}

// The photo store's own refusal ("blobs_unavailable") is a 503 like any other: the
// photos wait for it and go up by themselves, with no Sync now.
TEST_F(PhotoBlobSyncTest, AnUploadRefusedBecauseThePhotoStoreIsDownRetriesByItself) {
    retryBase = 50ms;
    const Photo photo = addPhoto('a', QByteArray(1'500, 'u'));
    FakeReply down =
        FakeReply::error(503, QStringLiteral("unavailable"), QStringLiteral("blobs_unavailable"));
    down.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "1"));
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
                             Fault::answer(down));
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    // The message "blobs_unavailable" is what marks the service as unavailable here; the
    // successful retry below marks it available again.
    EXPECT_EQ(blobClient->serviceAvailability(), BlobServiceAvailability::unavailable);
    EXPECT_TRUE(photoSync().isUploadRetryScheduled());
    EXPECT_EQ(photoSync().uploadRetryDelay(), 1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return blobIdOf(photo.id).has_value(); }));
    EXPECT_EQ(blobClient->serviceAvailability(), BlobServiceAvailability::available);

    // Without a retry-after, the waits double from the base.
    const Photo second = addPhoto('b', QByteArray(1'500, 'v'), 1);
    // Two refusals: the pass leaves a delay of 50ms, the first retry one of 100ms, and the second
    // retry goes through.
    cloud.http().injectFault(
        QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
        Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("blobs_unavailable")), 2);
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    EXPECT_EQ(photoSync().uploadRetryDelay(), 50ms);
    ASSERT_TRUE(test::waitUntil([&] { return photoSync().uploadRetryDelay() == 100ms; }));
    ASSERT_TRUE(test::waitUntil([&] { return blobIdOf(second.id).has_value(); }));
    EXPECT_FALSE(photoSync().isUploadRetryScheduled());
}

// One lost part must not leave a half-finished upload at the service or a blob id in the row.
TEST_F(PhotoBlobSyncTest, AFailedPartAbortsTheUploadAndLeavesThePhotoPending) {
    options.singleUploadLimit = 1'000;
    blobs.partSize = 1'000;
    const Photo photo = addPhoto('a', QByteArray(3'500, 'p'));
    // 3,500 bytes in parts of 1,000 make four parts, and the pattern hits the second, so the
    // failure comes after one part has already been accepted.
    cloud.http().injectFault(QStringLiteral("PUT"),
                             QStringLiteral("/v1/blobs/quillnest/multipart/.*/2"),
                             Fault::status(500));
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    EXPECT_FALSE(blobIdOf(photo.id));
    ASSERT_EQ(blobs.uploads.size(), 1u);
    // The cloud was told to abort, so the accepted part is not left in an open upload. The fault
    // is used up by now, and the next pass sends the photo whole.
    EXPECT_TRUE(blobs.uploads.begin()->second.aborted);
    EXPECT_FALSE(photoSync().isUploading());
    // The next pass sends it.
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 1);
    EXPECT_TRUE(blobIdOf(photo.id));
}

// Peers take a blob reference only in its one form: a photo recorded under any other id
// would count as sent while no other computer could ever fetch it.
TEST_F(PhotoBlobSyncTest, AnUploadAnsweredWithABlobIdOfAnotherFormLeavesThePhotoPending) {
    // The limit lies between the two sizes, so the 1,500 bytes get their id from the single upload
    // and the 3,000 bytes from the call that completes the parts. Both answers have to be checked.
    options.singleUploadLimit = 2'000;
    const Photo small = addPhoto('a', QByteArray(1'500, 's'));
    const Photo large = addPhoto('b', QByteArray(3'000, 'l'), 1);
    // A path, an id that is too short, and one of the right length in capital letters: the last
    // shows that counting characters is not enough.
    for (const QString &bad :
         {QStringLiteral("../../etc"), QStringLiteral("ABCDEF"), QString(32, QLatin1Char('A'))}) {
        SCOPED_TRACE(bad.toStdString());
        const FakeReply wrong = FakeReply::json(200, {{"blob_id", bad.toStdString()}, {"size", 1}});
        // A fault not used in one round would answer the next with the previous id, so each round
        // starts with none queued.
        cloud.http().clearFaults();
        cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
                                 Fault::answer(wrong));
        cloud.http().injectFault(QStringLiteral("POST"),
                                 QStringLiteral("/v1/blobs/quillnest/multipart/.*/complete"),
                                 Fault::answer(wrong));
        EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
        EXPECT_EQ(test::waitFor(photoSync().countUnsentPhotos()), 2);
        EXPECT_FALSE(blobIdOf(small.id));
        EXPECT_FALSE(blobIdOf(large.id));
    }
    cloud.http().clearFaults();
    // The same two rows go up once the answers are good, so the refused ids left nothing in them
    // that blocks a later pass.
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 2);
    EXPECT_EQ(test::waitFor(photoSync().countUnsentPhotos()), 0);
}

// Tells apart the two ways of having no file. A missing blob or a photo store that is down counts
// as not arrived; wrong bytes and the other errors count as failed. No case may leave a file,
// finished or partial.
TEST_F(PhotoBlobSyncTest, DownloadOutcomes) {
    struct Case {
        const char *name;
        // No value means the cloud answers normally, and the case turns on the row's hash instead.
        std::optional<Fault> fault;
        bool wrongHash;
        BlobAvailability expected;
        // Two cases answer with a 503, but the one carrying "blobs_unavailable" alone is expected
        // to mark the service unavailable.
        BlobServiceAvailability service;
    };
    const std::vector<Case> cases = {
        {"hash mismatch", std::nullopt, true, BlobAvailability::failed,
         BlobServiceAvailability::unknown},
        {"404", Fault::status(404, QStringLiteral("not_found"), QStringLiteral("blob_not_found")),
         false, BlobAvailability::notArrived, BlobServiceAvailability::unknown},
        {"500", Fault::status(500), false, BlobAvailability::failed,
         BlobServiceAvailability::unknown},
        {"304", Fault::answer(FakeReply::empty(304)), false, BlobAvailability::failed,
         BlobServiceAvailability::available},
        {"503 blobs_unavailable",
         Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("blobs_unavailable")),
         false, BlobAvailability::notArrived, BlobServiceAvailability::unavailable},
        {"503 other",
         Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("maintenance")), false,
         BlobAvailability::failed, BlobServiceAvailability::unknown},
    };
    char c = 'a';
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new client per case, so that the service state one case ends with is not taken for the
        // result of the next.
        sync.reset();
        blobClient.reset();
        const QByteArray jpeg = jpegBytes(32, quint32(c));
        // Each case uses up one letter and so has its own uid and file name; a file left by an
        // earlier case could not make a later one pass.
        const Photo photo = remotePhoto(c++, jpeg);
        // The blob id stays right and the hash becomes that of other bytes, so the transfer itself
        // succeeds and only the comparison can refuse it.
        if (k.wrongHash)
            setBlob(photo.id, *blobIdOf(photo.id), sha256Hex(QByteArrayLiteral("other")));
        if (k.fault)
            cloud.http().injectFault(QStringLiteral("GET"),
                                     QStringLiteral("/v1/blobs/quillnest/.*"), *k.fault);
        EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(photo.uid)), k.expected);
        EXPECT_EQ(photoSync().availabilityOf(photo.uid).state(), k.expected);
        EXPECT_EQ(blobClient->serviceAvailability(), k.service);
        EXPECT_FALSE(QFile::exists(files.photoFile(photo.fileName)));
        EXPECT_TRUE(incoming().isEmpty());
    }
}

// An error body nested far deeper than any reply of the service, though within the size
// the client reads, is not read: had its "blobs_unavailable" counted, the service would
// be marked unavailable.
TEST_F(PhotoBlobSyncTest, ADeeplyNestedErrorBodyIsNotRead) {
    // The text is well-formed JSON whose nesting is the one unusual thing about it. Its length is
    // 60 + 30,000 + 30,000 + 1 = 60,061 bytes, below the 65,536 checked next.
    const QByteArray nested = R"({"error":"unavailable","message":"blobs_unavailable","hint":)" +
                              QByteArray(30'000, '[') + QByteArray(30'000, ']') + '}';
    ASSERT_LT(nested.size(), 64 * 1024);
    const Fault fault = Fault::malformed(503, nested);

    // Upload and download are both tried on the same client, since each has to turn an error body
    // into a service state.
    const Photo upload = addPhoto('a', jpegBytes(32, 7));
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"), fault);
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    EXPECT_FALSE(blobIdOf(upload.id));
    EXPECT_EQ(blobClient->serviceAvailability(), BlobServiceAvailability::unknown);

    const Photo download = remotePhoto('b', jpegBytes(32, 8), 1);
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             fault);
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(download.uid)), BlobAvailability::failed);
    EXPECT_EQ(blobClient->serviceAvailability(), BlobServiceAvailability::unknown);
    EXPECT_FALSE(QFile::exists(files.photoFile(download.fileName)));
}

// Three reasons to ask for nothing: the row has no blob id, no row has the uid, and nobody is
// signed in although the row names a blob.
TEST_F(PhotoBlobSyncTest, RowsWithoutBlobOrSessionAreNotArrivedWithoutARequest) {
    const Photo noBlob = addPhoto('a', std::nullopt);
    const Photo remote = remotePhoto('b', jpegBytes(16, 3), 1);
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(noBlob.uid)), BlobAvailability::notArrived);
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(uidOf('c'))), BlobAvailability::notArrived);
    test::waitFor(account().clearSession());
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(remote.uid)), BlobAvailability::notArrived);
    EXPECT_EQ(test::waitFor(photoSync().uploadPendingPhotos()), 0);
    EXPECT_EQ(blobGets(), 0);
}

// The blob is five times the limit. Its hash in the row is right, so the size alone makes the
// download fail.
TEST_F(PhotoBlobSyncTest, DownloadsBeyondTheSizeLimitAreRefusedOnTheBytesReceived) {
    options.maxDownloadBytes = 1'000;
    const Photo photo = remotePhoto('a', QByteArray(5'000, 'z'));
    EXPECT_EQ(test::waitFor(photoSync().downloadPhoto(photo.uid)), BlobAvailability::failed);
    EXPECT_FALSE(QFile::exists(files.photoFile(photo.fileName)));
    EXPECT_TRUE(incoming().isEmpty());
}

TEST_F(PhotoBlobSyncTest, TwoDownloadsRunAtOnceAndTheThirdWaitsItsTurn) {
    std::vector<Photo> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(remotePhoto(char('a' + i), jpegBytes(24, quint32(10 + i)), i));
    // Each of the three requests is held for 300 ms, long enough for the check made after 150 ms
    // to find two running and the third still queued.
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             Fault::delay(300), 3);
    PhotoBlobSync &s = photoSync();
    // The coroutine is the inner lambda, which captures nothing and takes pointers: arguments are
    // copied into the coroutine frame, while captures stay in the lambda object and could be gone
    // when it resumes.
    auto all = [&s, &rows]() -> QCoro::Task<std::vector<BlobAvailability>> {
        return [](auto *s, auto *rows) -> QCoro::Task<std::vector<BlobAvailability>> {
            // QCoro tasks begin running when called, so the four calls have all been made before
            // the first co_await below.
            auto first = s->ensureDownload((*rows)[0].uid);
            auto second = s->ensureDownload((*rows)[1].uid);
            auto third = s->ensureDownload((*rows)[2].uid);
            auto again = s->ensureDownload((*rows)[0].uid); // shares the first
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(150);
            co_await qCoro(&pause, &QTimer::timeout);
            EXPECT_EQ(s->activeDownloads(), 2);
            EXPECT_EQ(s->waitingDownloads(), 1);
            // A photo that still waits for its turn already reports downloading, so the state does
            // not show whether its request has gone out.
            EXPECT_EQ(s->availabilityOf((*rows)[2].uid).state(), BlobAvailability::downloading);
            s->retryMissingPhotos(); // nothing failed yet: no new download
            std::vector<BlobAvailability> out;
            out.push_back(co_await std::move(first));
            out.push_back(co_await std::move(second));
            out.push_back(co_await std::move(third));
            out.push_back(co_await std::move(again));
            co_return out;
        }(&s, &rows);
    };
    const auto outcomes = test::waitFor(all());
    EXPECT_EQ(outcomes, std::vector<BlobAvailability>(4, BlobAvailability::ready));
    // Four calls, three photos, three requests: the repeated call joined the running download and
    // got the same outcome.
    EXPECT_EQ(blobGets(), 3);
    EXPECT_EQ(s.activeDownloads(), 0);
    for (const Photo &p : rows)
        EXPECT_FALSE(s.hasDownloadInFlight(p.uid));
}

TEST_F(PhotoBlobSyncTest, RetryTakesUpFailedPhotosOnceAndResetForgetsEveryState) {
    const Photo photo = remotePhoto('a', jpegBytes(24, 7));
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             Fault::status(500));
    PhotoBlobSync &s = photoSync();
    EXPECT_EQ(test::waitFor(s.ensureDownload(photo.uid)), BlobAvailability::failed);
    // The delay keeps the retried download in flight while the second retry call and the check
    // after it run.
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             Fault::delay(100));
    s.retryMissingPhotos();
    s.retryMissingPhotos();
    // No event loop has run since the retry, so the download must be registered within the call
    // itself. That is also what lets the second call find it and start nothing.
    EXPECT_TRUE(s.hasDownloadInFlight(photo.uid));
    EXPECT_EQ(test::waitFor(s.ensureDownload(photo.uid)), BlobAvailability::ready);
    EXPECT_EQ(blobGets(), 2);
    s.resetAvailability();
    // No value is different from failed: nothing is known about the photo, even though its file is
    // now on disk.
    EXPECT_EQ(s.availabilityOf(photo.uid).state(), std::nullopt);
}

TEST_F(PhotoBlobSyncTest, AChangeOfUserCancelsTheTransferInFlight) {
    const QByteArray jpeg = jpegBytes(48, 9);
    const Photo remote = remotePhoto('a', jpeg);
    // Sends the body slowly, so that the session can be cleared while bytes are still arriving.
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             Fault::slowBody(20));
    PhotoBlobSync &s = photoSync();
    auto run = [this, &s, &remote]() -> QCoro::Task<BlobAvailability> {
        return [](auto *self, auto *s, auto *remote) -> QCoro::Task<BlobAvailability> {
            auto download = s->downloadPhoto(remote->uid);
            // Clearing the session before a blob call is active would test the case without a
            // session, not the cancelling of a transfer.
            co_await until([&] { return self->blobClient->activeBlobCalls() > 0; });
            co_await self->account().clearSession();
            const BlobAvailability outcome = co_await std::move(download);
            co_return outcome;
        }(this, &s, &remote);
    };
    // Losing the session counts as not arrived, not as a failed download.
    EXPECT_EQ(test::waitFor(run()), BlobAvailability::notArrived);
    EXPECT_FALSE(QFile::exists(files.photoFile(remote.fileName)));
    EXPECT_TRUE(incoming().isEmpty());
    EXPECT_EQ(blobClient->activeBlobCalls(), 0);

    // An upload begun for one user is not recorded for another.
    signIn(QStringLiteral("user-1"));
    options.singleUploadLimit = 1'000;
    blobs.partSize = 1'000;
    const Photo local = addPhoto('b', QByteArray(4'000, 'q'), 1);
    // 4,000 bytes in parts of 1,000 make four parts, and each is held back, so the upload is still
    // open when the session goes.
    cloud.http().injectFault(QStringLiteral("PUT"),
                             QStringLiteral("/v1/blobs/quillnest/multipart/.*"), Fault::delay(200),
                             4);
    auto upload = [this]() -> QCoro::Task<int> {
        return [](auto *self) -> QCoro::Task<int> {
            auto pass = self->photoSync().uploadPendingPhotos();
            // Both conditions matter: the cloud must already know the upload, so that there is
            // something to abort, and a call must be running, so that there is something to
            // cancel.
            co_await until([&] {
                return !self->blobs.uploads.empty() && self->blobClient->activeBlobCalls() > 0;
            });
            co_await self->account().clearSession();
            const int sent = co_await std::move(pass);
            co_return sent;
        }(this);
    };
    EXPECT_EQ(test::waitFor(upload()), 0);
    EXPECT_FALSE(blobIdOf(local.id));
    ASSERT_EQ(blobs.uploads.size(), 1u);
    // The abort reached the cloud although the session had been cleared by then.
    EXPECT_TRUE(blobs.uploads.begin()->second.aborted);
}

TEST_F(PhotoBlobSyncTest, TheSweepDeletesOnlyFilesNoRowNamesAndAsksForAReplan) {
    JournalChangeNotifier notifier;
    RecordedReplanRequests replans;
    RemovedPhotoSweep sweep(
        {.notifier = notifier, .db = db, .files = files, .replanner = replans, .delay = 50ms});
    const Photo kept = addPhoto('a', QByteArrayLiteral("kept"));
    // No row is ever made for this uid, so the file is one that nothing in the journal names.
    const QString goneName = uidOf('b') + QStringLiteral(".jpg");
    writeFile(files.photoFile(goneName), "gone");

    notifier.notifyChanged(goneName);
    notifier.notifyChanged(kept.fileName); // re-added by a later record: still named
    EXPECT_TRUE(sweep.isPending());
    // Four times the sweep's delay of 50ms, enough for another sweep to show itself if one had
    // been left pending.
    auto settle = []() -> QCoro::Task<> {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(200);
        co_await qCoro(&pause, &QTimer::timeout);
    };
    ASSERT_TRUE(test::waitUntil([&] { return replans.count() > 0; }));
    test::waitFor(settle()); // room for a second, wrong replan
    EXPECT_FALSE(QFile::exists(files.photoFile(goneName)));
    EXPECT_TRUE(QFile::exists(files.photoFile(kept.fileName)));
    // Two notices in quick succession end in one replan. Taking the count also sets it back, so
    // the next part of the test starts from zero.
    EXPECT_EQ(replans.take(), 1);

    // An applied setting: a replan, no deletion.
    notifier.notifyChanged();
    ASSERT_TRUE(test::waitUntil([&] { return replans.count() > 0; }));
    test::waitFor(settle());
    EXPECT_EQ(replans.take(), 1);
    EXPECT_TRUE(QFile::exists(files.photoFile(kept.fileName)));
}

// Publishes sync states by hand, with no engine, and watches what the photo side does in answer to
// each.
TEST_F(PhotoBlobSyncTest, AFinishedCycleUploadsAndRetriesAndAnotherUserResetsTheStates) {
    const Photo local = addPhoto('a', jpegBytes(24, 21));
    const Photo remote = remotePhoto('b', jpegBytes(24, 22), 1);
    // Used up by the first download, so the retry after the cycle succeeds.
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/blobs/quillnest/.*"),
                             Fault::status(500));
    PhotoBlobSync &s = photoSync();
    EXPECT_EQ(test::waitFor(s.ensureDownload(remote.uid)), BlobAvailability::failed);

    Broadcast<SyncStatus> statuses;
    int purges = 0;
    // It is handed statuses, the sync object and a callback that refers to purges. These are
    // declared before it and so outlive it.
    PhotoSyncReactions reactions({.statuses = statuses,
                                  .account = account(),
                                  .photos = s,
                                  .beforeUploads = [&purges]() -> QCoro::Task<> {
                                      return [](auto *purges) -> QCoro::Task<> {
                                          ++*purges;
                                          co_return;
                                      }(&purges);
                                  }});
    auto settle = []() -> QCoro::Task<> {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(300);
        co_await qCoro(&pause, &QTimer::timeout);
    };
    // Idle to idle is no finished cycle.
    statuses.publish(SyncStatus{SyncState::idle, std::nullopt, 0, false, std::nullopt});
    // Nothing is expected to happen, and that cannot be waited for, so a fixed pause gives a wrong
    // reaction time to show.
    test::waitFor(settle());
    EXPECT_EQ(purges, 0);
    EXPECT_FALSE(blobIdOf(local.id));

    // The step from syncing to idle is what counts as a finished cycle; the same idle state above
    // had no syncing before it.
    statuses.publish(SyncStatus{SyncState::syncing, std::nullopt, 0, false, std::nullopt});
    statuses.publish(SyncStatus{SyncState::idle, std::nullopt, 0, false, std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] {
        return blobIdOf(local.id) &&
               s.availabilityOf(remote.uid).state() == BlobAvailability::ready;
    }));
    // The hook ran once for the one finished cycle.
    EXPECT_EQ(purges, 1);

    // The session goes first, so that the account is already signed out when the state saying so
    // is published.
    test::waitFor(account().clearSession());
    statuses.publish(SyncStatus{SyncState::signedOut, std::nullopt, 0, false, std::nullopt});
    EXPECT_TRUE(
        test::waitUntil([&] { return s.availabilityOf(remote.uid).state() == std::nullopt; }));
}

} // namespace
} // namespace qn
