/*
 * Moves photo files between the local photos folder and the blob service, with the photo_model
 * table as the record of what has been sent. An upload pass walks the rows that have no blob id,
 * sends those files and writes each id back with a journal change. Downloads are shared per uid,
 * pass through two slots and report their state through one availability value per uid. Both
 * directions run their work through the optional runner. Coroutines here copy m_alive before they
 * suspend and look at it before they touch members again.
 */
#include "app/photo_sync/photo_blob_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <algorithm>

#include "app/account/account_service.h"
#include "app/account/cloud_errors.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photos/photo_file_store.h"
#include "app/platform/platform_services.h"
#include "app/store/journal_change_recorder.h"
#include "app/store/journal_database.h"
#include "app/store/photo_file_deleter.h"
#include "core/log.h"
#include "core/worker.h"

namespace qn {
namespace {

const QString kIncomingFolder = QStringLiteral(".incoming");

// Expects a row selected with kRowColumns. A null blob_id or sha256 stays an empty optional, which
// is how callers tell that there is no blob yet; a null hlc becomes an empty string.
PhotoBlobRow rowOf(const db::Row &r) {
    return PhotoBlobRow{r.integer(QStringLiteral("id")),
                        r.text(QStringLiteral("uid")),
                        r.text(QStringLiteral("file_name")),
                        r.optionalText(QStringLiteral("blob_id")),
                        r.optionalText(QStringLiteral("sha256")),
                        r.optionalText(QStringLiteral("hlc")).value_or(QString())};
}

// The trailing space lets callers append their WHERE clause directly.
const QString kRowColumns = QStringLiteral("SELECT id, uid, file_name, blob_id, sha256, hlc "
                                           "FROM photo_model ");

// Only names of the uid + ".jpg" form ever become a path.
std::optional<QString> photoPathOf(PhotoFileStore &files, const QString &fileName) {
    // The name comes from the database, so it is checked before it is joined to the folder. On
    // nullopt a download ends as failed, while an upload pass skips the row and leaves it pending.
    if (!PhotosFolderDeleter::isPhotoFileName(fileName))
        return std::nullopt;
    return files.photoFile(fileName);
}

// The failures that end a transfer without a log line: the session went or the user
// changed, and (for downloads) the blob service is switched off.
bool isQuiet(const std::exception_ptr &error, bool quietUnavailable) {
    // Rethrowing is the way to sort an exception_ptr by type. A switched-off service is quiet or
    // not as the caller asks; a type not named here counts as loud.
    try {
        std::rethrow_exception(error);
    } catch (const SyncSignedOutException &) {
        return true;
    } catch (const SyncSessionLostException &) {
        return true;
    } catch (const BlobCanceledException &) {
        return true;
    } catch (const BlobsUnavailableException &) {
        return quietUnavailable;
    } catch (...) {
        return false;
    }
}

} // namespace

PhotoBlobSync::PhotoBlobSync(Parts parts)
    : m_db(parts.db)
    , m_recorder(parts.recorder)
    , m_files(parts.files)
    , m_client(parts.client)
    , m_account(parts.account)
    , m_runner(std::move(parts.runner))
    , m_retryBase(parts.retryBase)
    , m_retryMax(parts.retryMax) {
    // Single shot: one failed pass earns one later pass, and that pass decides anew whether to set
    // the timer again.
    m_uploadRetry.setSingleShot(true);
    // The task is not awaited. It runs on after the local goes away, and uploadPendingPhotos
    // catches the failures of the pass itself.
    m_uploadRetry.callOnTimeout([this] { auto pass = uploadPendingPhotos(); });
}

// Coroutines still suspended hold their own copy of this flag, so they can read it after the
// members are gone and stop there.
PhotoBlobSync::~PhotoBlobSync() {
    *m_alive = false;
}

// Creates the value on first request. Each one sits behind a unique_ptr, so the returned reference
// stays good when the map gains more uids.
BlobAvailabilityValue &PhotoBlobSync::availabilityOf(const QString &uid) {
    auto &slot = m_availability[uid];
    if (!slot)
        slot = std::make_unique<BlobAvailabilityValue>();
    return *slot;
}

void PhotoBlobSync::setAvailability(const QString &uid, BlobAvailability value) {
    availabilityOf(uid).set(value);
}

// Clears the states but keeps the entries, because references given out by availabilityOf would
// dangle if the map were emptied. A cleared uid is also passed over by retryMissingPhotos, which
// looks for notArrived or failed.
void PhotoBlobSync::resetAvailability() {
    for (auto &[uid, value] : m_availability)
        value->set(std::nullopt);
}

bool PhotoBlobSync::isSignedIn() const {
    return m_account.userId().has_value();
}

QCoro::Task<std::optional<PhotoBlobRow>> PhotoBlobSync::photoRowByUid(QString uid) {
    auto row = co_await m_db.run([uid](db::Connection &c) -> std::optional<PhotoBlobRow> {
        auto found = c.queryOne(kRowColumns + QStringLiteral("WHERE uid = ? LIMIT 1"), {uid});
        if (!found)
            return std::nullopt;
        return rowOf(*found);
    });
    co_return row;
}

// The upload queue is simply this query: a row leaves it once recordPhotoBlob fills in blob_id.
// Rows whose file is absent are still included, so callers check the disk themselves.
QCoro::Task<std::vector<PhotoBlobRow>> PhotoBlobSync::photosWithoutBlob() {
    auto rows = co_await m_db.run([](db::Connection &c) {
        std::vector<PhotoBlobRow> out;
        for (const db::Row &r : c.query(kRowColumns + QStringLiteral("WHERE blob_id IS NULL "
                                                                     "ORDER BY id ASC")))
            out.push_back(rowOf(r));
        return out;
    });
    co_return rows;
}

// Counts rows with no blob id whose file is really on disk. With five such rows, one badly named
// and one without its file, the answer is 3.
QCoro::Task<int> PhotoBlobSync::countUnsentPhotos() {
    const std::vector<PhotoBlobRow> pending = co_await photosWithoutBlob();
    QStringList names;
    for (const PhotoBlobRow &row : pending)
        if (PhotosFolderDeleter::isPhotoFileName(row.fileName))
            names.push_back(row.fileName);
    if (names.isEmpty())
        co_return 0;
    // Thousands of photos not yet sent are thousands of file checks: the pool makes them,
    // so the account page and the sign-out question open without a stall.
    const QString folder = m_files.photosFolder();
    // Folder and names are captured by value, so the worker touches no member of this object.
    const int unsent = co_await runOnWorker([folder, names] {
        const QDir dir(folder);
        int n = 0;
        for (const QString &name : names)
            if (QFile::exists(dir.filePath(name)))
                ++n;
        return n;
    });
    co_return unsent;
}

QCoro::Task<bool> PhotoBlobSync::runWork(std::function<QCoro::Task<bool>()> work) {
    if (!m_runner) {
        const bool done = co_await work();
        co_return done;
    }
    const bool done = co_await m_runner(std::move(work));
    co_return done;
}

// Lets two downloads run at once and queues the rest in order of arrival. A waiter does not raise
// the count when it wakes, since releaseDownloadSlot hands it a slot that is already counted.
QCoro::Task<> PhotoBlobSync::acquireDownloadSlot() {
    if (m_activeDownloads < 2) {
        ++m_activeDownloads;
        co_return;
    }
    auto waiter = std::make_shared<SharedResult<Done>>();
    m_slotWaiters.push_back(waiter);
    co_await *waiter;
}

// Must be called once for each acquired slot. With two running and one waiting, the first release
// leaves the count at 2 and wakes the waiter; the next release, with the queue empty, lowers it to
// 1.
void PhotoBlobSync::releaseDownloadSlot() {
    if (m_slotWaiters.empty()) {
        --m_activeDownloads;
        return;
    }
    // The slot passes to the first waiter; it goes on in the next turn, not inside the
    // download that is ending.
    auto next = m_slotWaiters.front();
    m_slotWaiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next->complete(Done{}); }, Qt::QueuedConnection);
}

