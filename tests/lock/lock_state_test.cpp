/*
 * Checks how stored settings, authentication outcomes and running operations change the state of
 * the lock. Most cases prepare a fixture, start it and then call the state directly, or the
 * controller where turning the lock on or off is the subject. One test builds the state itself, in
 * order to give it an authenticator that answers only when told. The core dump setting and the log
 * sink belong to the whole process and not to a fixture, so the order of steps around them
 * matters.
 */
#include <QPromise>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include "app/features/lock/core_dump_guard.h"
#include "core/log.h"
#include "tests/lock/lock_fixture.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using test::LockFixture;

// Only the exact text "true" turns the lock on; a name that is no member is immediately.
TEST(AppLockSettings, StoredTextsReadAsTheLockAndItsTimeout) {
    struct Case {
        // Empty means the setting is never written, which is a different input from "false".
        std::optional<QString> enabled;
        std::optional<QString> timeout;
        bool on;
        AppLockTimeout after;
    };
    // Case matters in both texts: "TRUE" leaves the lock off, and "FiveMinutes" falls back to
    // immediately. The timeout is read even when the lock is off, as "false" with "oneMinute"
    // shows.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, AppLockTimeout::immediately},
        {"false", "oneMinute", false, AppLockTimeout::oneMinute},
        {"TRUE", "FiveMinutes", false, AppLockTimeout::immediately},
        {"1", "fifteen", false, AppLockTimeout::immediately},
        {"true", "fiveMinutes", true, AppLockTimeout::fiveMinutes},
        {"true", "thirtyMinutes", true, AppLockTimeout::thirtyMinutes},
        {"true", "fifteenMinutes", true, AppLockTimeout::fifteenMinutes},
    };
    for (const Case &c : cases) {
        LockFixture f;
        if (c.enabled)
            f.writeSetting("app_lock_enabled", *c.enabled);
        if (c.timeout)
            f.writeSetting("app_lock_timeout", *c.timeout);
        f.start();
        const std::string name = c.enabled.value_or("-").toStdString();
        EXPECT_EQ(f.state->enabled(), c.on) << name;
        EXPECT_EQ(f.state->locked(), c.on)
            << "the journal opens locked exactly when the lock is on";
        EXPECT_EQ(f.controller->timeout(), c.after) << name;
        EXPECT_EQ(f.controller->openingPromptPending(), c.on) << name;
        EXPECT_EQ(f.controller->lockCount(LockReason::opening), c.on ? 1 : 0) << name;
    }
}

// While the lock is on, a crash writes no core dump with the journal in it.
TEST(AppLockState, WhileTheLockIsOnTheProcessWritesNoCoreDump) {
    LockFixture off;
    off.start();
    EXPECT_TRUE(processIsDumpable());
    EXPECT_EQ(test::waitFor(off.state->enableLock("on")), LockAuthOutcome::done);
    EXPECT_FALSE(processIsDumpable()) << "turned on";
    EXPECT_EQ(test::waitFor(off.state->disableLock("off")), LockAuthOutcome::done);
    EXPECT_TRUE(processIsDumpable()) << "turned off";

    // The first fixture is still alive here, but its lock is off again, so the change seen next
    // comes from this one.
    LockFixture on;
    on.writeSetting("app_lock_enabled", "true");
    on.start();
    EXPECT_FALSE(processIsDumpable()) << "opened with the lock on";
    EXPECT_EQ(test::waitFor(on.state->unlock("open")), UnlockResult::unlocked);
    EXPECT_FALSE(processIsDumpable()) << "unlocked, the lock is still on";
    on.authenticator.setOutcome(DevLockOutcome::notConfigured);
    // The journal has to be locked again first, since unlocking an open one would not ask the
    // authenticator and the new outcome would go unused.
    on.state->markLocked();
    EXPECT_EQ(test::waitFor(on.state->unlock("open")), UnlockResult::deviceNotSecured);
    EXPECT_TRUE(processIsDumpable()) << "the unlock turned the lock off";
}

TEST(AppLockState, LockedTellsItsListenersOncePerChangeAndMarkLockedNeedsTheLockOn) {
    LockFixture f;
    f.start();
    int told = 0;
    QObject::connect(f.state.get(), &AppLockState::lockedChanged, [&] { ++told; });
    f.state->markLocked();
    EXPECT_FALSE(f.state->locked()) << "the lock is off: nothing locks";
    // Unlike markLocked, setLocked doesn't look at whether the lock is on. The second call changes
    // nothing and so sends no signal: told stays at 1 until resetLock unlocks and makes it 2.
    f.state->setLocked(true);
    f.state->setLocked(true);
    EXPECT_EQ(told, 1);
    f.state->resetLock();
    EXPECT_FALSE(f.state->enabled());
    EXPECT_FALSE(f.state->locked());
    EXPECT_EQ(told, 2);
}

