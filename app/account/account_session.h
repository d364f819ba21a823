#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace qn {

struct AccountUser {
    QString id;
    std::optional<QString> displayName;
    std::optional<QString> email;
    friend bool operator==(const AccountUser &, const AccountUser &) = default;
};

// The signed-in session; changed only by making a copy.
struct AccountSession {
    QString accessToken;
    QDateTime accessExpiresAt; // UTC
    QString refreshToken;
    AccountUser user;
    QString provider;
    std::optional<QString> photoUrl; // never an empty text
    bool photoResolved = false;
    bool photoHidden = false;

    AccountSession withTokens(QString access, QDateTime expiresAt, QString refresh) const;
    AccountSession withResolvedPhoto(const QString &url) const;
    AccountSession withPhotoHidden(bool hidden) const;
    friend bool operator==(const AccountSession &, const AccountSession &) = default;
};

// What the screens receive about the session.
struct AccountSessionSnapshot {
    AccountUser user;
    std::optional<QString> photoUrl;
    bool photoHidden = false;
    friend bool operator==(const AccountSessionSnapshot &,
                           const AccountSessionSnapshot &) = default;
};
AccountSessionSnapshot snapshotOf(const AccountSession &session);

// A token reply; the sign-in reply adds the user.
struct TokenResponse {
    QString accessToken;
    QString refreshToken;
    std::chrono::seconds expiresIn{0};
    std::optional<AccountUser> user;
};

// The stored JSON form, keys in their fixed order.
nlohmann::ordered_json sessionToJson(const AccountSession &session);
QString sessionJsonText(const AccountSession &session);
// Throws CloudFormatError on any other shape.
AccountSession sessionFromJson(const nlohmann::ordered_json &json);
AccountUser userFromJson(const nlohmann::ordered_json &json);
TokenResponse tokenResponseFromJson(const nlohmann::ordered_json &json, bool withUser);

// Exactly 32 lower-case hexadecimal digits.
bool isDeviceId(const QString &text);
// 16 secure random bytes as 32 lower-case hexadecimal digits.
QString randomHexId();

} // namespace qn
