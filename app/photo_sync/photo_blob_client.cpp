/*
 * Sends photo files to the server's blob store and fetches them back, as coroutines. An upload is
 * first hashed and measured on a worker, then goes as one request or in parts, depending on its
 * size. Uploads and downloads both run through runBlobCall, which hands them a token and a ticket.
 * The ticket names the user the call belongs to: a change of user aborts the transfer under way
 * and also stops an upload between two parts. Fields of a reply are checked before they are used,
 * and a download counts only once its hash matches.
 */
#include "app/photo_sync/photo_blob_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "app/account/cloud_api_client.h"
#include "app/account/reply_wait.h"
#include "app/sync/sync_payload.h"
#include "core/worker.h"

namespace qn {
namespace {

const QString kBlobApp = QStringLiteral("quillnest");
constexpr qint64 kChunk = 256 * 1024;
constexpr qsizetype kErrorBodyLimit = 64 * 1024;

QString blobsPath() {
    return QStringLiteral("/v1/blobs/") + kBlobApp;
}

// One server-given id as one path segment: nothing in it can leave its segment.
QString segment(const QString &id) {
    // A slash in the id is encoded as well: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The bytes [start, end) of a file as a read-only device, read as the body streams.
class FileSliceDevice final : public QIODevice {
public:
    FileSliceDevice(const QString &path, qint64 start, qint64 end)
        : m_file(path)
        , m_start(start)
        , m_end(end) {}

    bool open(OpenMode mode) override {
        // The file is placed at the start of the slice before the device opens, because readData
        // goes by the file's own position.
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_start))
            return false;
        return QIODevice::open(mode);
    }
    void close() override {
        m_file.close();
        QIODevice::close();
    }
    // A random-access device of known size can be rewound by the network stack, which then need
    // not hold the whole body in memory first.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_end - m_start; }
    // Positions count from the start of the slice. For the bytes [8, 20) the size is 12, and
    // seek(5) puts the file at 13; seek(12) is still allowed and stands at the end.
    bool seek(qint64 pos) override {
        if (pos < 0 || pos > size() || !m_file.seek(m_start + pos))
            return false;
        return QIODevice::seek(pos);
    }
    bool atEnd() const override { return pos() >= size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // Reads stop at the end of the slice, not of the file: for [8, 20) with the file at 18, a
        // request for 100 bytes gets 2. Without this a part would run on into the bytes of the
        // next one.
        const qint64 left = m_end - m_file.pos();
        if (left <= 0)
            return 0;
        return m_file.read(data, std::min(left, maxSize));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_start;
    qint64 m_end;
};

// A reply that went before its answer could be read is a failed call.
void requireAlive(const ReplyOwner &reply) {
    if (!reply.get())
        throw SyncNetworkException(QStringLiteral("client"));
}

// A missing key and a value of another type fail alike; a number written as 12.0 is not an integer
// here.
std::int64_t requireInt(const nlohmann::ordered_json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        throw SyncNetworkException(QStringLiteral("bad_response"));
    return it->get<std::int64_t>();
}

QString requireText(const nlohmann::ordered_json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        throw SyncNetworkException(QStringLiteral("bad_response"));
    return QString::fromStdString(it->get<std::string>());
}

// Peers keep a photo's blob reference only in this form; any other id would mark the
// photo sent while no other computer could ever fetch it.
QString requireBlobId(const nlohmann::ordered_json &body) {
    QString id = requireText(body, "blob_id");
    if (!isBlobIdText(id))
        throw SyncNetworkException(QStringLiteral("bad_response"));
    return id;
}

int statusOf(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers connection and proxy errors below 200, and errors that stem from the server's
    // answer above it. A 404 (ContentNotFoundError, 203) is therefore returned as a status, while
    // a connection closed after the head (RemoteHostClosedError, 2) throws although a status is
    // there.
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 200))
        throw HttpTransferError(reply->error());
    return status.toInt();
}

} // namespace