// The suppression holds while any operation runs and for 2 s after the last one ends;
// an operation that fails lowers the count too and its error reaches the caller.
TEST(LockSuppression, LastsWhileOperationsRunAndTwoSecondsAfterTheLastEnds) {
    LockFixture f;
    f.start();
    EXPECT_FALSE(f.state->isLockSuppressed());
    QPromise<int> first, second;
    first.start();
    second.start();
    // The outer lambda is no coroutine; it only calls the inner one and hands it a pointer. A
    // coroutine lambda's captures live in the lambda object, which may be gone when the coroutine
    // resumes, while its parameters are kept in the coroutine's own frame.
    auto one = runWithLockSuppressed<int>(f.state.get(), [&first]() -> QCoro::Task<int> {
        return [](auto *first) -> QCoro::Task<int> {
            const int value = co_await first->future();
            co_return value;
        }(&first);
    });
    // The operation is still waiting for its promise, so the count was raised as soon as it was
    // called.
    EXPECT_EQ(f.state->suppressionCount(), 1);
    auto failing = runWithLockSuppressed<int>(f.state.get(), [&second]() -> QCoro::Task<int> {
        return [](auto *second) -> QCoro::Task<int> {
            co_await second->future();
            // Thrown only after the wait, so the error comes from a resumed operation and not from
            // the call that started it.
            throw std::runtime_error("dialog failed");
        }(&second);
    });
    EXPECT_EQ(f.state->suppressionCount(), 2);
    first.addResult(7);
    first.finish();
    EXPECT_EQ(test::waitFor(std::move(one)), 7);
    EXPECT_EQ(f.state->suppressionCount(), 1);
    // Far more than the 2 s of grace, so only the operation still running can be holding the
    // suppression.
    f.clock.advance(10);
    EXPECT_TRUE(f.state->isLockSuppressed()) << "the second still runs";
    second.addResult(0);
    second.finish();
    EXPECT_THROW(test::waitFor(std::move(failing)), std::runtime_error);
    EXPECT_EQ(f.state->suppressionCount(), 0);
    f.clock.advanceMs(1500);
    EXPECT_TRUE(f.state->isLockSuppressed()) << "grace after the later one";
    // 1500 ms and 600 ms make 2100 ms since the last operation ended, just past the 2 s of grace.
    f.clock.advanceMs(600);
    EXPECT_FALSE(f.state->isLockSuppressed());
}

