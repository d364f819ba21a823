#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/sync/sync_wire.h"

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

    virtual QCoro::Task<PushResponse> push(PushRequest request);
    virtual QCoro::Task<PullPage> pull(std::int64_t since);
    virtual QCoro::Task<SnapshotPage> snapshot(std::optional<QString> after);

private:
    CloudApiClient &m_client;
    AccountService &m_account;
};

} // namespace qn
