#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/account_service.h"
#include "core/error.h"

class QNetworkReply;

namespace qn {

class CloudApiClient;

// The photo store is switched off or down; keeps the service's retry-after, if any.
class BlobsUnavailableException : public Error {
public:
    explicit BlobsUnavailableException(
        std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : Error("BlobsUnavailableException")
        , retryAfter(retryAfter) {}
    const char *typeName() const noexcept override { return "BlobsUnavailableException"; }
    std::optional<std::chrono::seconds> retryAfter;
};
QN_ERROR_TYPE(BlobHashMismatchException, Error);
QN_ERROR_TYPE(BlobCanceledException, Error);
// A download larger than the client accepts; counted on the bytes received.
QN_ERROR_TYPE(BlobTooLargeException, Error);

enum class BlobServiceAvailability { unknown, available, unavailable };

// The signed-in user when one blob call began.
struct BlobCallTicket {
    std::int64_t bytes = 0;
    std::optional<QString> userId;
};

struct BlobUploadResult {
    QString blobId;
    QString sha256;
};

inline constexpr std::int64_t kSingleUploadLimit = 104'857'600;
inline constexpr std::int64_t kDefaultPartSize = 10'485'760;

// True for the 503 the blob service gives while it is switched off.
bool isBlobsUnavailable(const std::exception_ptr &error);
// The retry-after of an error reply, none for other failures.
std::optional<std::chrono::seconds> retryAfterOf(const std::exception_ptr &error);
// Lower-case hex SHA-256 of a file, read in chunks.
QString sha256OfFile(const QString &path);

// The blob service's side of photo sync: every call runs through the account's
// authorised call, bound to the user it began for. Bodies stream from and to files.
class PhotoBlobClient {
public:
    struct Options {
        std::chrono::milliseconds transferTimeout = std::chrono::seconds(600);
        std::int64_t singleUploadLimit = kSingleUploadLimit;
        // Downloads beyond this many received bytes are refused.
        std::int64_t maxDownloadBytes = std::int64_t(4) * 1024 * 1024 * 1024;
    };
    PhotoBlobClient(CloudApiClient &client, AccountService &account, Options options);
    PhotoBlobClient(CloudApiClient &client, AccountService &account)
        : PhotoBlobClient(client, account, Options{}) {}

    BlobServiceAvailability serviceAvailability() const { return m_availability; }
    int activeBlobCalls() const { return m_activeCalls; }

    BlobCallTicket newCallTicket() const;
    void ensureSameUser(const BlobCallTicket &ticket) const;

    QCoro::Task<BlobUploadResult> uploadPhotoBlob(QString path);
    // Streams the blob into target, checking its SHA-256; false for a 304. Nothing is
    // left at target unless it succeeds.
    QCoro::Task<bool> downloadPhotoBlob(QString blobId, QString sha256, QString target);

    template <class T>
    QCoro::Task<T> runBlobCall(std::function<QCoro::Task<T>(QString, BlobCallTicket)> call);

private:
    QCoro::Task<BlobUploadResult> singleUpload(QString path, QString sha, std::int64_t size,
                                               QString token, BlobCallTicket ticket);
    QCoro::Task<BlobUploadResult> multipartUpload(QString path, QString sha, std::int64_t size,
                                                  QString token, BlobCallTicket ticket);
    // Sends a file range as the body and reads the whole (small) reply.
    QCoro::Task<nlohmann::ordered_json> sendFileRange(QString method, QString path, QString file,
                                                      std::int64_t start, std::int64_t end,
                                                      QByteArray contentType, QString token,
                                                      QByteArray sha, BlobCallTicket ticket);
    QCoro::Task<bool> fetchInto(QString blobId, QString sha256, QString target, QString token,
                                BlobCallTicket ticket);
    // Aborts the reply when the signed-in user moves away from the ticket's.
    Subscription abortOnUserChange(QNetworkReply *reply, const BlobCallTicket &ticket);
    void setServiceAvailability(BlobServiceAvailability value) { m_availability = value; }

    CloudApiClient &m_client;
    AccountService &m_account;
    Options m_options;
    BlobServiceAvailability m_availability = BlobServiceAvailability::unknown;
    int m_activeCalls = 0;
};

template <class T>
QCoro::Task<T>
PhotoBlobClient::runBlobCall(std::function<QCoro::Task<T>(QString, BlobCallTicket)> call) {
    const BlobCallTicket ticket = newCallTicket();
    ensureSameUser(ticket);
    struct Counted {
        int &calls;
        explicit Counted(int &n)
            : calls(n) {
            ++calls;
        }
        ~Counted() { --calls; }
    } counted(m_activeCalls);
    std::exception_ptr failure;
    try {
        std::function<QCoro::Task<T>(QString)> bound = [call, ticket](QString token) {
            return call(std::move(token), ticket);
        };
        T result = co_await m_account.authorizedCall<T>(std::move(bound));
        setServiceAvailability(BlobServiceAvailability::available);
        ensureSameUser(ticket);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isBlobsUnavailable(failure)) {
        setServiceAvailability(BlobServiceAvailability::unavailable);
        throw BlobsUnavailableException(retryAfterOf(failure));
    }
    std::rethrow_exception(failure);
}

} // namespace qn
