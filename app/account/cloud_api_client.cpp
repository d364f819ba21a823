#include "app/account/cloud_api_client.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "app/account/reply_wait.h"
#include "core/json_depth.h"
#include "core/log.h"

namespace qn {

std::optional<QByteArray> CloudReply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

CloudApiClient::CloudApiClient(Options options)
    : m_baseUrl(std::move(options.baseUrl))
    , m_http(options.httpClient)
    , m_timeout(options.timeout) {
    if (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
    if (!m_http) {
        m_ownedHttp = std::make_unique<QNetworkAccessManager>();
        m_http = m_ownedHttp.get();
    }
}

CloudApiClient::~CloudApiClient() = default;

QUrl CloudApiClient::resolveUrl(const QString &path, const QueryMap &query) const {
    QUrl url(m_baseUrl + path);
    if (query.empty())
        return url;
    // Pairs are kept in their encoded form; a given key replaces the address's own.
    QStringList pairs;
    const QString own = url.query(QUrl::FullyEncoded);
    for (const QString &pair : own.split(u'&', Qt::SkipEmptyParts)) {
        const QString key = QUrl::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8());
        if (query.find(key) == query.end())
            pairs.append(pair);
    }
    for (const auto &[key, value] : query)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                         QUrl::toPercentEncoding(value)));
    url.setQuery(pairs.join(u'&'), QUrl::TolerantMode);
    return url;
}

void CloudApiClient::guardRequest(const QString &, const QString &) {}

void ReadOnlyCloudApiClient::guardRequest(const QString &method, const QString &path) {
    const QString upper = method.toUpper();
    static const QRegularExpression allowed(
        QStringLiteral("^POST /v1/auth/(google|apple|refresh|logout)$"));
    if (upper == u"GET" || upper == u"HEAD" || allowed.match(upper + u' ' + path).hasMatch())
        return;
    const QString record = upper + u' ' + path;
    m_refused.append(record);
    logText("conta: um pedido que grava foi recusado pela conta só para olhar (", record + u')');
    throw SyncNetworkException(QStringLiteral("read_only"));
}

SyncApiException cloudNotConfigured() {
    return SyncApiException(503, QStringLiteral("unavailable"),
                            QStringLiteral("cloud_not_configured"));
}

QCoro::Task<CloudReply>
CloudApiClient::sendWithTimeout(QNetworkRequest request, QByteArray method,
                                std::optional<QByteArray> body,
                                std::optional<std::chrono::milliseconds> timeout) {
    const auto limit = timeout.value_or(m_timeout);
    // The bearer token never follows a redirect to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = body ? m_http->sendCustomRequest(request, method, *body)
                                         : m_http->sendCustomRequest(request, method);
    const ReplyOwner owner(reply.data());
    try {
        const bool head = co_await ReplyWait(reply, ReplyWait::Until::head, limit);
        if (!head)
            throw HttpTimeoutError("no reply head in time");
        const bool all = co_await ReplyWait(reply, ReplyWait::Until::finished, limit);
        if (!reply)
            throw HttpTransferError(QNetworkReply::OperationCanceledError);
        if (!all)
            throw HttpTimeoutError("no complete body in time");
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 200))
            throw HttpTransferError(reply->error());
        CloudReply result;
        result.status = status.toInt();
        result.headers = reply->rawHeaderPairs();
        result.body = reply->readAll();
        co_return result;
    } catch (...) {
        std::rethrow_exception(classifyNetworkError(std::current_exception()));
    }
}

QCoro::Task<nlohmann::ordered_json> CloudApiClient::cloudRequest(CloudRequest call) {
    guardRequest(call.method, call.path);
    if (!isConfigured())
        throw cloudNotConfigured();
    QNetworkRequest request(resolveUrl(call.path, call.query));
    request.setRawHeader("Accept", "application/json");
    if (call.token)
        request.setRawHeader("Authorization", "Bearer " + call.token->toUtf8());
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    std::optional<QByteArray> body;
    if (call.body) {
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        body = QByteArray::fromStdString(call.body->dump());
    }
    const CloudReply reply =
        co_await sendWithTimeout(std::move(request), call.method.toUtf8(), body, call.timeout);
    std::optional<nlohmann::ordered_json> decoded = decodeReplyBody(reply.body);
    if (!decoded) {
        if (reply.status < 400)
            throw SyncNetworkException(QStringLiteral("bad_response"));
        decoded = nlohmann::ordered_json{{"error", "internal"}, {"message", "bad_response"}};
    }
    if (reply.status > 399)
        throw apiErrorFromReply(reply.status, *decoded, reply.headers);
    co_return *decoded;
}

std::optional<nlohmann::ordered_json> decodeReplyBody(const QByteArray &body) {
    if (body.isEmpty())
        return nlohmann::ordered_json::object();
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError())
        return std::nullopt;
    auto parsed = parseBoundedJson<nlohmann::ordered_json>(text.toStdString());
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

SyncApiException apiErrorFromReply(int status, const nlohmann::ordered_json &body,
                                   const HeaderList &headers) {
    QString error = QStringLiteral("internal");
    QString message = QStringLiteral("bad_response");
    auto details = nlohmann::ordered_json::object();
    if (body.is_object()) {
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() == "error") {
                if (it->is_string())
                    error = QString::fromStdString(it->get<std::string>());
            } else if (it.key() == "message") {
                if (it->is_string())
                    message = QString::fromStdString(it->get<std::string>());
            } else if (jsonValueDepth(*it, kMaxJsonDepth) < kMaxJsonDepth) {
                // Copying recurses: a member nested deeper than a read body may be is left out.
                details[it.key()] = *it;
            }
        }
    }
    std::optional<std::chrono::seconds> retryAfter;
    for (const auto &[name, value] : headers) {
        if (name.compare("retry-after", Qt::CaseInsensitive) != 0)
            continue;
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QString text = QString::fromLatin1(value).trimmed();
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        if (digits.match(text).hasMatch() && ok)
            retryAfter = std::chrono::seconds(seconds);
    }
    return SyncApiException(status, error, message, details, retryAfter);
}

std::exception_ptr classifyNetworkError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncNetworkException &) {
        return error;
    } catch (const HttpTimeoutError &) {
        return std::make_exception_ptr(SyncNetworkException(QStringLiteral("timeout"), error));
    } catch (const HttpTransferError &e) {
        QString kind = QStringLiteral("client");
        switch (static_cast<QNetworkReply::NetworkError>(e.code)) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
            kind = QStringLiteral("socket");
            break;
        case QNetworkReply::SslHandshakeFailedError:
            kind = QStringLiteral("tls");
            break;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            kind = QStringLiteral("timeout");
            break;
        default:
            break;
        }
        return std::make_exception_ptr(SyncNetworkException(kind, error));
    } catch (...) {
        return error;
    }
}

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace qn
