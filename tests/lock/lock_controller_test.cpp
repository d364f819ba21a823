/*
 * Plays scripted days through the lock controller on a clock moved by hand, and compares the
 * locked state after each step. A day's settings are written before the controller starts, because
 * starting is what loads them; if the journal then opens locked, it is unlocked first, so the
 * steps begin from an open journal. At the end of a day the number of locks for each reason is
 * compared too, which shows a lock counted twice or under the wrong reason. The remaining tests
 * follow the idle timer through changes of the settings and the prompt offered at opening.
 */
#include <gtest/gtest.h>

#include "tests/lock/lock_fixture.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using test::LockFixture;

// One step of a lock's day: something happens, then the journal is locked or not.
struct Step {
    // Only lifecycle reads state, and only advance and suppressed read seconds. The other kinds
    // ignore both, but rows still fill them because the fields are given by position.
    enum Kind { lifecycle, advance, activity, check, closeWindow, lockNow, suppressed, unlock };
    Kind kind;
    AppLifecycleState state = AppLifecycleState::resumed;
    qint64 seconds = 0;
    // Compared after advance steps as well, which shows that time passing locks nothing by itself:
    // a check, an activity or a lifecycle change has to notice it.
    bool lockedAfter = false;
};

struct Day {
    const char *name;
    // When false, the setting is left unwritten rather than written as "false".
    bool on;
    AppLockTimeout timeout;
    std::vector<Step> steps;
    // Indexed by the numeric value of LockReason, so the order must follow the enumerators. A day
    // with the lock on starts with 1 for opening.
    std::array<int, 4> counts; // opening, away, idle, now
};

// Must return void, because ASSERT_EQ leaves the function with a plain return. A failed first
// unlock therefore ends this day only, and the caller goes on to the next.
void run(const Day &day) {
    LockFixture f;
    if (day.on)
        f.writeSetting("app_lock_enabled", "true");
    f.writeSetting("app_lock_timeout", lockTimeoutName(day.timeout));
    f.start();
    if (f.state->locked()) {
        ASSERT_EQ(test::waitFor(f.controller->unlock("r")), UnlockResult::unlocked);
        // Past the grace of the unlock's own prompt; the idle period starts here.
        f.clock.advance(3);
        // Without this the 3 seconds above would count as idle time, and the limits in the steps
        // would be reached 3 seconds early.
        f.controller->idleTimer().recordActivity();
    }
    int n = 0;
    for (const Step &s : day.steps) {
        ++n;
        switch (s.kind) {
        case Step::lifecycle:
            f.controller->onLifecycleChange(s.state);
            break;
        case Step::advance:
            f.clock.advance(s.seconds);
            break;
        case Step::activity:
            f.controller->idleTimer().recordActivity();
            break;
        case Step::check:
            f.controller->checkIdle();
            break;
        case Step::closeWindow:
            // True is expected both on the day that locks and on the one that stays open, so only
            // lockedAfter tells them apart.
            EXPECT_TRUE(f.controller->lockOnWindowClose());
            break;
        case Step::lockNow:
            f.controller->lockApp(LockReason::now);
            break;
        case Step::suppressed:
            // Stands for a dialog of the program that is open for the given seconds. The clock
            // moves between the two calls, so the grace that follows is counted from the closing.
            f.state->beginSuppression();
            f.clock.advance(s.seconds);
            f.state->endSuppression();
            break;
        case Step::unlock:
            // The result isn't compared here; a failed unlock shows in lockedAfter below.
            test::waitFor(f.controller->unlock("r"));
            break;
        }
        EXPECT_EQ(f.state->locked(), s.lockedAfter) << day.name << ", step " << n;
    }
    for (LockReason reason :
         {LockReason::opening, LockReason::away, LockReason::idle, LockReason::now})
        EXPECT_EQ(f.controller->lockCount(reason), day.counts[static_cast<int>(reason)])
            << day.name << ", " << lockReasonName(reason).toStdString();
}

using S = Step;
using L = AppLifecycleState;

