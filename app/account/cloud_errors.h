#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/error.h"

namespace qn {

// An error reply of the cloud service (status 400 or above).
class SyncApiException : public Error {
public:
    SyncApiException(int status, QString error, QString message,
                     nlohmann::ordered_json details = nlohmann::ordered_json::object(),
                     std::optional<std::chrono::seconds> retryAfter = std::nullopt);
    const char *typeName() const noexcept override { return "SyncApiException"; }
    QString text() const;

    int status;
    QString error;
    QString message;
    nlohmann::ordered_json details;
    std::optional<std::chrono::seconds> retryAfter;
};

// The request never produced a usable reply. The text shows only the kind: the
// cause may carry addresses.
class SyncNetworkException : public Error {
public:
    explicit SyncNetworkException(QString kind, std::exception_ptr cause = nullptr);
    const char *typeName() const noexcept override { return "SyncNetworkException"; }
    QString text() const { return QStringLiteral("SyncNetworkException(") + kind + u')'; }

    QString kind;
    std::exception_ptr cause;
};

// A 401 that one refresh could not cure ended the session.
class SyncSessionLostException : public Error {
public:
    explicit SyncSessionLostException(QString reason);
    const char *typeName() const noexcept override { return "SyncSessionLostException"; }
    QString text() const { return QStringLiteral("SyncSessionLostException(") + reason + u')'; }

    QString reason;
};

// A call needed a session and none is held.
class SyncSignedOutException : public Error {
public:
    SyncSignedOutException()
        : Error("SyncSignedOutException") {}
    const char *typeName() const noexcept override { return "SyncSignedOutException"; }
    QString text() const { return QStringLiteral("SyncSignedOutException"); }
};

// SyncPayloadException, the payload readers' failure, is the sync room's own.

// The secure credential store failed (no keyring, a locked one, a refusal); code
// is the store's own error code, the only thing of it that is logged.
class SecureStoreException : public Error {
public:
    SecureStoreException(int code, QString detail);
    const char *typeName() const noexcept override { return "SecureStoreException"; }

    int code;
    QString detail;
};

// A received text did not have the expected shape (token replies, stored sessions).
QN_ERROR_TYPE(CloudFormatError, Error);

inline bool isTokenExpired(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncApiException &e) {
        return e.status == 401 && e.message == QLatin1String("token_expired");
    } catch (...) {
        return false;
    }
}

inline bool isFatalUnauthorized(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncApiException &e) {
        return e.status == 401 && e.message != QLatin1String("token_expired");
    } catch (...) {
        return false;
    }
}

} // namespace qn