bool isBlobsUnavailable(const std::exception_ptr &error) {
    // Both the status and the code must match, so a 503 for another reason does not count.
    const auto api = apiStatusOf(error);
    return api && api->first == 503 && api->second == QLatin1String("blobs_unavailable");
}

std::optional<std::chrono::seconds> retryAfterOf(const std::exception_ptr &error) {
    try {
        // Rethrowing is how the type behind an exception_ptr is reached. The pointer must hold an
        // exception, as rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const SyncApiException &e) {
        return e.retryAfter;
    } catch (...) {
        return std::nullopt;
    }
}

QString sha256OfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("the photo file cannot be read");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the device piece by piece up to its end, so the photo is never held in memory
    // whole.
    if (!hash.addData(&file))
        throw Error("the photo file cannot be read");
    return QString::fromLatin1(hash.result().toHex());
}

PhotoBlobClient::PhotoBlobClient(CloudApiClient &client, AccountService &account, Options options)
    : m_client(client)
    , m_account(account)
    , m_options(options) {}

// Fixes the user of this moment in the ticket; the later checks compare against it.
BlobCallTicket PhotoBlobClient::newCallTicket() const {
    return BlobCallTicket{0, m_account.userId()};
}

void PhotoBlobClient::ensureSameUser(const BlobCallTicket &ticket) const {
    // Signing out counts as a change too, since having no user differs from the ticket's user.
    if (m_account.userId() != ticket.userId)
        throw BlobCanceledException("BlobCanceledException");
}

Subscription PhotoBlobClient::abortOnUserChange(QNetworkReply *reply,
                                                const BlobCallTicket &ticket) {
    // The pointer turns null when the reply is deleted, so a user change that comes later finds
    // nothing to abort.
    QPointer<QNetworkReply> guarded(reply);
    const std::optional<QString> owner = ticket.userId;
    return m_account.userStream().subscribe(
        [guarded, owner](const std::optional<AccountUser> &user) {
            const std::optional<QString> now = user ? std::optional(user->id) : std::nullopt;
            // Aborting makes the reply report OperationCanceledError, which the error handlers of
            // sendFileRange and fetchInto turn into a cancelled call.
            if (guarded && now != owner && !guarded->isFinished())
                guarded->abort();
        });
}

QCoro::Task<BlobUploadResult> PhotoBlobClient::uploadPhotoBlob(QString path) {
    const QString file = path;
    // Reading the whole file would block the calling thread, so a worker does it. The file must
    // then stay unchanged until the upload ends, because this hash and size describe the bytes
    // that are sent later.
    const std::pair<QString, qint64> digest = co_await runOnWorker([file] {
        const QString hex = sha256OfFile(file);
        return std::pair<QString, qint64>(hex, QFile(file).size());
    });
    const QString sha = digest.first;
    const qint64 size = digest.second;
    // A file of exactly the limit still goes as a single request.
    const bool multipart = size > m_options.singleUploadLimit;
    // The token comes in as an argument while the file's facts are captured by value, so the call
    // can run with another token without hashing the file again.
    std::function<QCoro::Task<BlobUploadResult>(QString, BlobCallTicket)> call =
        [this, file, sha, size, multipart](QString token, BlobCallTicket ticket) {
            return multipart ? multipartUpload(file, sha, size, std::move(token), ticket)
                             : singleUpload(file, sha, size, std::move(token), ticket);
        };
    BlobUploadResult result = co_await runBlobCall(std::move(call));
    co_return result;
}