// Settles what needs no network first, then waits for a slot and transfers. Each outcome is
// returned as a value as well as set on the uid, so callers need no catch for a failed transfer.
// Call it through startShared, or two runs for one uid could write the same part file.
QCoro::Task<BlobAvailability> PhotoBlobSync::downloadPhoto(QString uid) {
    const auto alive = m_alive;
    std::optional<PhotoBlobRow> row;
    try {
        row = co_await photoRowByUid(uid);
    } catch (...) {
        logError("sync: a foto não desceu: ", std::current_exception());
        if (*alive)
            setAvailability(uid, BlobAvailability::failed);
        co_return BlobAvailability::failed;
    }
    if (!*alive)
        co_return BlobAvailability::failed;
    if (!row) {
        setAvailability(uid, BlobAvailability::notArrived);
        co_return BlobAvailability::notArrived;
    }
    const auto path = photoPathOf(m_files, row->fileName);
    if (!path) {
        // A name that is no photo file name never becomes a path.
        logText("sync: a foto não desceu: ", QStringLiteral("bad file name"));
        setAvailability(uid, BlobAvailability::failed);
        co_return BlobAvailability::failed;
    }
    // Comes before the blob and sign-in checks, so a photo already on disk is ready even when
    // signed out or not yet uploaded.
    if (QFile::exists(*path)) {
        setAvailability(uid, BlobAvailability::ready);
        co_return BlobAvailability::ready;
    }
    // Nothing to fetch yet: the row has no blob, or nobody is signed in. This is notArrived rather
    // than failed, and retryMissingPhotos will try it again.
    if (!row->blobId || !row->sha256 || row->blobId->isEmpty() || !isSignedIn()) {
        setAvailability(uid, BlobAvailability::notArrived);
        co_return BlobAvailability::notArrived;
    }
    // Set before the wait for a slot, so a queued photo shows as downloading too.
    setAvailability(uid, BlobAvailability::downloading);
    co_await acquireDownloadSlot();
    if (!*alive)
        co_return BlobAvailability::failed;
    const BlobAvailability outcome = co_await transfer(*row);
    if (!*alive)
        co_return outcome;
    // The slot is given back before the outcome is announced, so it is free even if a listener
    // reacts by asking for another photo.
    releaseDownloadSlot();
    setAvailability(uid, outcome);
    co_return outcome;
}

