#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/account/device_descriptor.h"

namespace qn {

class AccountService;
class CloudApiClient;

// One signed-in device of the account, as GET /v1/me/devices lists it.
struct AccountDevice {
    QString id;
    QString appId;
    std::optional<DevicePlatform> platform;
    QString name;
    QDateTime lastSeenAt;
    bool current = false;
    friend bool operator==(const AccountDevice &, const AccountDevice &) = default;
};

// Reads the reply's "devices"; any mistyped element fails the whole list.
std::vector<AccountDevice> parseAccountDevices(const nlohmann::ordered_json &reply);
QCoro::Task<std::vector<AccountDevice>> loadDevices(AccountService *account,
                                                    CloudApiClient *client);

// The account screens' checks before the journal on this computer changes owner:
// each screen that must be left cleanly adds one while it is open.
class AccountActions {
public:
    using Check = std::function<QCoro::Task<bool>()>;
    // Shows the catalogue's "open entry couldn't be saved" error toast.
    using CheckFailed = std::function<void()>;

    explicit AccountActions(CheckFailed onCheckFailed = {});

    // A handle that removes the check again.
    int addCheck(Check check);
    void removeCheck(int handle);
    // Runs a copy of the checks in order; the first false stops the run with the
    // error toast and gives false.
    QCoro::Task<bool> runPreSignOutChecks();

private:
    CheckFailed m_onCheckFailed;
    std::vector<std::pair<int, Check>> m_checks;
    int m_nextHandle = 1;
};

// The name of the device that wrote a stamp, for the editor's notice.
class AccountDeviceNames {
public:
    using Clock = std::function<QDateTime()>;
    AccountDeviceNames(AccountService &account, CloudApiClient &client,
                       std::map<QString, QString> fixedNames = {}, Clock now = {});

    // None for a stamp that does not parse, when nobody is signed in or the device
    // is unknown. Fetches the device list at most once in 30 s.
    QCoro::Task<std::optional<QString>> deviceNameForStamp(QString stamp);

    // The node of a stamp's text form, none when it is out of form.
    static std::optional<QString> stampNode(const QString &stamp);

private:
    AccountService &m_account;
    CloudApiClient &m_client;
    std::map<QString, QString> m_fixed;
    Clock m_now;
    std::optional<QString> m_cacheUser;
    std::map<QString, QString> m_cache;
    std::optional<QDateTime> m_lastFetch;
};

} // namespace qn
