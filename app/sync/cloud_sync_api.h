#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/sync/sync_wire.h"

class QWebSocket;

namespace qn {

class AccountService;
class CloudApiClient;

// The sync calls of the cloud service, each through the account's authorised call.
class CloudSyncApi {
public:
    CloudSyncApi(CloudApiClient &client, AccountService &account);
    virtual ~CloudSyncApi() = default;

    static constexpr const char *kApp = "quillnest";
    static constexpr int kPageLimit = 500;
    static constexpr const char *kRefusedHandshake = "websocket_unauthorized";

    virtual QCoro::Task<PushResponse> push(PushRequest request);
    virtual QCoro::Task<PullPage> pull(std::int64_t since);
    virtual QCoro::Task<SnapshotPage> snapshot(std::optional<QString> after);
    // The same calls on another application's stream of the account (the settings family).
    QCoro::Task<PushResponse> pushTo(QString app, PushRequest request);
    QCoro::Task<PullPage> pullFrom(QString app, std::int64_t since);
    QCoro::Task<SnapshotPage> snapshotFrom(QString app, std::optional<QString> after);
    // The live socket, open and ready; SyncNetworkException "websocket" when the
    // handshake fails, kRefusedHandshake when it was refused with a 401, "timeout" when
    // it is not ready in time. A refused token never ends the session here.
    virtual QCoro::Task<std::unique_ptr<QWebSocket>> openLiveSocket();

    std::chrono::milliseconds liveConnectTimeout{15000};

private:
    CloudApiClient &m_client;
    AccountService &m_account;
};

} // namespace qn
