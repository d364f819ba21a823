/*
 * Reads the account's device list from the cloud, names the device behind a stamp, and runs the
 * checks that may stop a sign-out. loadDevices fetches through the account's authorised call and
 * hands the reply to parseAccountDevices, which throws CloudFormatError on a malformed element.
 * deviceNameForStamp takes the node out of a stamp, then tries the fixed names, the signed-in
 * user's cache and at last loadDevices. The sign-out checks share no state with this.
 */
#include "app/account/account_actions.h"

#include <QRegularExpression>

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "core/log.h"
#include "core/utf8_text.h"

namespace qn {

namespace {
QString requiredText(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw CloudFormatError(std::string("a device's \"") + key + "\" is not a text");
    return textFromUtf8(it->get_ref<const std::string &>());
}

QDateTime instant(const QString &text) {
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw CloudFormatError("a device's time does not parse");
    return parsed.toUTC();
}
} // namespace

std::vector<AccountDevice> parseAccountDevices(const nlohmann::ordered_json &reply) {
    auto list = reply.find("devices");
    if (list == reply.end() || !list->is_array())
        throw CloudFormatError("the reply has no device list");
    std::vector<AccountDevice> devices;
    for (const auto &element : *list) {
        if (!element.is_object())
            throw CloudFormatError("a device is not an object");
        AccountDevice d;
        d.id = requiredText(element, "id");
        d.appId = requiredText(element, "app_id");
        d.platform = devicePlatformByName(requiredText(element, "platform"));
        d.name = requiredText(element, "name");
        d.lastSeenAt = instant(requiredText(element, "last_seen_at"));
        // Checked and then dropped: AccountDevice has no field for these two, yet a missing
        // version or an unreadable creation time still fails the list.
        requiredText(element, "app_version");
        instant(requiredText(element, "created_at"));
        auto current = element.find("current");
        if (current == element.end() || !current->is_boolean())
            throw CloudFormatError("a device's \"current\" is not a truth value");
        d.current = current->get<bool>();
        devices.push_back(std::move(d));
    }
    return devices;
}

QCoro::Task<std::vector<AccountDevice>> loadDevices(AccountService *account,
                                                    CloudApiClient *client) {
    const auto reply = co_await account->authorizedCall<nlohmann::ordered_json>([client](
                                                                                    QString token) {
        return client->cloudRequest(
            CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me/devices")).withToken(token));
    });
    co_return parseAccountDevices(reply);
}

AccountActions::AccountActions(CheckFailed onCheckFailed)
    : m_onCheckFailed(std::move(onCheckFailed)) {}

int AccountActions::addCheck(Check check) {
    const int handle = m_nextHandle++;
    m_checks.emplace_back(handle, std::move(check));
    return handle;
}

void AccountActions::removeCheck(int handle) {
    std::erase_if(m_checks, [handle](const auto &entry) { return entry.first == handle; });
}

QCoro::Task<bool> AccountActions::runPreSignOutChecks() {
    // A check may suspend, and a screen that closes meanwhile calls removeCheck, which would
    // invalidate an iterator over m_checks. A check removed during the run is therefore still
    // called.
    const auto checks = m_checks;
    for (const auto &[handle, check] : checks) {
        const bool passed = co_await check();
        if (!passed) {
            if (m_onCheckFailed)
                m_onCheckFailed();
            co_return false;
        }
    }
    co_return true;
}

AccountDeviceNames::AccountDeviceNames(AccountService &account, CloudApiClient &client,
                                       std::map<QString, QString> fixedNames, Clock now)
    : m_account(account)
    , m_client(client)
    , m_fixed(std::move(fixedNames))
    , m_now(std::move(now)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<QString> AccountDeviceNames::stampNode(const QString &stamp) {
    // 13 digits, 4 hex digits and 32 hex digits, the hex in lower case. For "1700000000000-000a-"
    // followed by 32 times "f", the node is those 32 letters.
    static const QRegularExpression form(QStringLiteral("^[0-9]{13}-[0-9a-f]{4}-([0-9a-f]{32})$"));
    const auto match = form.match(stamp);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<std::optional<QString>> AccountDeviceNames::deviceNameForStamp(QString stamp) {
    const auto node = stampNode(stamp);
    if (!node)
        co_return std::nullopt;
    // Comes before the sign-in test, so fixed names resolve with nobody signed in and without a
    // request.
    if (auto fixed = m_fixed.find(*node); fixed != m_fixed.end())
        co_return QString(fixed->second);
    const auto user = m_account.userId();
    if (!user)
        co_return std::nullopt;
    // Forgetting the fetch time too lets a new user fetch at once instead of waiting out the
    // previous user's 30 s.
    if (m_cacheUser != user) {
        m_cache.clear();
        m_lastFetch.reset();
        m_cacheUser = user;
    }
    if (auto cached = m_cache.find(*node); cached != m_cache.end())
        co_return QString(cached->second);
    const QDateTime now = m_now();
    if (m_lastFetch && m_lastFetch->msecsTo(now) < 30'000)
        co_return std::nullopt;
    // Set before the request, so a miss during it or soon after a failure gives none instead of a
    // second request. After a fetch at 0 ms, a miss at 29,999 ms returns none and one at 30,000 ms
    // fetches again.
    m_lastFetch = now;
    try {
        const auto devices = co_await loadDevices(&m_account, &m_client);
        // The user may have changed while the reply was on its way; the old account's devices must
        // not fill the new one's cache.
        if (m_account.userId() == user) {
            m_cache.clear();
            for (const auto &d : devices)
                m_cache[d.id] = d.name;
        }
    } catch (const std::exception &e) {
        logError("conta: falha ao ler os aparelhos: ", e);
    }
    if (auto cached = m_cache.find(*node); cached != m_cache.end())
        co_return QString(cached->second);
    co_return std::nullopt;
}

} // namespace qn