// Fetches into the incoming folder, moves the file in, and turns each kind of failure into an
// availability. The caller must have checked that blobId and sha256 are set, as both are
// dereferenced here.
QCoro::Task<BlobAvailability> PhotoBlobSync::transfer(PhotoBlobRow row) {
    std::exception_ptr failure;
    bool installed = false;
    try {
        const QString folder = m_files.photosFolder();
        const QString incoming = QDir(folder).filePath(kIncomingFolder);
        if (!QDir().mkpath(incoming))
            throw PhotoStoreError("the incoming folder cannot be made");
        // A separate folder and suffix keep a half-received file from passing the existence check
        // in downloadPhoto.
        const QString part = QDir(incoming).filePath(row.fileName + QStringLiteral(".part"));
        const QString target = QDir(folder).filePath(row.fileName);
        const QString blobId = *row.blobId;
        const QString sha = *row.sha256;
        installed = co_await runWork([this, blobId, sha, part, target]() -> QCoro::Task<bool> {
            // The values go in as parameters because a coroutine copies its parameters into its
            // own frame, while captures live in the closure, which may be gone by the time it
            // resumes.
            return [](auto *self, auto blobId, auto sha, auto part,
                      auto target) -> QCoro::Task<bool> {
                const bool fetched = co_await self->m_client.downloadPhotoBlob(blobId, sha, part);
                if (!fetched)
                    co_return false;
                // Only a file whose hash matched is moved in.
                if (QFile::exists(target))
                    QFile::remove(target);
                // QFile::rename does not overwrite, hence the removal just above. If the move
                // fails, the part file is deleted before the throw.
                if (!QFile::rename(part, target)) {
                    QFile leftover(part);
                    if (leftover.exists() && !leftover.remove())
                        logText("fotos: não deu para apagar ",
                                part + QStringLiteral(": ") + leftover.errorString());
                    throw PhotoStoreError("the downloaded photo cannot be moved in");
                }
                co_return true;
            }(this, blobId, sha, part, target);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return installed ? BlobAvailability::ready : BlobAvailability::failed;
    if (isQuiet(failure, true))
        co_return BlobAvailability::notArrived;
    // An answer with a status gets no log line: 404 means the blob is not there yet and gives
    // notArrived, while a 500 gives failed.
    if (const auto api = apiStatusOf(failure))
        co_return api->first == 404 ? BlobAvailability::notArrived : BlobAvailability::failed;
    logError("sync: a foto não desceu: ", failure);
    co_return BlobAvailability::failed;
}

// Callers asking for the same uid while it is in flight get the same result, so the photo is
// fetched once.
SharedResult<BlobAvailability> PhotoBlobSync::startShared(const QString &uid) {
    const auto found = m_inFlight.find(uid);
    if (found != m_inFlight.end())
        return found->second;
    SharedResult<BlobAvailability> result;
    // Must precede runShared, which can finish without suspending; its erase would then find
    // nothing and a finished entry would stay in the map.
    m_inFlight.emplace(uid, result);
    runShared(uid, result); // runs on by itself; the shared result tells its end
    return result;
}

QCoro::Task<> PhotoBlobSync::runShared(QString uid, SharedResult<BlobAvailability> result) {
    const auto alive = m_alive;
    const BlobAvailability outcome = co_await downloadPhoto(uid);
    // Erased before completing, so a waiter that asks again at once starts a new download instead
    // of receiving this finished result.
    if (*alive)
        m_inFlight.erase(uid);
    result.complete(outcome);
}

QCoro::Task<BlobAvailability> PhotoBlobSync::ensureDownload(QString uid) {
    const SharedResult<BlobAvailability> shared = startShared(uid);
    const BlobAvailability outcome = co_await shared;
    co_return outcome;
}

// Takes the uids one after another, so a long list holds one slot at a time and leaves the other
// for a photo someone is opening. A failed photo does not stop the list.
QCoro::Task<> PhotoBlobSync::downloadMissingPhotos(QStringList uids) {
    if (!isSignedIn())
        co_return;
    const auto alive = m_alive;
    for (const QString &uid : uids) {
        if (!*alive)
            co_return;
        const SharedResult<BlobAvailability> shared = startShared(uid);
        co_await shared;
    }
}

void PhotoBlobSync::retryMissingPhotos() {
    // Gathered first and started afterwards, because starting a download changes m_inFlight and
    // the very states this loop reads.
    QStringList due;
    for (const auto &[uid, value] : m_availability) {
        const auto state = value->state();
        if ((state == BlobAvailability::notArrived || state == BlobAvailability::failed) &&
            !m_inFlight.count(uid))
            due.append(uid);
    }
    for (const QString &uid : due)
        startShared(uid);
}

// Stores the blob's id and hash and queues the change for the journal in one transaction, so a row
// is not marked as sent without its change being queued.
QCoro::Task<> PhotoBlobSync::recordPhotoBlob(std::int64_t rowId, QString blobId, QString sha256) {
    // Awaited beforehand because the transaction body is plain synchronous code and uses the
    // recorder straight away.
    co_await m_recorder.ready();
    JournalChangeRecorder &recorder = m_recorder;
    co_await m_db.transaction([rowId, blobId, sha256, &recorder](db::Connection &c) {
        const auto row =
            c.queryOne(QStringLiteral("SELECT uid FROM photo_model WHERE id = ?"), {rowId});
        // The row may have been deleted while its file was uploading; then nothing is written or
        // queued.
        if (!row)
            return;
        const QString uid = row->text(QStringLiteral("uid"));
        c.execute(QStringLiteral("UPDATE photo_model SET blob_id = ?, sha256 = ?, hlc = ? "
                                 "WHERE id = ?"),
                  {blobId, sha256, recorder.nowText(), rowId});
        recorder.enqueue(c, QStringLiteral("photo"), {uid});
    });
}

// Sends the pending photos one by one and returns how many were recorded. A call during a running
// pass returns 0 at once. The first failure ends the pass, but rows already recorded stay done, so
// the next pass resumes with the remaining ones.
QCoro::Task<int> PhotoBlobSync::uploadPendingPhotos() {
    if (m_uploading || !isSignedIn())
        co_return 0;
    const auto alive = m_alive;
    m_uploading = true;
    int uploaded = 0;
    std::exception_ptr failure;
    try {
        co_await runWork([this, &uploaded, alive]() -> QCoro::Task<bool> {
            return [](auto *self, auto *uploaded, auto alive) -> QCoro::Task<bool> {
                const std::vector<PhotoBlobRow> pending = co_await self->photosWithoutBlob();
                for (const PhotoBlobRow &row : pending) {
                    if (!*alive)
                        co_return false;
                    const auto path = photoPathOf(self->m_files, row.fileName);
                    if (!path || !QFile::exists(*path))
                        continue;
                    const BlobUploadResult sent = co_await self->m_client.uploadPhotoBlob(*path);
                    // Recorded right after each upload, not at the end, so a later failure does
                    // not cause this photo to be sent again.
                    co_await self->recordPhotoBlob(row.id, sent.blobId, sent.sha256);
                    ++*uploaded;
                }
                co_return true;
            }(this, &uploaded, alive);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        m_uploading = false;
    if (*alive) {
        if (failure) {
            scheduleUploadRetry(failure);
        } else {
            // A full pass clears the backoff, so the next failure starts again from m_retryBase,
            // and a retry still pending is no longer needed.
            m_uploadDelay = std::chrono::milliseconds(0);
            m_uploadRetry.stop();
        }
    }
    if (failure) {
        bool quiet = isQuiet(failure, true);
        try {
            // A network failure is also kept out of the log; scheduleUploadRetry has already dealt
            // with it above.
            std::rethrow_exception(failure);
        } catch (const SyncNetworkException &) {
            quiet = true;
        } catch (...) {
            // Any other failure keeps the quietness isQuiet gave it.
        }
        if (!quiet)
            logError("sync: falha ao subir as fotos: ", failure);
    }
    co_return uploaded;
}

// Sets the timer for failures that waiting may cure: network trouble, status 429 or 500 and up,
// and the blob service being unavailable. Others, such as a 403, set no timer, and the photos wait
// for the next call to uploadPendingPhotos.
void PhotoBlobSync::scheduleUploadRetry(const std::exception_ptr &failure) {
    using std::chrono::milliseconds;
    std::optional<milliseconds> serverDelay;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncNetworkException &) {
    } catch (const SyncApiException &e) {
        if (e.status != 429 && e.status < 500)
            return;
        if (e.retryAfter)
            serverDelay = milliseconds(*e.retryAfter);
    } catch (const BlobsUnavailableException &e) {
        // The photo store's own 503: the photos wait for it like for any other 503.
        if (e.retryAfter)
            serverDelay = milliseconds(*e.retryAfter);
    } catch (...) {
        return;
    }
    if (!isSignedIn())
        return;
    // With a 30 s base, a server answer of 0 s becomes 30 s and one of 7200 s becomes 3600 s. The
    // clamp needs m_retryBase to be at most one hour.
    if (serverDelay) {
        // An answer of no wait at all still waits the base delay, and no server holds
        // the photos back for more than an hour.
        m_uploadDelay = std::clamp<milliseconds>(*serverDelay, m_retryBase, std::chrono::hours(1));
    } else {
        // Doubles from the last delay, including one the server set. With a base of 30 s and a
        // maximum of 300 s, the waits are 30, 60, 120, 240 and then 300 s.
        m_uploadDelay = m_uploadDelay == milliseconds(0) ? m_retryBase : m_uploadDelay * 2;
        m_uploadDelay = std::min(m_uploadDelay, m_retryMax);
    }
    // Starting a timer that is already running restarts it, so there is at most one retry pending.
    m_uploadRetry.start(m_uploadDelay);
}

// Wraps a piece of work between beginKeepAwake and endKeepAwake. The runner holds a reference, so
// the service must outlive it. Without a token the work still runs, and there is nothing to end.
PhotoWorkRunner keepAwakePhotoWorkRunner(KeepAwakeService &keepAwake) {
    return [&keepAwake](std::function<QCoro::Task<bool>()> work) -> QCoro::Task<bool> {
        return [](auto *keepAwake, std::function<QCoro::Task<bool>()> work) -> QCoro::Task<bool> {
            const std::optional<qint64> token =
                co_await keepAwake->beginKeepAwake(QStringLiteral("Quillnest: as fotos da conta"));
            // Kept and rethrown later because co_await is not allowed inside a catch block, and
            // the token has to be ended on failure too.
            std::exception_ptr failure;
            bool done = false;
            try {
                done = co_await work();
            } catch (...) {
                failure = std::current_exception();
            }
            if (token)
                co_await keepAwake->endKeepAwake(*token);
            if (failure)
                std::rethrow_exception(failure);
            co_return done;
        }(&keepAwake, std::move(work));
    };
}

// Deletes the photo files and whatever downloads left in the incoming folder. If the folder cannot
// be determined, nothing is deleted. The database rows are not touched.
void wipePhotoFiles(PhotoFileStore &files) {
    QString folder;
    try {
        folder = files.photosFolder();
    } catch (const std::exception &e) {
        logError("fotos: não deu para limpar os arquivos que desciam: ", e);
        return;
    }
    for (const QString &name : files.listPhotoFileNames())
        deleteFileLogged(QDir(folder).filePath(name));
    // The whole folder goes, part files included; transfer makes it again for the next download.
    QDir incoming(QDir(folder).filePath(kIncomingFolder));
    if (incoming.exists() && !incoming.removeRecursively())
        logText("fotos: não deu para limpar os arquivos que desciam: ", incoming.path());
}

} // namespace qn
