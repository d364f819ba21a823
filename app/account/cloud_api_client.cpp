/*
 * Turns a CloudRequest into an HTTP exchange and its reply into a JSON object or a typed
 * exception. cloudRequest first runs guardRequest and the configuration check, so a refused or
 * unconfigured call fails before anything is sent. sendWithTimeout then does the transfer under a
 * time and size limit, and classifyNetworkError maps its failures to SyncNetworkException kinds.
 * The body is decoded before the status is judged, because an error reply carries its reason
 * there. ReadOnlyCloudApiClient changes this path just by overriding guardRequest.
 */
#include "app/account/cloud_api_client.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/account/reply_wait.h"
#include "core/json_depth.h"
#include "core/log.h"

namespace qn {

// Names are kept as sent, so the comparison ignores case. If a header is repeated, the first one
// wins.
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
    // Paths start with a slash, so one trailing slash is dropped to avoid a double one. A base of
    // just "/" becomes empty and so counts as not configured.
    if (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
    // A manager passed in is not owned and must outlive this client. m_http points to the one in
    // use in both cases.
    if (!m_http) {
        m_ownedHttp = std::make_unique<QNetworkAccessManager>();
        m_http = m_ownedHttp.get();
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
CloudApiClient::~CloudApiClient() = default;

// Joins base and path, then merges the query. With path "/v1/x?a=1&b=2" and query {b: 3}, a=1 is
// kept, b=2 is dropped and b=3 is appended, giving "a=1&b=3".
QUrl CloudApiClient::resolveUrl(const QString &path, const QueryMap &query) const {
    QUrl url(m_baseUrl + path);
    if (query.empty())
        return url;
    // Pairs are kept in their encoded form; a given key replaces the address's own.
    QStringList pairs;
    const QString own = url.query(QUrl::FullyEncoded);
    for (const QString &pair : own.split(u'&', Qt::SkipEmptyParts)) {
        // The keys in query are plain text, so the address's key is decoded before the lookup:
        // "a%20b" must match "a b".
        const QString key = QUrl::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8());
        if (query.find(key) == query.end())
            pairs.append(pair);
    }
    // Encoding key and value separately keeps a & or = inside a value from splitting the pair:
    // "a&b" is sent as "a%26b".
    for (const auto &[key, value] : query)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                         QUrl::toPercentEncoding(value)));
    url.setQuery(pairs.join(u'&'), QUrl::TolerantMode);
    return url;
}

void CloudApiClient::guardRequest(const QString &, const QString &) {}

// GET and HEAD pass for any path, and POST passes for the four listed auth paths. Anything else is
// recorded, logged and thrown as kind "read_only". The method is upper-cased first, so "get"
// counts as a read; the path is compared as given, so a suffix such as "/v1/auth/refresh/x" is
// refused.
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
    // The limit is given in full to each of the two waits below, so with 30 seconds a slow call
    // may take close to 60.
    const auto limit = timeout.value_or(m_timeout);
    // The bearer token never follows a redirect to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // QPointer turns null if the reply is destroyed while the coroutine is suspended, which is why
    // it is tested again after the waits.
    QPointer<QNetworkReply> reply = body ? m_http->sendCustomRequest(request, method, *body)
                                         : m_http->sendCustomRequest(request, method);
    const ReplyOwner owner(reply.data());
    // The limit counts what arrives, whatever the reply announces.
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, &tooLarge](qint64 received, qint64) {
                         // A reply of exactly 64 MiB passes; one byte more aborts it. The flag is
                         // set before abort(), which can run other handlers before it returns, and
                         // it keeps abort() from being called twice.
                         if (received > kMaxReplyBytes && !tooLarge) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    try {
        const bool head = co_await ReplyWait(reply, ReplyWait::Until::head, limit);
        if (!head)
            throw HttpTimeoutError("no reply head in time");
        const bool all = co_await ReplyWait(reply, ReplyWait::Until::finished, limit);
        // Size is checked first because abort() also leaves a cancelled error, which would
        // otherwise be reported as kind "client". The null check must come before the reply is
        // read below.
        if (tooLarge)
            throw SyncNetworkException(QStringLiteral("bad_response"));
        if (!reply)
            throw HttpTransferError(QNetworkReply::OperationCanceledError);
        if (!all)
            throw HttpTimeoutError("no complete body in time");
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Codes below 200 are connection and proxy failures, so a transfer cut off midway fails
        // even if its status was 200. Qt also reports HTTP error statuses as codes from 200 up,
        // such as 203 for a 404; those pass, so that cloudRequest can read the error body.
        if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 200))
            throw HttpTransferError(reply->error());
        CloudReply result;
        result.status = status.toInt();
        result.headers = reply->rawHeaderPairs();
        result.body = reply->readAll();
        co_return result;
    } catch (...) {
        // Throws from the block above also land here. A SyncNetworkException such as
        // "bad_response" passes through unchanged.
        std::rethrow_exception(classifyNetworkError(std::current_exception()));
    }
}

