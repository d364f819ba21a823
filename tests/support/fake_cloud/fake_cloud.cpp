/*
 * Answers the auth, account, device and sync calls from one in-memory state, and keeps the live
 * sockets. The constructor installs the routes, whose handlers read and change that state
 * directly, so a test's edits to it take effect on the next request. Sign-in and refresh issue
 * token pairs, and authenticate() turns an access token back into a user for the other calls.
 * Pushes append to a per-account log, from which pull reads by sequence number and snapshot reads
 * the newest version per record. A journal push also notifies the live sockets.
 */
#include "tests/support/fake_cloud/fake_cloud.h"

#include <QWebSocket>

namespace qn::test {

namespace {
// An absent value is sent as JSON null, so the key is still present in the reply.
nlohmann::ordered_json optionalText(const std::optional<QString> &text) {
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

// Treats a body that is not an object, a missing key and a value of another type alike, as no
// value. The checks must come before the read: indexing a const JSON object by a missing key is
// undefined.
std::optional<QString> textField(const nlohmann::ordered_json &json, const char *key) {
    if (!json.is_object() || !json.contains(key) || !json[key].is_string())
        return std::nullopt;
    return QString::fromStdString(json[key].get<std::string>());
}
} // namespace

// The server is a child of this object, so Qt deletes it along with the cloud. It must exist
// before the routes are installed.
FakeCloud::FakeCloud(QObject *parent)
    : QObject(parent)
    , m_http(new FakeHttpServer(this)) {
    installRoutes();
}

// Adding the same id again replaces the user, and several identity tokens may lead to one user.
void FakeCloud::addUser(const FakeUser &user, const QString &idToken) {
    m_state.users[user.id] = user;
    m_state.idTokens[idToken] = user.id;
}

// Both tokens of a pair share a serial, for example access-1 and refresh-1. The refresh token's
// user and device sit in two maps under the same key, and both entries are needed to rotate it or
// to sign its device out.
std::pair<QString, QString> FakeCloud::issueTokens(const QString &userId, const QString &deviceId) {
    const int serial = ++m_state.tokenSerial;
    const QString access = QStringLiteral("access-%1").arg(serial);
    const QString refresh = QStringLiteral("refresh-%1").arg(serial);
    m_state.accessTokens[access] = {userId, deviceId};
    m_state.refreshTokens[refresh] = userId;
    m_state.refreshDevices[refresh] = deviceId;
    return {access, refresh};
}

// A missing token and an unknown one are refused alike. Revoked is tested before expired, so a
// token with both flags set answers "revoked".
std::variant<QString, FakeReply> FakeCloud::authenticate(const FakeRequest &request) const {
    const auto token = request.bearer();
    auto it = token ? m_state.accessTokens.find(*token) : m_state.accessTokens.end();
    if (it == m_state.accessTokens.end())
        return FakeReply::error(401, QStringLiteral("unauthorized"),
                                QStringLiteral("invalid_token"));
    if (it->second.revoked)
        return FakeReply::error(401, QStringLiteral("unauthorized"), QStringLiteral("revoked"));
    if (it->second.expired)
        return FakeReply::error(401, QStringLiteral("unauthorized"),
                                QStringLiteral("token_expired"));
    return it->second.userId;
}

void FakeCloud::installRoutes() {
    auto &http = *m_http;
    // Shared by sign-in and refresh; only sign-in adds the user. The handlers take a copy, since
    // this lambda is local while they run later.
    auto tokenReply = [this](const QString &userId, const QString &deviceId, bool withUser) {
        const auto [access, refresh] = issueTokens(userId, deviceId);
        nlohmann::ordered_json body{{"access_token", access.toStdString()},
                                    {"refresh_token", refresh.toStdString()},
                                    {"expires_in", m_state.expiresIn}};
        if (withUser) {
            const FakeUser &user = m_state.users[userId];
            body["user"] = {{"id", user.id.toStdString()},
                            {"display_name", optionalText(user.displayName)},
                            {"email", optionalText(user.email)}};
        }
        return FakeReply::json(200, body);
    };

    http.route(QStringLiteral("POST"), QStringLiteral("/v1/auth/google"),
               [this, tokenReply](const FakeRequest &r) {
                   const auto body = r.json();
                   const auto idToken = textField(body, "id_token");
                   if (!idToken || !body.contains("device") || !body["device"].is_object())
                       return FakeReply::error(400, QStringLiteral("bad_request"),
                                               QStringLiteral("invalid_body"));
                   auto user = m_state.idTokens.find(*idToken);
                   if (user == m_state.idTokens.end())
                       return FakeReply::error(401, QStringLiteral("unauthorized"),
                                               QStringLiteral("invalid_id_token"));
                   auto device = body["device"];
                   // A device without a text id is kept under an empty id; the device list then
                   // marks none of its entries as current for this token.
                   const QString deviceId = textField(device, "id").value_or(QString());
                   auto &devices = m_state.devices[user->second];
                   // Signing in again from the same device replaces its entry instead of listing
                   // it twice.
                   std::erase_if(devices, [&](const nlohmann::ordered_json &d) {
                       return d["id"] == deviceId.toStdString();
                   });
                   device["last_seen_at"] = "2026-01-01T00:00:00.000Z";
                   device["created_at"] = "2026-01-01T00:00:00.000Z";
                   devices.push_back(device);
                   return tokenReply(user->second, deviceId, true);
               });

    http.route(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
               [this, tokenReply](const FakeRequest &r) {
                   const auto refresh = textField(r.json(), "refresh_token");
                   auto it =
                       refresh ? m_state.refreshTokens.find(*refresh) : m_state.refreshTokens.end();
                   if (it == m_state.refreshTokens.end()) {
                       // Handles a client that repeats a refresh. If refresh-1 was exchanged for
                       // refresh-2, sending refresh-1 again returns the stored reply with the same
                       // pair. Once refresh-2 has been used or revoked it is gone from
                       // refreshTokens, and refresh-1 gets 401.
                       const auto again = refresh ? m_state.rotatedRefreshes.find(*refresh)
                                                  : m_state.rotatedRefreshes.end();
                       if (again != m_state.rotatedRefreshes.end() &&
                           m_state.refreshTokens.count(again->second.first))
                           return FakeReply::json(200, again->second.second);
                       return FakeReply::error(401, QStringLiteral("unauthorized"),
                                               QStringLiteral("invalid_refresh_token"));
                   }
                   // Copied before the erase, which invalidates the iterator.
                   const QString userId = it->second;
                   m_state.refreshTokens.erase(it); // rotating: each refresh token works once
                   // Using this token shows that the reply which delivered it arrived, so the
                   // entry that could replay that reply is dropped. Using refresh-2 removes the
                   // entry for refresh-1.
                   std::erase_if(m_state.rotatedRefreshes,
                                 [&](const auto &entry) { return entry.second.first == *refresh; });
                   // The new pair belongs to the same device as the old one.
                   const QString deviceId = m_state.refreshDevices[*refresh];
                   m_state.refreshDevices.erase(*refresh);
                   FakeReply reply = tokenReply(userId, deviceId, false);
                   // The reply is read back to learn the new refresh token. The whole body is
                   // kept, so a repeat returns the same access token too instead of issuing
                   // another pair.
                   const auto body = nlohmann::ordered_json::parse(reply.body.toStdString());
                   m_state.rotatedRefreshes[*refresh] = {
                       QString::fromStdString(body["refresh_token"].get<std::string>()), body};
                   return reply;
               });

    http.route(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"),
               [this](const FakeRequest &r) {
                   const auto who = authenticate(r);
                   if (auto *refusal = std::get_if<FakeReply>(&who))
                       return *refusal;
                   // Authentication has succeeded, so a bearer token is surely present. It is
                   // erased, not flagged, so using it again answers "invalid_token" rather than
                   // "revoked".
                   m_state.accessTokens.erase(*r.bearer());
                   return FakeReply::empty(204);
               });

    http.route(QStringLiteral("GET"), QStringLiteral("/v1/me"), [this](const FakeRequest &r) {
        const auto who = authenticate(r);
        if (auto *refusal = std::get_if<FakeReply>(&who))
            return *refusal;
        const FakeUser &user = m_state.users[std::get<QString>(who)];
        return FakeReply::json(200, {{"id", user.id.toStdString()},
                                     {"display_name", optionalText(user.displayName)},
                                     {"email", optionalText(user.email)}});
    });

    http.route(QStringLiteral("GET"), QStringLiteral("/v1/me/devices"),
               [this](const FakeRequest &r) {
                   const auto who = authenticate(r);
                   if (auto *refusal = std::get_if<FakeReply>(&who))
                       return *refusal;
                   // "current" is the device the token was issued to.
                   const auto token = m_state.accessTokens.find(r.bearer().value_or(QString()));
                   const std::string self = token == m_state.accessTokens.end()
                                                ? std::string()
                                                : token->second.deviceId.toStdString();
                   nlohmann::ordered_json list = nlohmann::ordered_json::array();
                   // Works on a copy of each device, so "current" goes into the reply but not into
                   // the state. An entry that already has the key keeps its value, which lets a
                   // test fix it.
                   for (auto d : m_state.devices[std::get<QString>(who)]) {
                       if (!d.contains("current"))
                           d["current"] = !self.empty() && d["id"] == self;
                       list.push_back(d);
                   }
                   return FakeReply::json(200, {{"devices", list}});
               });

    http.route(QStringLiteral("DELETE"), QStringLiteral("/v1/me/devices/([^/]+)"),
               [this](const FakeRequest &r) {
                   const auto who = authenticate(r);
                   if (auto *refusal = std::get_if<FakeReply>(&who))
                       return *refusal;
                   auto &devices = m_state.devices[std::get<QString>(who)];
                   // The size before and after tells whether the id matched a device; if nothing
                   // was removed the reply is 404 and the tokens stay as they are.
                   const auto before = devices.size();
                   const std::string id = r.captures.value(0).toStdString();
                   std::erase_if(devices,
                                 [&](const nlohmann::ordered_json &d) { return d["id"] == id; });
                   if (devices.size() == before)
                       return FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("device_not_found"));
                   // The device signed out: its tokens stop working, it cannot refresh.
                   const QString deviceId = r.captures.value(0);
                   // These tokens are flagged rather than erased, so the signed-out device is told
                   // "revoked" and not "invalid_token". The user is compared as well, because two
                   // accounts may use the same device id.
                   for (auto &[token, access] : m_state.accessTokens)
                       if (access.userId == std::get<QString>(who) && access.deviceId == deviceId)
                           access.revoked = true;
                   // This also ends replays for the device: a rotated token is answered only while
                   // its successor is in this map.
                   std::erase_if(m_state.refreshTokens, [&](const auto &entry) {
                       return entry.second == std::get<QString>(who) &&
                              m_state.refreshDevices[entry.first] == deviceId;
                   });
                   return FakeReply::empty(204);
               });