TEST(AppLockController, LocksOnLeavingAfterIdleTimeAndOnLockNow) {
    // Limits are tried from both sides. With five minutes, 299 s after the last activity a check
    // leaves the journal open, and one more second makes 300 and locks it. With one minute, the 50
    // s before Lock now and the 600 s spent locked don't count: after the unlock 59 s is still
    // open and 60 s locks. Switching away passes through three lifecycle states but counts as one
    // away lock.
    const Day days[] = {
        {"immediately, switching away locks once",
         true,
         AppLockTimeout::immediately,
         {{S::lifecycle, L::inactive, 0, true},
          {S::lifecycle, L::hidden, 0, true},
          {S::lifecycle, L::paused, 0, true}},
         {1, 1, 0, 0}},
        {"immediately, a dialog of the program's own is up",
         true,
         AppLockTimeout::immediately,
         {{S::suppressed, L::resumed, 60, false},
          {S::lifecycle, L::inactive, 0, false},
          {S::lifecycle, L::resumed, 0, false},
          {S::advance, L::resumed, 3, false},
          {S::lifecycle, L::inactive, 0, true}},
         {1, 1, 0, 0}},
        {"the window losing focus 1.5 s after a dialog closed does not lock",
         true,
         AppLockTimeout::immediately,
         {{S::suppressed, L::resumed, 5, false},
          {S::advance, L::resumed, 1, false},
          {S::lifecycle, L::inactive, 0, false}},
         {1, 0, 0, 0}},
        {"five minutes without activity lock; a key at 4:59 starts anew",
         true,
         AppLockTimeout::fiveMinutes,
         {{S::advance, L::resumed, 299, false},
          {S::activity, L::resumed, 0, false},
          {S::advance, L::resumed, 299, false},
          {S::check, L::resumed, 0, false},
          {S::advance, L::resumed, 1, false},
          {S::check, L::resumed, 0, true}},
         {1, 0, 1, 0}},
        {"five minutes, the computer slept an hour: the first activity locks",
         true,
         AppLockTimeout::fiveMinutes,
         {{S::advance, L::resumed, 3600, false}, {S::activity, L::resumed, 0, true}},
         {1, 0, 1, 0}},
        {"five minutes, a return to the foreground after the time locks",
         true,
         AppLockTimeout::fiveMinutes,
         {{S::lifecycle, L::inactive, 0, false},
          {S::advance, L::resumed, 400, false},
          {S::lifecycle, L::resumed, 0, true}},
         {1, 0, 1, 0}},
        {"five minutes, a dialog left open longer still locks by idle",
         true,
         AppLockTimeout::fiveMinutes,
         {{S::suppressed, L::resumed, 360, false}, {S::check, L::resumed, 0, true}},
         {1, 0, 1, 0}},
        {"closing the window with immediately locks",
         true,
         AppLockTimeout::immediately,
         {{S::closeWindow, L::resumed, 0, true}},
         {1, 1, 0, 0}},
        {"closing the window with five minutes does not",
         true,
         AppLockTimeout::fiveMinutes,
         {{S::closeWindow, L::resumed, 0, false}},
         {1, 0, 0, 0}},
        {"Lock now with the lock off changes nothing",
         false,
         AppLockTimeout::immediately,
         {{S::lockNow, L::resumed, 0, false}, {S::lifecycle, L::inactive, 0, false}},
         {0, 0, 0, 0}},
        {"Lock now, then the idle period starts at the unlock",
         true,
         AppLockTimeout::oneMinute,
         {{S::advance, L::resumed, 50, false},
          {S::lockNow, L::resumed, 0, true},
          {S::advance, L::resumed, 600, true},
          {S::unlock, L::resumed, 0, false},
          {S::advance, L::resumed, 59, false},
          {S::check, L::resumed, 0, false},
          {S::advance, L::resumed, 1, false},
          {S::check, L::resumed, 0, true}},
         {1, 0, 1, 1}},
    };
    for (const Day &day : days)
        run(day);
}

// Walks one controller through the conditions in turn, so the order of the steps matters: each
// expectation rests on the settings left by the ones before.
TEST(AppLockController, TheIdleTimerIsArmedOnlyWhileTheLockIsOnUnlockedAndNotImmediately) {
    LockFixture f;
    f.writeSetting("app_lock_enabled", "true");
    f.start();
    // The periodic check runs even while the journal is locked; only the idle timer is disarmed.
    EXPECT_TRUE(f.controller->checkTimerRunning());
    EXPECT_FALSE(f.controller->idleTimer().armed()) << "locked";
    test::waitFor(f.controller->unlock("r"));
    // No timeout was stored, so it is read as immediately, which leaves no idle period to measure.
    EXPECT_FALSE(f.controller->idleTimer().armed()) << "immediately";
    f.clock.advance(30);
    test::waitFor(f.controller->setLockTimeout(AppLockTimeout::oneMinute));
    EXPECT_EQ(f.readSetting("app_lock_timeout"), QString("oneMinute"));
    // The duration is in seconds, while the elapsed time read below is in milliseconds.
    EXPECT_EQ(f.controller->idleTimer().duration(), 60);
    test::waitFor(f.controller->setLockEnabled(false, "off"));
    EXPECT_FALSE(f.controller->idleTimer().armed()) << "off";
    // Ten times the one-minute limit passes with the lock off. If that time were counted, the lock
    // would be overdue the moment it is turned on again.
    f.clock.advance(600);
    test::waitFor(f.controller->setLockEnabled(true, "on"));
    EXPECT_TRUE(f.controller->idleTimer().armed());
    EXPECT_EQ(f.controller->idleTimer().idleElapsedMs(), 0)
        << "the period of a lock just turned on starts now";
    f.controller->stopAppLock();
    EXPECT_FALSE(f.controller->checkTimerRunning());
    EXPECT_FALSE(f.controller->idleTimer().armed());
}

// Consuming the prompt clears it, so a second request gets false. The later lock is made by hand
// after an unlock and must not bring the prompt back.
TEST(AppLockController, TheOpeningPromptIsGivenOnceAndALaterLockHasNone) {
    LockFixture f;
    f.writeSetting("app_lock_enabled", "true");
    f.start();
    EXPECT_TRUE(f.controller->consumeOpeningPrompt());
    EXPECT_FALSE(f.controller->consumeOpeningPrompt());
    test::waitFor(f.controller->unlock("r"));
    f.controller->lockApp(LockReason::now);
    EXPECT_FALSE(f.controller->openingPromptPending());
}

} // namespace
} // namespace qn