// The call is taken by value because the coroutine still needs it after it suspends. The guard
// runs before the configuration check, so a refused write is recorded even when no cloud is
// configured.
QCoro::Task<nlohmann::ordered_json> CloudApiClient::cloudRequest(CloudRequest call) {
    guardRequest(call.method, call.path);
    if (!isConfigured())
        throw cloudNotConfigured();
    QNetworkRequest request(resolveUrl(call.path, call.query));
    request.setRawHeader("Accept", "application/json");
    if (call.token)
        request.setRawHeader("Authorization", "Bearer " + call.token->toUtf8());
    // setRawHeader replaces an earlier value, so a caller's header overrides Accept or
    // Authorization, while Content-Type is set afterwards and wins when there is a body.
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    std::optional<QByteArray> body;
    if (call.body) {
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        body = QByteArray::fromStdString(call.body->dump());
    }
    const CloudReply reply =
        co_await sendWithTimeout(std::move(request), call.method.toUtf8(), body, call.timeout);
    std::optional<nlohmann::ordered_json> decoded = co_await decodeReplyBodyAway(reply.body);
    if (!decoded) {
        if (reply.status < 400)
            throw SyncNetworkException(QStringLiteral("bad_response"));
        decoded = nlohmann::ordered_json{{"error", "internal"}, {"message", "bad_response"}};
    }
    if (reply.status > 399)
        throw apiErrorFromReply(reply.status, *decoded, reply.headers);
    co_return *decoded;
}

namespace {
// The parsed value in the client's ordered form, in one pass: the parser's sorted map
// has unique keys, so each member is appended without the ordered map's linear search
// for an equal key. The depth is bounded by the parse.
nlohmann::ordered_json toOrdered(nlohmann::json &&value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        auto &members = static_cast<nlohmann::ordered_json::object_t::Container &>(
            *out.get_ptr<nlohmann::ordered_json::object_t *>());
        // The source map is sorted, so the result is in key order, not the order received:
        // {"b":1,"a":2} comes out as a, then b.
        auto &in = *value.get_ptr<nlohmann::json::object_t *>();
        members.reserve(in.size());
        // Map keys are const and have to be copied; the values can be moved.
        for (auto &[key, member] : in)
            members.emplace_back(key, toOrdered(std::move(member)));
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        auto &items = *out.get_ptr<nlohmann::ordered_json::array_t *>();
        auto &in = *value.get_ptr<nlohmann::json::array_t *>();
        items.reserve(in.size());
        for (auto &item : in)
            items.push_back(toOrdered(std::move(item)));
        return out;
    }
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return nullptr;
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    // The parser stores 5 as unsigned and -5 as signed. Keeping the two apart preserves values
    // above the signed 64-bit maximum.
    case nlohmann::json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    case nlohmann::json::value_t::string:
        return std::move(*value.get_ptr<std::string *>());
    default:
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    }
}
} // namespace

std::optional<nlohmann::ordered_json> decodeReplyBody(const QByteArray &body) {
    // A reply without a body, such as a 204, counts as an empty object, not as unreadable.
    if (body.isEmpty())
        return nlohmann::ordered_json::object();
    if (body.size() > kMaxReplyBytes)
        return std::nullopt;
    // Stateless makes a character cut off at the end count as an error; otherwise the decoder
    // would hold it back for more input and hasError would miss it.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError())
        return std::nullopt;
    // Parsed into the sorted map, whose insert is logarithmic: the ordered map's is
    // linear, so a reply with very many members would take minutes.
    auto parsed = parseBoundedJson<nlohmann::json>(text.toStdString());
    // Valid JSON that is not an object, such as [1], is refused too, since callers look up members
    // by name.
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return toOrdered(std::move(parsed));
}

// The body is taken by value so that it outlives the suspension; QByteArray shares its data, so
// the lambda's copy is cheap. A body of exactly 65536 bytes already goes to the background.
QCoro::Task<std::optional<nlohmann::ordered_json>> decodeReplyBodyAway(QByteArray body) {
    // Small replies are read at once; a large one must not hold the window.
    if (body.size() < kReplyBytesReadInPlace)
        co_return decodeReplyBody(body);
    co_return co_await QtConcurrent::run([body] { return decodeReplyBody(body); });
}

SyncApiException apiErrorFromReply(int status, const nlohmann::ordered_json &body,
                                   const HeaderList &headers) {
    QString error = QStringLiteral("internal");
    QString message = QStringLiteral("bad_response");
    auto details = nlohmann::ordered_json::object();
    if (body.is_object()) {
        const auto text = [&body](const char *key) -> std::optional<QString> {
            const auto it = body.find(key);
            if (it == body.end() || !it->is_string())
                return std::nullopt;
            return QString::fromStdString(it->get<std::string>());
        };
        // Each field falls back on its own: {"error":"busy"} gives "busy" with the message
        // "bad_response".
        error = text("error").value_or(error);
        message = text("message").value_or(message);
        // Only the members a caller reads are kept, and only as numbers: copying every
        // member of a wide reply costs time for nothing.
        for (const char *key : kErrorDetailKeys) {
            const auto it = body.find(key);
            if (it != body.end() && it->is_number())
                details[key] = *it;
        }
    }
    std::optional<std::chrono::seconds> retryAfter;
    for (const auto &[name, value] : headers) {
        if (name.compare("retry-after", Qt::CaseInsensitive) != 0)
            continue;
        // toLongLong also accepts a sign, so the pattern rules out "-5", while ok rules out
        // numbers too large to hold. "120" gives 120 seconds; a date gives no delay. If the header
        // is repeated, the last usable value wins.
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
        // Rethrowing is how the type behind an exception_ptr is found. The new exceptions keep the
        // original as their cause.
        std::rethrow_exception(error);
    } catch (const SyncNetworkException &) {
        return error;
    } catch (const HttpTimeoutError &) {
        return std::make_exception_ptr(SyncNetworkException(QStringLiteral("timeout"), error));
    } catch (const HttpTransferError &e) {
        // The fallback for codes not listed below, including a cancelled operation.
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

// The 32-byte digest becomes 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace qn
