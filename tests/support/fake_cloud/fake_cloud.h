#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "tests/support/fake_cloud/fake_http_server.h"

class QWebSocket;

namespace qn::test {

struct FakeUser {
    QString id;
    std::optional<QString> displayName;
    std::optional<QString> email;
};

struct FakeAccessToken {
    QString userId;
    QString deviceId;
    bool expired = false; // answers 401 "token_expired"
    bool revoked = false; // answers 401 "revoked"
};

// One record version in an account's stream.
struct FakeSyncRecord {
    std::int64_t seq = 0;
    nlohmann::ordered_json change; // entity, uid, hlc, deleted, schema_version, payload
    QString deviceId;
};

// An account's journal stream: every accepted version in order, the batches seen.
struct FakeSyncAccount {
    std::vector<FakeSyncRecord> log;
    std::map<QString, nlohmann::ordered_json> batches; // batch id → its first reply
    std::int64_t historyFrom = 0;                      // a pull from before this answers 410
    std::int64_t seq() const { return log.empty() ? 0 : log.back().seq; }
    // The newest version (by stamp) of every record, keyed "entity/uid".
    std::map<std::string, nlohmann::ordered_json> current() const;
};

// The cloud's records, open to the tests: accounts, tokens, devices, sync streams.
struct FakeCloudState {
    std::map<QString, FakeUser> users;
    // Identity-provider token → user id: what POST /v1/auth/google accepts.
    std::map<QString, QString> idTokens;
    std::map<QString, FakeAccessToken> accessTokens;
    std::map<QString, QString> refreshTokens;                       // → user id
    std::map<QString, QString> refreshDevices;                      // → device id
    std::map<QString, std::vector<nlohmann::ordered_json>> devices; // user id → device objects
    // A rotated refresh token → the new refresh token and the reply that gave it. Sent
    // again (its reply was lost), it gets that same reply while the new refresh token
    // is unused and not revoked; after that it is refused like any unknown token.
    std::map<QString, std::pair<QString, nlohmann::ordered_json>> rotatedRefreshes;
    int expiresIn = 3600;
    int tokenSerial = 0;
    std::int64_t liveSeq = 0;
    // Set: every live channel upgrade is refused with this status (the service is down).
    std::optional<int> liveRefusedWith;
    std::vector<QString> deletedAccounts;
    std::map<QString, FakeSyncAccount> sync;   // user id → stream
    std::map<QString, FakeSyncAccount> family; // user id → the settings family stream
    int maxSchemaVersion = 1;
    int pageLimit = 0; // above 0: pull and snapshot pages hold at most this many
};

// The cloud service on loopback: the auth calls, the account and its devices, the
// live channel's socket. Each route is a member of the routing table in
// installRoutes(), so later work adds its own (push, pull, snapshot, blobs) beside.
class FakeCloud : public QObject {
    Q_OBJECT
public:
    explicit FakeCloud(QObject *parent = nullptr);

    FakeHttpServer &http() { return *m_http; }
    QString baseUrl() const { return m_http->baseUrl(); }
    FakeCloudState &state() { return m_state; }

    // Registers a user that the given identity token signs in as.
    void addUser(const FakeUser &user, const QString &idToken);
    // Issues a token pair for a user, as a sign-in would.
    std::pair<QString, QString> issueTokens(const QString &userId, const QString &deviceId = {});

    // The user an access token belongs to, or the 401 reply that refuses it.
    std::variant<QString, FakeReply> authenticate(const FakeRequest &request) const;

    // Sends a text frame to every open live socket.
    void sendLive(const nlohmann::ordered_json &message);
    int liveSocketCount() const;
    void closeLiveSockets();

private:
    void installRoutes();
    void installSyncRoutes();
    void installSyncRoutes(const QString &app);
    void onLiveSocket(QWebSocket *socket, const FakeRequest &request);

    FakeHttpServer *m_http;
    FakeCloudState m_state;
    std::vector<QPointer<QWebSocket>> m_live;
};

} // namespace qn::test