QCoro::Task<nlohmann::ordered_json>
PhotoBlobClient::sendFileRange(QString method, QString path, QString file, std::int64_t start,
                               std::int64_t end, QByteArray contentType, QString token,
                               QByteArray sha, BlobCallTicket ticket) {
    if (!m_client.isConfigured())
        throw cloudNotConfigured();
    auto body = std::make_unique<FileSliceDevice>(file, start, end);
    if (!body->open(QIODevice::ReadOnly))
        throw Error("the photo file cannot be read");
    QNetworkRequest request(m_client.resolveUrl(path));
    // Redirects are not followed, so the bearer token and the photo go only to the address
    // resolved here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(end - start));
    if (!sha.isEmpty())
        request.setRawHeader("X-Blob-Sha256", sha);
    ReplyOwner reply(m_client.httpClient().sendCustomRequest(request, method.toUtf8(), body.get()));
    // The network stack reads the body until the reply is gone, which an aborted reply
    // is only later: the reply owns it.
    body.release()->setParent(reply.get());
    bool canceled = false;
    // An aborted reply ends the wait much as a broken connection does; this flag is what tells the
    // two apart afterwards.
    QObject::connect(reply.get(), &QNetworkReply::errorOccurred, reply.get(),
                     [&canceled](QNetworkReply::NetworkError code) {
                         if (code == QNetworkReply::OperationCanceledError)
                             canceled = true;
                     });
    Subscription cancel = abortOnUserChange(reply.get(), ticket);
    int status = 0;
    QByteArray replyBody;
    try {
        // The reply's head is awaited while the body is still going up, so this wait gets the long
        // transfer timeout. What remains is a short answer, for which the client's usual timeout
        // is enough.
        if (!co_await ReplyWait(reply.get(), ReplyWait::Until::head, m_options.transferTimeout))
            throw HttpTimeoutError("no reply head in time");
        if (!co_await ReplyWait(reply.get(), ReplyWait::Until::finished, m_client.timeout()))
            throw HttpTimeoutError("no complete body in time");
        requireAlive(reply);
        // This must come before statusOf, which would report the abort as a transfer error: its
        // code, 5, is below 200.
        if (canceled)
            throw BlobCanceledException("BlobCanceledException");
        status = statusOf(reply.get());
        // At most 64 KiB of the answer is read, whether it is a success or an error.
        replyBody = reply->read(kErrorBodyLimit);
    } catch (const BlobCanceledException &) {
        throw;
    } catch (...) {
        // Once the call is cancelled, whatever else went wrong on the way is reported as the
        // cancellation, not as a network failure.
        if (canceled)
            throw BlobCanceledException("BlobCanceledException");
        std::rethrow_exception(classifyNetworkError(std::current_exception()));
    }
    std::optional<nlohmann::ordered_json> decoded = decodeReplyBody(replyBody);
    // The status is judged before the body, so an error reply whose body cannot be decoded still
    // gives an API error with its status, built on an empty object.
    if (status > 399)
        throw apiErrorFromReply(status, decoded.value_or(nlohmann::ordered_json::object()),
                                reply->rawHeaderPairs());
    if (!decoded)
        throw SyncNetworkException(QStringLiteral("bad_response"));
    co_return *decoded;
}

QCoro::Task<BlobUploadResult> PhotoBlobClient::singleUpload(QString path, QString sha,
                                                            std::int64_t size, QString token,
                                                            BlobCallTicket ticket) {
    const nlohmann::ordered_json reply =
        co_await sendFileRange(QStringLiteral("POST"), blobsPath(), path, 0, size, "image/jpeg",
                               token, sha.toLatin1(), ticket);
    const QString blobId = requireBlobId(reply);
    // Only the presence and type of the size are required; its value is not used.
    requireInt(reply, "size");
    co_return BlobUploadResult{blobId, sha};
}