    http.route(QStringLiteral("DELETE"), QStringLiteral("/v1/me"), [this](const FakeRequest &r) {
        const auto who = authenticate(r);
        if (auto *refusal = std::get_if<FakeReply>(&who))
            return *refusal;
        const QString userId = std::get<QString>(who);
        const FakeUser &user = m_state.users[userId];
        const auto confirm = textField(r.json(), "confirm");
        // The confirmation must repeat the account's email exactly, or the user id when the
        // account has no email. A missing confirmation is a mismatch.
        if (!confirm || *confirm != user.email.value_or(user.id))
            return FakeReply::error(400, QStringLiteral("bad_request"),
                                    QStringLiteral("confirm_mismatch"));
        // Records the request for tests to check. The user and the sync streams stay in the state;
        // only the tokens go.
        m_state.deletedAccounts.push_back(userId);
        std::erase_if(m_state.accessTokens,
                      [&](const auto &entry) { return entry.second.userId == userId; });
        // Every computer of the account loses its session, none can refresh it.
        std::erase_if(m_state.refreshTokens,
                      [&](const auto &entry) { return entry.second == userId; });
        return FakeReply::json(202, {{"job_id", "job-" + userId.toStdString()}});
    });

    // Returning a reply refuses the upgrade, and returning nothing lets it go on. The simulated
    // outage is tested first, so while it is set even a caller with a bad token gets that status
    // and not 401.
    http.acceptWebSockets(QStringLiteral("/v1/sync/quillnest/ws"), [this](const FakeRequest &r) {
        if (m_state.liveRefusedWith)
            return std::optional<FakeReply>(FakeReply::error(
                *m_state.liveRefusedWith, QStringLiteral("unavailable"), QStringLiteral("down")));
        const auto who = authenticate(r);
        if (auto *refusal = std::get_if<FakeReply>(&who))
            return std::optional<FakeReply>(*refusal);
        return std::optional<FakeReply>();
    });
    connect(m_http, &FakeHttpServer::webSocketConnected, this, &FakeCloud::onLiveSocket);
    installSyncRoutes();
}

// Walks the log in push order and keeps one change per key. Stamps are compared as text, and on
// equal stamps the later push wins. If a record was pushed with stamp "005" and then with "003",
// the first stays. Deleted records stay in the result with their flag. The entity, uid and hlc of
// logged changes must be strings, or reading them throws.
std::map<std::string, nlohmann::ordered_json> FakeSyncAccount::current() const {
    std::map<std::string, nlohmann::ordered_json> state;
    for (const FakeSyncRecord &r : log) {
        const std::string key =
            r.change["entity"].get<std::string>() + "/" + r.change["uid"].get<std::string>();
        auto it = state.find(key);
        if (it == state.end() ||
            it->second["hlc"].get<std::string>() <= r.change["hlc"].get<std::string>())
            state[key] = r.change;
    }
    return state;
}

// Both apps get the same push, pull and snapshot calls, each over its own set of streams.
void FakeCloud::installSyncRoutes() {
    for (const QString &app : {QStringLiteral("quillnest"), QStringLiteral("harbolin")})
        installSyncRoutes(app);
}

void FakeCloud::installSyncRoutes(const QString &app) {
    auto &http = *m_http;
    const bool journal = app == u"quillnest";
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // map, and pushes would be lost.
    auto streams = [this, journal]() -> std::map<QString, FakeSyncAccount> & {
        return journal ? m_state.sync : m_state.family;
    };
    // Gives an empty id for an unknown token; the push handler calls it after authentication has
    // passed.
    auto deviceOf = [this](const FakeRequest &r) {
        auto it = m_state.accessTokens.find(r.bearer().value_or(QString()));
        return it == m_state.accessTokens.end() ? QString() : it->second.deviceId;
    };
    http.route(
        QStringLiteral("POST"), QStringLiteral("/v1/sync/") + app + QStringLiteral("/push"),
        [this, deviceOf, streams, journal](const FakeRequest &r) {
            const auto who = authenticate(r);
            if (auto *refusal = std::get_if<FakeReply>(&who))
                return *refusal;
            // An account's first request creates its empty stream, whose sequence number is 0.
            FakeSyncAccount &account = streams()[std::get<QString>(who)];
            const auto body = r.json();
            // The whole shape is checked before anything is stored, so a refused push leaves the
            // log untouched.
            if (!body.is_object() || !body.contains("batch_id") || !body["batch_id"].is_string() ||
                !body.contains("changes") || !body["changes"].is_array() ||
                !body.contains("cursor") || !body["cursor"].is_number_integer())
                return FakeReply::error(400, QStringLiteral("bad_request"),
                                        QStringLiteral("invalid_body"));
            const QString batchId = QString::fromStdString(body["batch_id"].get<std::string>());
            // A batch that was already accepted gets its first reply again and adds nothing to the
            // log, so a client may safely resend after losing the answer. The flag is set on a
            // copy; the stored reply keeps false.
            if (auto seen = account.batches.find(batchId); seen != account.batches.end()) {
                auto replay = seen->second;
                replay["replayed"] = true;
                return FakeReply::json(200, replay);
            }
            const QString device = deviceOf(r);
            // Must be read before the loop extends the log. With the log at 4, a push of three
            // changes reports first_seq 5 and accepted_until_seq 7. An empty push reports 5 and 4.
            const std::int64_t first = account.seq() + 1;
            for (const auto &change : body["changes"]) {
                nlohmann::ordered_json kept;
                // Only these keys are kept, and a missing one becomes null. Anything else the
                // client sends is dropped.
                for (const char *key :
                     {"entity", "uid", "hlc", "deleted", "schema_version", "payload"})
                    kept[key] = change.contains(key) ? change[key] : nullptr;
                account.log.push_back({account.seq() + 1, kept, device});
            }
            nlohmann::ordered_json reply{{"accepted_until_seq", account.seq()},
                                         {"first_seq", first},
                                         {"rejected", nlohmann::ordered_json::array()},
                                         {"server_time", QDateTime::currentMSecsSinceEpoch()},
                                         {"max_schema_version", m_state.maxSchemaVersion},
                                         {"replayed", false}};
            // Stored for both apps, ahead of the early return below, so that resending works for
            // either stream.
            account.batches[batchId] = reply;
            // Only the journal stream is announced on the live channel, so the other app's push
            // ends here.
            if (!journal)
                return FakeReply::json(200, reply);
            // Remembered so that a socket opened later learns the newest number from its hello
            // message.
            m_state.liveSeq = account.seq();
            sendLive({{"type", "changed"},
                      {"seq", account.seq()},
                      {"server_time", QDateTime::currentMSecsSinceEpoch()}});
            return FakeReply::json(200, reply);
        });

    http.route(QStringLiteral("GET"), QStringLiteral("/v1/sync/") + app + QStringLiteral("/pull"),
               [this, streams](const FakeRequest &r) {
                   const auto who = authenticate(r);
                   if (auto *refusal = std::get_if<FakeReply>(&who))
                       return *refusal;
                   const FakeSyncAccount &account = streams()[std::get<QString>(who)];
                   // A missing or unreadable cursor reads as 0, the start of the stream.
                   const std::int64_t since =
                       r.query.queryItemValue(QStringLiteral("since")).toLongLong();
                   // The client has to send a limit: a missing one reads as 0 and gives an empty
                   // page, with has_more set if records are waiting. A test's page limit can only
                   // lower the requested one.
                   int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
                   if (m_state.pageLimit > 0)
                       limit = std::min(limit, m_state.pageLimit);
                   // A cursor equal to historyFrom is still served, because only later records are
                   // needed from there.
                   if (since < account.historyFrom)
                       return FakeReply::error(410, QStringLiteral("gone"),
                                               QStringLiteral("cursor_expired"));
                   nlohmann::ordered_json changes = nlohmann::ordered_json::array();
                   // A cursor past the stream's head (the service was restored from an
                   // older copy) is answered with the head: the client sees it behind.
                   std::int64_t next = std::min(since, account.seq());
                   bool more = false;
                   for (const FakeSyncRecord &rec : account.log) {
                       if (rec.seq <= since)
                           continue;
                       // Tested before adding, so has_more is set only if another record really
                       // waits. With records 1 to 5, since 1 and limit 2, the page holds 2 and 3,
                       // next_cursor is 3 and has_more is true. The next pull returns 4 and 5 with
                       // has_more false.
                       if (int(changes.size()) >= limit) {
                           more = true;
                           break;
                       }
                       // A copy, so the number and the device id are added to the reply and not to
                       // the log.
                       auto c = rec.change;
                       c["seq"] = rec.seq;
                       c["device_id"] = rec.deviceId.toStdString();
                       changes.push_back(c);
                       next = rec.seq;
                   }
                   return FakeReply::json(200, {{"changes", changes},
                                                {"next_cursor", next},
                                                {"has_more", more},
                                                {"max_schema_version", m_state.maxSchemaVersion}});
               });

    http.route(
        QStringLiteral("GET"), QStringLiteral("/v1/sync/") + app + QStringLiteral("/snapshot"),
        [this, streams](const FakeRequest &r) {
            const auto who = authenticate(r);
            if (auto *refusal = std::get_if<FakeReply>(&who))
                return *refusal;
            const FakeSyncAccount &account = streams()[std::get<QString>(who)];
            // Fully decoded, because the value is compared with plain "entity/uid" keys; an
            // escaped slash would put the page at the wrong place.
            const std::string after =
                r.query.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded).toStdString();
            int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
            if (m_state.pageLimit > 0)
                limit = std::min(limit, m_state.pageLimit);
            // Rebuilt for each page. The map is ordered by key, which gives the pages a stable
            // order.
            const auto current = account.current();
            nlohmann::ordered_json state = nlohmann::ordered_json::array();
            nlohmann::ordered_json nextAfter = nullptr;
            bool more = false;
            // Continues strictly after the given key, so the last record of one page is not
            // repeated on the next, and the key itself need no longer exist. With keys a/1, a/2,
            // b/1 and limit 2, the first page ends with next_after "a/2" and the second holds only
            // b/1.
            for (auto it = after.empty() ? current.begin() : current.upper_bound(after);
                 it != current.end(); ++it) {
                if (int(state.size()) >= limit) {
                    more = true;
                    break;
                }
                state.push_back(it->second);
                nextAfter = it->first;
            }
            // next_after is null on the last page. The cursor is the head of the log, so a pull
            // from it returns only what was pushed after this page was built.
            return FakeReply::json(200, {{"state", state},
                                         {"next_after", more ? nextAfter : nullptr},
                                         {"has_more", more},
                                         {"cursor", account.seq()},
                                         {"max_schema_version", m_state.maxSchemaVersion}});
        });
}

