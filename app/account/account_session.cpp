/*
 * Moves account sessions between their in-memory form and the stored JSON, and reads the cloud's
 * token replies. Reading goes through small typed getters that throw CloudFormatError on a wrong
 * shape, so a caller gets a complete value or an exception. Writing and reading must agree on key
 * names and types, or a stored session no longer loads. The with... methods return changed copies
 * and leave the original untouched.
 */
#include "app/account/account_session.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include "app/account/cloud_errors.h"
#include "core/utf8_text.h"

namespace qn {

// The three token fields change in one step, so a copy can't pair a new access token with the old
// expiry or refresh token. User, provider and photo fields carry over.
AccountSession AccountSession::withTokens(QString access, QDateTime expiresAt,
                                          QString refresh) const {
    AccountSession copy = *this;
    copy.accessToken = std::move(access);
    copy.accessExpiresAt = std::move(expiresAt);
    copy.refreshToken = std::move(refresh);
    return copy;
}

AccountSession AccountSession::withResolvedPhoto(const QString &url) const {
    AccountSession copy = *this;
    // An empty url becomes nullopt to keep photoUrl free of empty texts. The copy is still marked
    // resolved, which tells "no photo" apart from the initial state.
    copy.photoUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    copy.photoResolved = true;
    return copy;
}

AccountSession AccountSession::withPhotoHidden(bool hidden) const {
    AccountSession copy = *this;
    copy.photoHidden = hidden;
    return copy;
}

// Tokens, expiry and provider are left out, so holders of a snapshot never see them.
AccountSessionSnapshot snapshotOf(const AccountSession &session) {
    return {session.user, session.photoUrl, session.photoHidden};
}

namespace {

// An absent value is written as an explicit null, so the key stays in the output; textOrNull reads
// it back as nullopt.
nlohmann::ordered_json optionalText(const std::optional<QString> &text) {
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

// A missing key fails just like a wrong type, but an empty text is accepted.
QString text(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw CloudFormatError(std::string("\"") + key + "\" is not a text");
    return textFromUtf8(it->get_ref<const std::string &>());
}

// A missing key and null both mean no value, while a number or object still throws.
std::optional<QString> textOrNull(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw CloudFormatError(std::string("\"") + key + "\" is neither a text nor null");
    return textFromUtf8(it->get_ref<const std::string &>());
}

// A number with a fraction part, such as 3600.0, is stored as a float by the parser and is refused
// here.
std::int64_t integer(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer())
        throw CloudFormatError(std::string("\"") + key + "\" is not an integer");
    return it->get<std::int64_t>();
}

// Missing, null, 1 and "true" all read as false, so a bad flag does not make the session
// unreadable.
bool exactlyTrue(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// stored text.
nlohmann::ordered_json sessionToJson(const AccountSession &s) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["access_token"] = s.accessToken.toStdString();
    // Whole milliseconds, rounded down (QDateTime holds milliseconds already).
    json["access_expires_at"] = s.accessExpiresAt.toMSecsSinceEpoch();
    json["refresh_token"] = s.refreshToken.toStdString();
    nlohmann::ordered_json user = nlohmann::ordered_json::object();
    user["id"] = s.user.id.toStdString();
    user["display_name"] = optionalText(s.user.displayName);
    user["email"] = optionalText(s.user.email);
    json["user"] = std::move(user);
    json["provider"] = s.provider.toStdString();
    json["photo_url"] = optionalText(s.photoUrl);
    json["photo_resolved"] = s.photoResolved;
    json["photo_hidden"] = s.photoHidden;
    return json;
}

QString sessionJsonText(const AccountSession &session) {
    return QString::fromStdString(sessionToJson(session).dump());
}

AccountUser userFromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object())
        throw CloudFormatError("the user is not an object");
    return {text(json, "id"), textOrNull(json, "display_name"), textOrNull(json, "email")};
}

AccountSession sessionFromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object())
        throw CloudFormatError("the session is not an object");
    AccountSession s;
    s.accessToken = text(json, "access_token");
    // The milliseconds count from the epoch, so the moment is rebuilt in UTC, as the field
    // requires.
    s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(integer(json, "access_expires_at"), Qt::UTC);
    s.refreshToken = text(json, "refresh_token");
    auto user = json.find("user");
    if (user == json.end())
        throw CloudFormatError("the session has no user");
    s.user = userFromJson(*user);
    s.provider = text(json, "provider");
    // Read more leniently than the other optional texts: a wrong type or an empty text counts as
    // no photo instead of throwing.
    auto photo = json.find("photo_url");
    if (photo != json.end() && photo->is_string() && !photo->get<std::string>().empty())
        s.photoUrl = textFromUtf8(photo->get_ref<const std::string &>());
    s.photoResolved = exactlyTrue(json, "photo_resolved");
    s.photoHidden = exactlyTrue(json, "photo_hidden");
    return s;
}

// Without withUser, a user in the reply is ignored and r.user stays empty; with it, a missing user
// is an error.
TokenResponse tokenResponseFromJson(const nlohmann::ordered_json &json, bool withUser) {
    if (!json.is_object())
        throw CloudFormatError("the token reply is not an object");
    TokenResponse r;
    r.accessToken = text(json, "access_token");
    r.refreshToken = text(json, "refresh_token");
    // This is a duration, not a moment: 3600 means one hour, whereas withTokens needs a point in
    // time.
    r.expiresIn = std::chrono::seconds(integer(json, "expires_in"));
    if (withUser) {
        auto user = json.find("user");
        if (user == json.end())
            throw CloudFormatError("the sign-in reply has no user");
        r.user = userFromJson(*user);
    }
    return r;
}

bool isDeviceId(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

QString randomHexId() {
    // The bytes may start uninitialized because generate overwrites them all. toHex then writes
    // two lower-case digits per byte, so 16 bytes give the 32 digits that isDeviceId accepts.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

} // namespace qn
