#include <gtest/gtest.h>

#include "app/account/marked_session_vault.h"
#include "tests/account/memory_vault.h"
#include "tests/support/wait.h"

using namespace qn;

namespace {

AccountSession sampleSession(const QString &refresh) {
    AccountSession s;
    s.accessToken = QStringLiteral("access");
    s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(1'767'000'000'999, Qt::UTC);
    s.refreshToken = refresh;
    s.user = {QStringLiteral("user-1"), QStringLiteral("Ana"), std::nullopt};
    s.provider = QStringLiteral("google");
    return s;
}

struct MarkedVault {
    MarkedVault() {
        auto inner = std::make_unique<test::MemoryVault>();
        keyring = inner.get();
        vault = std::make_unique<MarkedSessionVault>(
            std::move(inner), MarkedSessionVault::Mark{.isSet = [this] { return marked; },
                                                       .set = [this](bool m) { marked = m; }});
    }
    test::MemoryVault *keyring = nullptr;
    bool marked = false;
    std::unique_ptr<MarkedSessionVault> vault;
};

} // namespace

// Nothing is asked of the keyring until a session has been written through the vault:
// no read at start, no delete at a sign-out that had nothing stored.
TEST(MarkedSessionVaultTest, TheKeyringIsAskedOnlyOnceASessionWasWritten) {
    MarkedVault v;
    v.keyring->stored = sampleSession(QStringLiteral("not ours"));
    EXPECT_FALSE(test::waitFor(v.vault->readStoredSession()));
    test::waitFor(v.vault->deleteStoredSession());
    EXPECT_TRUE(v.keyring->operations.empty());

    const AccountSession session = sampleSession(QStringLiteral("r1"));
    test::waitFor(v.vault->writeStoredSession(session));
    EXPECT_TRUE(v.marked);
    EXPECT_EQ(test::waitFor(v.vault->readStoredSession()), session);

    test::waitFor(v.vault->deleteStoredSession());
    EXPECT_FALSE(v.marked);
    v.keyring->operations.clear();
    EXPECT_FALSE(test::waitFor(v.vault->readStoredSession()));
    EXPECT_TRUE(v.keyring->operations.empty());
}

// The mark is set before the keyring is written, so a write that fails halfway is
// still looked for; a session the keyring no longer has clears it.
TEST(MarkedSessionVaultTest, AFailedWriteIsLookedForAndAMissingSessionClearsTheMark) {
    MarkedVault v;
    v.keyring->failWrites = true;
    EXPECT_THROW(test::waitFor(v.vault->writeStoredSession(sampleSession(QStringLiteral("r1")))),
                 Error);
    EXPECT_TRUE(v.marked);
    EXPECT_FALSE(test::waitFor(v.vault->readStoredSession()));
    EXPECT_EQ(v.keyring->operations, std::vector<QString>{QStringLiteral("read")});
    EXPECT_FALSE(v.marked);
}