// The list holds guarded pointers that turn null when a socket is deleted. Entries are never
// removed, so code that walks the list has to test each one.
void FakeCloud::onLiveSocket(QWebSocket *socket, const FakeRequest &) {
    m_live.emplace_back(socket);
    // The socket is also the connection's context, so the handler goes away with it.
    connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &text) {
        if (text == u"ping")
            socket->sendTextMessage(QStringLiteral("pong"));
    });
    // Sent at once on connecting, so a client can compare the number with its own cursor and see
    // whether it missed changes.
    const nlohmann::ordered_json hello{{"type", "hello"},
                                       {"seq", m_state.liveSeq},
                                       {"server_time", QDateTime::currentMSecsSinceEpoch()},
                                       {"max_schema_version", 1}};
    socket->sendTextMessage(QString::fromStdString(hello.dump()));
}

void FakeCloud::sendLive(const nlohmann::ordered_json &message) {
    for (const auto &socket : m_live) {
        if (socket)
            socket->sendTextMessage(QString::fromStdString(message.dump()));
    }
}

void FakeCloud::closeLiveSockets() {
    for (const auto &socket : m_live)
        if (socket)
            socket->close();
}

// Counts only connected sockets; one that has closed but is not yet deleted is left out.
int FakeCloud::liveSocketCount() const {
    return int(std::count_if(m_live.begin(), m_live.end(), [](const auto &s) {
        return s && s->state() == QAbstractSocket::ConnectedState;
    }));
}

} // namespace qn::test
