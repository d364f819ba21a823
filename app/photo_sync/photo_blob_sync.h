#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/account/shared_result.h"
#include "core/state_container.h"

#include "app/photos/blob_availability.h"

namespace qn {

class AccountService;
class KeepAwakeService;
class JournalChangeRecorder;
class JournalDatabase;
class PhotoBlobClient;
class PhotoFileStore;

// One photo's availability as the tiles and the viewer watch it; none = not known yet.
class BlobAvailabilityValue final : public StateContainer<std::optional<BlobAvailability>> {
public:
    BlobAvailabilityValue()
        : StateContainer(std::nullopt) {}
    void set(std::optional<BlobAvailability> value) { emitState(value); }
};

// The photo table's row as photo sync reads it.
struct PhotoBlobRow {
    std::int64_t id = 0;
    QString uid;
    QString fileName;
    std::optional<QString> blobId;
    std::optional<QString> sha256;
    QString hlc;
};

// Runs one transfer; the registered one keeps the computer awake meanwhile.
using PhotoWorkRunner = std::function<QCoro::Task<bool>(std::function<QCoro::Task<bool>()>)>;
// Keeps the computer awake while the work runs, when the host grants it; the work's
// failure passes on after the activity has ended.
PhotoWorkRunner keepAwakePhotoWorkRunner(KeepAwakeService &keepAwake);

// Uploads the files of local photos that have no blob yet, downloads the files of
// photos that came from other computers, and keeps each photo's availability. One
// for the process, on the UI thread.
class PhotoBlobSync {
public:
    struct Parts {
        JournalDatabase &db;
        JournalChangeRecorder &recorder;
        PhotoFileStore &files;
        PhotoBlobClient &client;
        AccountService &account;
        PhotoWorkRunner runner; // none: the work runs as it is
        // An upload pass that the service or the network refused runs again by itself:
        // after the service's retry-after, else after a delay doubling up to the most.
        std::chrono::milliseconds retryBase{2000};
        std::chrono::milliseconds retryMax{60000};
    };
    explicit PhotoBlobSync(Parts parts);
    ~PhotoBlobSync();

    BlobAvailabilityValue &availabilityOf(const QString &uid);
    void setAvailability(const QString &uid, BlobAvailability value);
    void resetAvailability();

    // The download shared by every caller that asks for the same photo meanwhile.
    QCoro::Task<BlobAvailability> ensureDownload(QString uid);
    // Downloads one photo, whether or not another download of it runs.
    QCoro::Task<BlobAvailability> downloadPhoto(QString uid);
    // Tries each listed photo in turn, sharing downloads in flight.
    QCoro::Task<> downloadMissingPhotos(QStringList uids);
    // Starts a download of each photo last seen failed or not arrived (not awaited).
    void retryMissingPhotos();
    // The number of photos uploaded in this pass.
    QCoro::Task<int> uploadPendingPhotos();

    bool isSignedIn() const;
    bool isUploading() const { return m_uploading; }
    bool isUploadRetryScheduled() const { return m_uploadRetry.isActive(); }
    std::chrono::milliseconds uploadRetryDelay() const { return m_uploadDelay; }
    int activeDownloads() const { return m_activeDownloads; }
    int waitingDownloads() const { return static_cast<int>(m_slotWaiters.size()); }
    bool hasDownloadInFlight(const QString &uid) const { return m_inFlight.count(uid) > 0; }

    QCoro::Task<std::optional<PhotoBlobRow>> photoRowByUid(QString uid);
    QCoro::Task<std::vector<PhotoBlobRow>> photosWithoutBlob();
    // Photos whose file is here and that no blob holds yet: not sent, for sign-out.
    QCoro::Task<int> countUnsentPhotos();

private:
    QCoro::Task<> acquireDownloadSlot();
    void releaseDownloadSlot();
    SharedResult<BlobAvailability> startShared(const QString &uid);
    QCoro::Task<> runShared(QString uid, SharedResult<BlobAvailability> result);
    QCoro::Task<BlobAvailability> transfer(PhotoBlobRow row);
    QCoro::Task<> recordPhotoBlob(std::int64_t rowId, QString blobId, QString sha256);
    QCoro::Task<bool> runWork(std::function<QCoro::Task<bool>()> work);
    // After a pass that failed: the next one when the failure may pass, else none.
    void scheduleUploadRetry(const std::exception_ptr &failure);

    JournalDatabase &m_db;
    JournalChangeRecorder &m_recorder;
    PhotoFileStore &m_files;
    PhotoBlobClient &m_client;
    AccountService &m_account;
    PhotoWorkRunner m_runner;

    std::map<QString, std::unique_ptr<BlobAvailabilityValue>> m_availability;
    std::map<QString, SharedResult<BlobAvailability>> m_inFlight;
    std::deque<std::shared_ptr<SharedResult<Done>>> m_slotWaiters;
    int m_activeDownloads = 0;
    bool m_uploading = false;
    std::chrono::milliseconds m_retryBase;
    std::chrono::milliseconds m_retryMax;
    std::chrono::milliseconds m_uploadDelay{0};
    QTimer m_uploadRetry;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Deletes every file of the photos folder and the downloads under way, for a journal
// that is being emptied; failures are logged and the rest goes on.
void wipePhotoFiles(PhotoFileStore &files);

} // namespace qn