// Each test authenticator outcome through the unlock, turning the lock on and off.
TEST(AppLockAuthentication, OutcomesOfUnlockEnableAndDisable) {
    // One authenticator outcome and what it leads to in three separate runs: unlocking, turning
    // the lock on from off, and turning it off while unlocked.
    struct Case {
        DevLockOutcome outcome;
        UnlockResult unlock;
        bool lockedAfterUnlock;
        bool enabledAfterUnlock;
        const char *storedAfterUnlock;
        LockAuthOutcome enable;
        LockAuthOutcome disable;
        // Log lines expected from the unlock run alone; they are compared before the other two
        // runs begin.
        QStringList lines;
    };
    // With notConfigured the device has nothing to ask for, so an unlock opens the journal and
    // turns the lock off for good, and turning it off succeeds, but turning it on is refused. A
    // cancel or a lockout leaves the lock as it was.
    const Case cases[] = {
        {DevLockOutcome::pass,
         UnlockResult::unlocked,
         false,
         true,
         "true",
         LockAuthOutcome::done,
         LockAuthOutcome::done,
         {}},
        {DevLockOutcome::cancel,
         UnlockResult::cancelled,
         true,
         true,
         "true",
         LockAuthOutcome::cancelled,
         LockAuthOutcome::cancelled,
         {}},
        {DevLockOutcome::notConfigured,
         UnlockResult::deviceNotSecured,
         false,
         false,
         "false",
         LockAuthOutcome::deviceNotSecured,
         LockAuthOutcome::done,
         {}},
        {DevLockOutcome::lockedOut,
         UnlockResult::failed,
         true,
         true,
         "true",
         LockAuthOutcome::failed,
         LockAuthOutcome::failed,
         {"bloqueio: falha na autenticação: temporaryLockout"}},
    };
    for (const Case &c : cases) {
        const std::string name = devLockOutcomeName(c.outcome).toStdString();
        QStringList lines;
        // The sink holds a reference to lines, so it has to be taken away at the end of the loop
        // body, before lines is destroyed.
        setLogSink([&](const QString &l) { lines << l; });
        {
            LockFixture f(c.outcome);
            f.writeSetting("app_lock_enabled", "true");
            f.start();
            int notices = 0;
            QObject::connect(f.state.get(), &AppLockState::turnedOffNoticeChanged,
                             [&](bool on) { notices += on; });
            EXPECT_EQ(test::waitFor(f.state->unlock("To open your journal")), c.unlock) << name;
            EXPECT_EQ(f.state->locked(), c.lockedAfterUnlock) << name;
            EXPECT_EQ(f.state->enabled(), c.enabledAfterUnlock) << name;
            EXPECT_EQ(f.readSetting("app_lock_enabled"), QString(c.storedAfterUnlock)) << name;
            EXPECT_EQ(notices, c.outcome == DevLockOutcome::notConfigured ? 1 : 0) << name;
            EXPECT_EQ(lines, c.lines) << name;
        }
        {
            LockFixture f(c.outcome);
            f.start();
            EXPECT_EQ(test::waitFor(f.controller->setLockEnabled(true, "on")), c.enable) << name;
            EXPECT_EQ(f.state->enabled(), c.enable == LockAuthOutcome::done) << name;
            EXPECT_FALSE(f.state->locked()) << "turning the lock on does not lock";
            // A refused attempt must leave the setting absent, not stored as "false".
            EXPECT_EQ(f.readSetting("app_lock_enabled"), c.enable == LockAuthOutcome::done
                                                             ? std::optional<QString>("true")
                                                             : std::nullopt)
                << name;
        }
        {
            LockFixture f(c.outcome);
            f.writeSetting("app_lock_enabled", "true");
            f.start();
            // Opens the journal without the authenticator, since with cancel or lockedOut an
            // ordinary unlock would leave it locked.
            f.state->setLocked(false);
            EXPECT_EQ(test::waitFor(f.controller->setLockEnabled(false, "off")), c.disable) << name;
            EXPECT_EQ(f.state->enabled(), c.disable != LockAuthOutcome::done) << name;
        }
        setLogSink({});
    }
}

// An authenticator whose answer the test gives when it wants.
class HeldAuthenticator final : public SystemAuthenticator {
public:
    QCoro::Task<> authenticate(QString) override {
        // Counted before the wait, so a prompt that is still open is included.
        ++calls;
        // Returning normally is what counts as a pass; the value in the promise is not read.
        co_await answer.future();
    }
    QCoro::Task<LockAvailability> availability() override { co_return LockAvailability::available; }
    // Can be used once, because finish() closes the promise. The result has to be added before
    // that.
    void pass() {
        answer.addResult(true);
        answer.finish();
    }
    int calls = 0;
    QPromise<bool> answer;
};

TEST(AppLockAuthentication, AnUnlockAskedTwiceShowsOnePromptAndAnUnlockedJournalNone) {
    // Never started: it only lends its clock and its settings file to the state built below.
    LockFixture f;
    f.writeSetting("app_lock_enabled", "true");
    // Declared before the state that uses it, so it is destroyed after it.
    HeldAuthenticator held;
    held.answer.start();
    AppLockState state(f.clock, held, f.settings());
    state.loadLockPreferences();
    ASSERT_TRUE(state.locked());
    auto first = state.unlock("a");
    // Asked while the first unlock is still waiting. It must join that one and get the same
    // result, not open a second prompt.
    auto second = state.unlock("b");
    EXPECT_TRUE(state.unlockInFlight());
    EXPECT_TRUE(state.isLockSuppressed()) << "the prompt itself does not lock";
    held.pass();
    EXPECT_EQ(test::waitFor(std::move(first)), UnlockResult::unlocked);
    EXPECT_EQ(test::waitFor(std::move(second)), UnlockResult::unlocked);
    EXPECT_EQ(held.calls, 1) << "one prompt for both";
    EXPECT_FALSE(state.unlockInFlight());
    EXPECT_EQ(test::waitFor(state.unlock("c")), UnlockResult::unlocked);
    EXPECT_EQ(held.calls, 1) << "an unlocked journal asks nobody";
}

} // namespace
} // namespace qn