// Opens the upload, sends the parts one after another and completes it with the list of their
// tags. A failure once the parts have begun leads to a DELETE of the upload before that failure
// goes on to the caller.
QCoro::Task<BlobUploadResult> PhotoBlobClient::multipartUpload(QString path, QString sha,
                                                               std::int64_t size, QString token,
                                                               BlobCallTicket ticket) {
    CloudRequest begin(QStringLiteral("POST"), blobsPath() + QStringLiteral("/multipart"));
    begin.withToken(token)
        .withHeader("Content-Type", "image/jpeg")
        .withHeader("X-Blob-Sha256", sha.toLatin1());
    const nlohmann::ordered_json started = co_await m_client.cloudRequest(std::move(begin));
    // This id only serves to build the addresses of the upload. The one handed back comes from the
    // completing reply and must pass the stricter requireBlobId.
    const QString blobId = requireText(started, "blob_id");
    const QString uploadId = requireText(started, "upload_id");
    std::int64_t partSize = kDefaultPartSize;
    if (started.contains("part_size"))
        partSize = requireInt(started, "part_size");
    // With a part size of zero the offset would never advance and the loop below would not end.
    if (partSize <= 0)
        throw SyncNetworkException(QStringLiteral("bad_response"));
    const QString uploadPath =
        blobsPath() + QStringLiteral("/multipart/") + segment(blobId) + u'/' + segment(uploadId);
    // The failure is kept in a variable because a coroutine cannot co_await inside a catch
    // handler, and the DELETE has to be awaited.
    std::exception_ptr failure;
    try {
        auto parts = nlohmann::ordered_json::array();
        std::int64_t offset = 0;
        int number = 1;
        while (offset < size) {
            ensureSameUser(ticket);
            // The last part takes what is left: 25 bytes in parts of 10 go as [0, 10), [10, 20)
            // and [20, 25), numbered 1, 2 and 3.
            const std::int64_t end = std::min(offset + partSize, size);
            const nlohmann::ordered_json part = co_await sendFileRange(
                QStringLiteral("PUT"), uploadPath + u'/' + QString::number(number), path, offset,
                end, "application/octet-stream", token, {}, ticket);
            const auto partNo = part.find("part");
            const auto etag = part.find("etag");
            if (partNo == part.end() || etag == part.end())
                throw SyncNetworkException(QStringLiteral("bad_response"));
            // The server's part number and tag go back just as they came, whatever their JSON
            // type.
            parts.push_back({{"part", *partNo}, {"etag", *etag}});
            ++number;
            offset = end;
        }
        // The completing request is not given the ticket, so the user is compared once more right
        // before it.
        ensureSameUser(ticket);
        CloudRequest complete(QStringLiteral("POST"), uploadPath + QStringLiteral("/complete"));
        complete.withToken(token).withBody({{"parts", parts}});
        const nlohmann::ordered_json done = co_await m_client.cloudRequest(std::move(complete));
        const QString finalId = requireBlobId(done);
        requireInt(done, "size");
        co_return BlobUploadResult{finalId, sha};
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        CloudRequest abort(QStringLiteral("DELETE"), uploadPath);
        // This is still the token the upload was opened with, also when the user has changed
        // since.
        abort.withToken(token);
        co_await m_client.cloudRequest(std::move(abort));
    } catch (...) {
        // The upload's own failure is the one that counts.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> PhotoBlobClient::downloadPhotoBlob(QString blobId, QString sha256,
                                                     QString target) {
    std::function<QCoro::Task<bool>(QString, BlobCallTicket)> call =
        [this, blobId, sha256, target](QString token, BlobCallTicket ticket) {
            return fetchInto(blobId, sha256, target, std::move(token), ticket);
        };
    const bool fetched = co_await runBlobCall(std::move(call));
    co_return fetched;
}

// Gives true when target holds a photo with the expected hash and false when the server answers
// 304; other outcomes throw. Unless the result is true, target is removed.
QCoro::Task<bool> PhotoBlobClient::fetchInto(QString blobId, QString sha256, QString target,
                                             QString token, BlobCallTicket ticket) {
    if (!m_client.isConfigured())
        throw cloudNotConfigured();
    // A photo of the journal: for this user's eyes only.
    QFile out(target);
    // Opening empties whatever stood at target, before the request is even sent.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error("the download file cannot be written");
    // Clears up on every way out, exceptions and the early co_return included. It is declared
    // after the file it refers to, so it is destroyed first and the file is still there to be
    // closed and removed.
    struct Leftover {
        QFile &file;
        bool keep = false;
        ~Leftover() {
            if (!keep) {
                file.close();
                file.remove();
            }
        }
    } leftover{out};

    QNetworkRequest request(m_client.resolveUrl(blobsPath() + u'/' + segment(blobId)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    ReplyOwner reply(m_client.httpClient().get(request));

    // The body goes to the file in bounded chunks as it comes; the size limit counts
    // what was received, whatever the server announced.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray errorBody;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool canceled = false;
    const std::int64_t limit = m_options.maxDownloadBytes;
    // Takes in what has arrived so far: on readyRead, and once more after the reply has finished,
    // for bytes still waiting then. The body of a success goes to the file and the hash, that of
    // another status to errorBody.
    auto drain = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool success = status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (chunk.isEmpty())
                break;
            if (!success) {
                // Beyond the limit the error text is still read but dropped, so it does not pile
                // up in the reply.
                if (errorBody.size() < kErrorBodyLimit)
                    errorBody.append(chunk.left(kErrorBodyLimit - errorBody.size()));
                continue;
            }
            received += chunk.size();
            // A photo of exactly the limit passes. The chunk that goes beyond it is not written,
            // so the file never grows past the limit.
            if (received > limit) {
                // The flag is set before the abort because abort() runs the error handler at once,
                // which would otherwise take this for a cancelled call.
                tooLarge = true;
                reply->abort();
                return;
            }
            hash.addData(chunk);
            if (out.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
                return;
            }
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    QObject::connect(reply.get(), &QNetworkReply::errorOccurred, reply.get(),
                     [&canceled, &tooLarge, &writeFailed](QNetworkReply::NetworkError code) {
                         if (code == QNetworkReply::OperationCanceledError && !tooLarge &&
                             !writeFailed)
                             canceled = true;
                     });
    Subscription cancel = abortOnUserChange(reply.get(), ticket);
    int status = 0;
    try {
        if (!co_await ReplyWait(reply.get(), ReplyWait::Until::finished, m_options.transferTimeout))
            throw HttpTimeoutError("no complete body in time");
        requireAlive(reply);
        if (!tooLarge && !writeFailed && !canceled)
            drain();
        // The flags are read before statusOf, since each of these ends has aborted the reply and
        // would otherwise surface as a transfer error.
        if (tooLarge)
            throw BlobTooLargeException("BlobTooLargeException");
        if (writeFailed)
            throw Error("the download file cannot be written");
        if (canceled)
            throw BlobCanceledException("BlobCanceledException");
        status = statusOf(reply.get());
    } catch (const Error &) {
        auto error = std::current_exception();
        std::rethrow_exception(classifyNetworkError(error));
    }
    // Nothing was written in this case, and the empty file is removed on the way out.
    if (status == 304)
        co_return false;
    if (status > 399) {
        const auto decoded = decodeReplyBody(errorBody);
        throw apiErrorFromReply(status,
                                decoded.value_or(nlohmann::ordered_json{
                                    {"error", "internal"}, {"message", "bad_response"}}),
                                reply->rawHeaderPairs());
    }
    // QFile buffers its writes, so a full disk may show only here.
    if (!out.flush())
        throw Error("the download file cannot be written");
    // The expected hash must be in lower-case hex, as toHex writes it and the comparison is
    // case-sensitive.
    if (QString::fromLatin1(hash.result().toHex()) != sha256)
        throw BlobHashMismatchException("BlobHashMismatchException");
    out.close();
    // Set last, so the file stays only after the flush and the hash check have passed.
    leftover.keep = true;
    co_return true;
}

} // namespace qn
