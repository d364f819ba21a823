/*
 * Checks three parts of the account code: the yes/no checks run before sign-out, the reading of
 * the cloud's device list, and the lookup from a stamp to a device name. The first two need no
 * server. The lookup runs against a FakeCloud through a CloudApiClient and an AccountService, with
 * a MemoryVault holding the session. Service and lookup read one local clock variable through
 * lambdas, so the test moves time for both by changing it.
 */
#include <gtest/gtest.h>

#include "app/account/account_actions.h"
#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "tests/account/memory_vault.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {
Json device(const std::string &id, const std::string &name) {
    return {{"id", id},
            {"app_id", "quillnest"},
            {"platform", "linux"},
            {"name", name},
            {"last_seen_at", "2026-01-02T03:04:05.678Z"},
            {"current", false},
            {"app_version", "0.1.0"},
            {"created_at", "2026-01-01T00:00:00Z"}};
}
// 32 lowercase hex characters. They end kStamp, after its second dash, and later become the id of
// a device in the fake cloud; that match is what yields a name.
const QString kNode = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kStamp = QStringLiteral("1767000000000-0001-") + kNode;
} // namespace

TEST(AccountActions, ChecksRunInOrderAndTheFirstFalseStops) {
    int failures = 0;
    AccountActions actions([&] { ++failures; });
    EXPECT_TRUE(qn::test::waitFor(actions.runPreSignOutChecks()));
    std::vector<int> ran;
    auto check = [&](int n, bool answer) {
        // The inner lambda is the coroutine and takes its values as parameters, because parameters
        // are copied into the coroutine frame. Captures would stay in the closure object, which
        // may be gone when the coroutine resumes.
        return [&ran, n, answer]() -> QCoro::Task<bool> {
            return [](auto *ran, auto n, auto answer) -> QCoro::Task<bool> {
                ran->push_back(n);
                co_return answer;
            }(&ran, n, answer);
        };
    };
    actions.addCheck(check(1, true));
    const int second = actions.addCheck(check(2, false));
    actions.addCheck(check(3, true));
    EXPECT_FALSE(qn::test::waitFor(actions.runPreSignOutChecks()));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // Counts both runs so far: the run without checks did not call the callback, the stopped run
    // called it once.
    EXPECT_EQ(failures, 1);
    actions.removeCheck(second);
    ran.clear();
    EXPECT_TRUE(qn::test::waitFor(actions.runPreSignOutChecks()));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(AccountDevices, ParserRejectsAMistypedElement) {
    const auto good = parseAccountDevices({{"devices", Json::array({device("d1", "Desk")})}});
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].name, u"Desk");
    EXPECT_EQ(good[0].platform, DevicePlatform::linux_);
    EXPECT_EQ(good[0].lastSeenAt.toMSecsSinceEpoch(),
              QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05.678Z"), Qt::ISODateWithMs)
                  .toMSecsSinceEpoch());
    // The bad element follows a good one, so a parser that merely skipped it would return one
    // device and fail here. The whole list has to be refused.
    for (const char *key : {"id", "name", "current", "app_version", "created_at", "last_seen_at"}) {
        Json bad = device("d2", "Phone");
        bad[key] = 5;
        EXPECT_THROW(parseAccountDevices({{"devices", Json::array({device("d1", "Desk"), bad})}}),
                     CloudFormatError)
            << key;
    }
    Json badTime = device("d3", "Tab");
    badTime["created_at"] = "yesterday";
    EXPECT_THROW(parseAccountDevices({{"devices", Json::array({badTime})}}), CloudFormatError);
    EXPECT_THROW(parseAccountDevices({{"devices", Json::object()}}), CloudFormatError);
}

TEST(AccountDeviceNames, FetchesAtMostOnceIn30Seconds) {
    qn::test::FakeCloud cloud;
    cloud.addUser({QStringLiteral("u1"), {}, {}}, QStringLiteral("t"));
    CloudApiClient client({.baseUrl = cloud.baseUrl(), .httpClient = nullptr, .timeout = 5s});
    qn::test::MemoryVault vault;
    UnconfiguredSignInProvider google, apple;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'000'000'000, Qt::UTC);
    AccountService account({.client = client,
                            .vault = vault,
                            .google = google,
                            .apple = apple,
                            .photoCache = nullptr,
                            .device = nullptr,
                            .now = [&] { return now; },
                            .interactiveGuard = {}});
    AccountDeviceNames lookup(account, client, {}, [&] { return now; });
    EXPECT_FALSE(qn::test::waitFor(lookup.deviceNameForStamp(kStamp))); // signed out: no request
    EXPECT_EQ(cloud.http().requests().size(), 0u);

    const auto [access, refresh] = cloud.issueTokens(QStringLiteral("u1"));
    AccountSession s;
    s.accessToken = access;
    s.accessExpiresAt = now.addSecs(3600);
    s.refreshToken = refresh;
    s.user.id = QStringLiteral("u1");
    s.provider = QStringLiteral("google");
    // The session goes straight into the vault and is loaded from there, so no sign-in request is
    // needed. Its token lasts 3600 s, far more than the 31 s the clock moves below.
    vault.stored = s;
    qn::test::waitFor(account.loadStoredSession());

    auto fetches = [&] {
        return cloud.http().count(QStringLiteral("GET"), QStringLiteral("/v1/me/devices"));
    };
    EXPECT_FALSE(qn::test::waitFor(lookup.deviceNameForStamp(kStamp)));
    EXPECT_EQ(fetches(), 1);
    EXPECT_FALSE(qn::test::waitFor(lookup.deviceNameForStamp(kStamp)));
    EXPECT_EQ(fetches(), 1); // still unknown, but no second fetch within 30 s
    cloud.state().devices[QStringLiteral("u1")].push_back(
        device(kNode.toStdString(), "Ana's phone"));
    // 31 s is just past the 30 s limit, so the next lookup fetches again and finds the device
    // added above. The lookup after it is answered from what is held, which keeps the count at 2.
    now = now.addSecs(31);
    EXPECT_EQ(qn::test::waitFor(lookup.deviceNameForStamp(kStamp)), u"Ana's phone");
    EXPECT_EQ(qn::test::waitFor(lookup.deviceNameForStamp(kStamp)), u"Ana's phone");
    EXPECT_EQ(fetches(), 2);
    EXPECT_FALSE(qn::test::waitFor(lookup.deviceNameForStamp(QStringLiteral("not a stamp"))));
    // The node part must be lowercase hex: the same stamp with an upper-case node gives nothing.
    EXPECT_FALSE(
        AccountDeviceNames::stampNode(QStringLiteral("1767000000000-0001-") + kNode.toUpper()));
}
