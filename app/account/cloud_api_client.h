#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "app/account/cloud_errors.h"

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

namespace qn {

using QueryMap = std::map<QString, QString>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One JSON call as the callers give it.
struct CloudRequest {
    QString method;
    QString path;
    QueryMap query;
    HeaderList headers;
    std::optional<QString> token;
    std::optional<nlohmann::ordered_json> body;
    std::optional<std::chrono::milliseconds> timeout;

    CloudRequest(QString method, QString path)
        : method(std::move(method))
        , path(std::move(path)) {}
    CloudRequest &withToken(QString value) {
        token = std::move(value);
        return *this;
    }
    CloudRequest &withBody(nlohmann::ordered_json value) {
        body = std::move(value);
        return *this;
    }
    CloudRequest &withQuery(QueryMap value) {
        query = std::move(value);
        return *this;
    }
    CloudRequest &withHeader(QByteArray name, QByteArray value) {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
    CloudRequest &withTimeout(std::chrono::milliseconds value) {
        timeout = value;
        return *this;
    }
};

// A complete reply: status, headers (names as sent) and the body bytes.
struct CloudReply {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// The one HTTP client of the cloud service. An empty base address means the cloud
// is not configured: every call then fails as the service's "not configured" reply
// would, before anything is sent.
class CloudApiClient {
public:
    struct Options {
        QString baseUrl;
        QNetworkAccessManager *httpClient = nullptr; // none: the client owns one
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };
    explicit CloudApiClient(Options options);
    virtual ~CloudApiClient();

    const QString &baseUrl() const { return m_baseUrl; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    QNetworkAccessManager &httpClient() const { return *m_http; }
    bool isConfigured() const { return !m_baseUrl.isEmpty(); }

    QUrl resolveUrl(const QString &path, const QueryMap &query = {}) const;

    // Sends one JSON call and gives the reply object; SyncApiException for an error
    // status, SyncNetworkException for a transport failure or an unreadable success.
    QCoro::Task<nlohmann::ordered_json> cloudRequest(CloudRequest request);
    // Sends a built request; the head and then the body each within the limit.
    QCoro::Task<CloudReply> sendWithTimeout(QNetworkRequest request, QByteArray method,
                                            std::optional<QByteArray> body,
                                            std::optional<std::chrono::milliseconds> timeout = {});

protected:
    // Every request passes here first; the read-only variant refuses writes.
    virtual void guardRequest(const QString &method, const QString &path);

private:
    QString m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_ownedHttp;
    QNetworkAccessManager *m_http;
    std::chrono::milliseconds m_timeout;
};

// A client for a look-only account: lets through reads and the sign-in calls only.
class ReadOnlyCloudApiClient final : public CloudApiClient {
public:
    using CloudApiClient::CloudApiClient;
    const QStringList &refusedRequests() const { return m_refused; }

protected:
    void guardRequest(const QString &method, const QString &path) override;

private:
    QStringList m_refused;
};

// The most of a JSON reply that is read: a pull page of 500 records at their largest,
// with room for escapes.
inline constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;
// Below this size a reply is decoded where it arrives; above it, in the background.
inline constexpr qint64 kReplyBytesReadInPlace = 64 * 1024;
// The members of an error reply beside "error" and "message" that callers read.
inline constexpr std::array<const char *, 2> kErrorDetailKeys{"index", "server_time"};

// The reply body as a map: empty gives {}, a JSON object itself; nullopt when the
// bytes are not strict UTF-8 JSON of an object, or more than kMaxReplyBytes.
std::optional<nlohmann::ordered_json> decodeReplyBody(const QByteArray &body);
// The same, off the UI thread for a large body.
QCoro::Task<std::optional<nlohmann::ordered_json>> decodeReplyBodyAway(QByteArray body);
SyncApiException apiErrorFromReply(int status, const nlohmann::ordered_json &body,
                                   const HeaderList &headers);
// A failure of the transfer as the exception to raise; others pass unchanged.
std::exception_ptr classifyNetworkError(std::exception_ptr error);
QString sha256Hex(const QByteArray &bytes);

// The cloud's not-configured answer, given without sending anything.
SyncApiException cloudNotConfigured();

// Internal failure carrying the HTTP client's own error code, classified later.
class HttpTransferError : public Error {
public:
    HttpTransferError(int code)
        : Error("HttpTransferError")
        , code(code) {}
    const char *typeName() const noexcept override { return "HttpTransferError"; }
    int code; // QNetworkReply::NetworkError
};
QN_ERROR_TYPE(HttpTimeoutError, Error);

} // namespace qn
