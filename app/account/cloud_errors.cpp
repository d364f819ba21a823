/*
 * Constructors that give the base Error just the type's name and keep specifics such as status,
 * kind or reason in fields, which handlers test instead of parsing a message.
 */
#include "app/account/cloud_errors.h"

namespace qn {

SyncApiException::SyncApiException(int status, QString error, QString message,
                                   nlohmann::ordered_json details,
                                   std::optional<std::chrono::seconds> retryAfter)
    : Error("SyncApiException")
    , status(status)
    , error(std::move(error))
    , message(std::move(message))
    , details(std::move(details))
    , retryAfter(retryAfter) {}

QString SyncApiException::text() const {
    // The two texts go into one arg call so they are filled in together: a "%3" inside error stays
    // literal instead of being replaced by message.
    return QStringLiteral("SyncApiException(%1 %2: %3)").arg(status).arg(error, message);
}

SyncNetworkException::SyncNetworkException(QString kind, std::exception_ptr cause)
    : Error("SyncNetworkException")
    , kind(std::move(kind))
    , cause(std::move(cause)) {}

SyncSessionLostException::SyncSessionLostException(QString reason)
    : Error("SyncSessionLostException")
    , reason(std::move(reason)) {}

SecureStoreException::SecureStoreException(int code, QString detail)
    : Error("SecureStoreException")
    , code(code)
    , detail(std::move(detail)) {}

} // namespace qn
