#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "app/account/cloud_errors.h"
#include "app/account/keychain_session_vault.h"
#include "tests/support/keyring/fake_secret_service.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;

namespace {

// One fake keyring for the process: the client library keeps its connection to the
// secret service for the life of the process.
class KeychainLateAnswerTest : public ::testing::TestWithParam<std::optional<std::string>> {
protected:
    static void SetUpTestSuite() {
        secrets = new qn::test::FakeSecretService;
        skipReason = secrets->start();
    }
    static void TearDownTestSuite() {
        delete secrets;
        secrets = nullptr;
    }
    void SetUp() override {
        if (skipReason)
            GTEST_SKIP() << "no fake secret service: " << skipReason->toStdString();
    }

    static inline qn::test::FakeSecretService *secrets = nullptr;
    static inline std::optional<QString> skipReason;
};

} // namespace

std::string readOf(KeychainSessionVault &vault, const QString &key) {
    return qn::test::waitFor(vault.readEntry(key)).value_or(QStringLiteral("(none)")).toStdString();
}

int timeoutOf(KeychainSessionVault &vault, const QString &key) {
    try {
        qn::test::waitFor(vault.readEntry(key));
    } catch (const SecureStoreException &e) {
        return e.code;
    }
    return 0;
}

// A keyring that answers after the job's time limit (a prompt answered late, with
// Continue or with Cancel): the read has already failed as timed out, and the late
// answer reaches nothing. A read given up while the keyring still owed that answer
// never reaches the keyring, and the next read gets its own answer.
TEST_P(KeychainLateAnswerTest, AnAnswerAfterTheTimeLimitIsIgnored) {
    const std::optional<QString> refusal =
        GetParam() ? std::optional(QString::fromStdString(*GetParam())) : std::nullopt;
    const QString tag = refusal ? QStringLiteral("refused") : QStringLiteral("given");
    const QString late = QStringLiteral("late-") + tag;
    const QString givenUp = QStringLiteral("given-up-") + tag;
    const QString fresh = QStringLiteral("fresh-") + tag;
    secrets->setValue(late, QStringLiteral("the late answer"));
    secrets->setValue(givenUp, QStringLiteral("an answer nobody waits for"));
    secrets->setValue(fresh, QStringLiteral("its own answer"));
    KeychainSessionVault vault(QStringLiteral("Quillnest late"), 500ms);

    secrets->hold(late);
    EXPECT_EQ(timeoutOf(vault, late), KeychainSessionVault::kTimeoutCode);
    ASSERT_EQ(secrets->heldSearches(), 1);
    EXPECT_EQ(timeoutOf(vault, givenUp), KeychainSessionVault::kTimeoutCode);
    // What the timed-out reads left to be deleted goes now, as it would on the next
    // turn of the event loop; then the next read starts while the old answer is due.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto next = vault.readEntry(fresh);
    secrets->release(refusal);

    EXPECT_EQ(qn::test::waitFor(std::move(next)).value_or(QString()).toStdString(),
              "its own answer");
    if (!refusal) {
        // The late answer was given, to a job nobody waits for.
        EXPECT_TRUE(secrets->secretsGiven().contains(late));
    }
    EXPECT_EQ(readOf(vault, fresh), "its own answer");
    EXPECT_FALSE(secrets->searched().contains(givenUp));
}

INSTANTIATE_TEST_SUITE_P(LateAnswers, KeychainLateAnswerTest,
                         ::testing::Values(std::nullopt, "org.freedesktop.Secret.Error.IsLocked"),
                         [](const auto &info) {
                             return std::string(info.param ? "Refused" : "Given");
                         });
