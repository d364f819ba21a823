/*
 * Drives the replanner, the in-process scheduler and the controller against the recording
 * notifier. The replanner reads time, settings and written days through callbacks bound to a
 * Journal, so a test moves the day on by editing its fields and asking for another run. Controller
 * tests put a controller on top of a replanner and a notifier, then read its counters after taps,
 * ticks or named replans. Tests that expect log lines collect them through a sink and take it away
 * again before checking.
 */
#include <QTimeZone>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/features/reminders/reminder_replanner.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "core/log.h"
#include "tests/reminders/recording_notifier.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using test::RecordingNotifier;

const QTimeZone kBerlin("Europe/Berlin");

// Starts on Monday 2 March at 10:00, with reminders on for 21:00 every day and written days
// skipped. The callbacks from partsOver() refer to this object, so declare it before the
// replanner: locals are destroyed in reverse order.
struct Journal {
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), kBerlin);
    ReminderSettings settings{true, 1260, {1, 2, 3, 4, 5, 6, 7}, true};
    QSet<QString> written;
    std::vector<QDateTime> created;
    int settingsReads = 0;
    // How many of the coming settings reads throw; each failure counts it down. settingsReads
    // includes the failed reads.
    int failReads = 0;
};

ReminderTexts englishTexts() {
    return {lookupQuillnestCoreLocalizations(LocaleId{QStringLiteral("en"), {}})};
}

ReminderReplanner::Parts partsOver(RecordingNotifier &notifier, Journal &j) {
    return {.notifier = &notifier,
            .now = [&j] { return j.now; },
            .settings =
                [&j] {
                    ++j.settingsReads;
                    if (j.failReads > 0) {
                        --j.failReads;
                        throw std::runtime_error("settings unreadable");
                    }
                    return j.settings;
                },
            .texts = englishTexts,
            .writtenDays = [&j](QString, QString) -> QCoro::Task<QSet<QString>> {
                // The inner lambda is the coroutine and captures nothing: parameters are copied
                // into the coroutine frame, while captures live in the lambda object, which may be
                // gone when the coroutine resumes. Both arguments are ignored, so the whole set
                // comes back whatever range is asked for.
                return [](auto *j) -> QCoro::Task<QSet<QString>> { co_return j->written; }(&j);
            },
            .creationTimesOfDay = [&j](QString) -> QCoro::Task<std::vector<QDateTime>> {
                return [](auto *j) -> QCoro::Task<std::vector<QDateTime>> {
                    co_return j->created;
                }(&j);
            }};
}

void waitRun(QFuture<void> future) {
    // The future goes in as a parameter, not a capture, so that the coroutine frame keeps its own
    // copy while it waits.
    test::waitFor([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(future));
}

TEST(ReminderReplanner, tenRequestsDuringARunGiveOneMoreRun) {
    RecordingNotifier notifier;
    Journal j;
    ReminderReplanner replanner(partsOver(notifier, j));
    // Closed before the first request, so that run is still stuck in its time-zone refresh when
    // the burst arrives.
    notifier.hold();
    const QFuture<void> first = replanner.requestReplan();
    // The run has reached the refresh before requestReplan() returns, with no turn of the event
    // loop in between.
    ASSERT_EQ(notifier.refreshes, 1);
    std::vector<QFuture<void>> burst;
    for (int i = 0; i < 10; ++i)
        burst.push_back(replanner.requestReplan());
    notifier.release();
    for (const auto &f : burst)
        waitRun(f);
    EXPECT_TRUE(first.isFinished());
    // The held run plus one shared by the ten requests, not eleven.
    EXPECT_EQ(replanner.runCount(), 2);
    EXPECT_EQ(notifier.refreshes, 2);
    // One-shot plan (the linux profile): 14 reminders from today 21:00.
    EXPECT_EQ(notifier.scheduled.size(), 14u);
    EXPECT_EQ(notifier.scheduled.at(1100).payload, QStringLiteral("reminder:2026-03-02"));
    EXPECT_EQ(notifier.scheduled.at(1100).title, QStringLiteral("Time to write"));
}

TEST(ReminderReplanner, aFailedRunIsLoggedAndTheNextOneStillRuns) {
    RecordingNotifier notifier;
    Journal j;
    // Used up by the first run, so the second one reads the settings normally.
    j.failReads = 1;
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    ReminderReplanner replanner(partsOver(notifier, j));
    notifier.hold();
    replanner.requestReplan();
    // Asked for while the first run is held, so it belongs to the follow-up run. Waiting on it
    // shows that the first run's exception does not spread to it.
    const QFuture<void> second = replanner.requestReplan();
    notifier.release();
    waitRun(second);
    // The sink refers to the local lines, so it must be gone before the test returns.
    setLogSink({});
    // A failed run counts as a run too.
    EXPECT_EQ(replanner.runCount(), 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("notificações: falha ao replanejar: std::runtime_error: "
                                    "settings unreadable"));
    EXPECT_EQ(notifier.scheduled.size(), 14u);
}

TEST(ReminderReplanner, turningOffWithdrawsAndCancelsButLeavesOthersAlone) {
    RecordingNotifier notifier;
    Journal j;
    ReminderReplanner replanner(partsOver(notifier, j));
    waitRun(replanner.requestReplan());
    // The notifier does not move scheduled items to shown by itself, so the test inserts them.
    // 1100 is an id the plan uses, while kTestReminderId and 42 must survive the switch-off. Of
    // the fourteen planned reminders and 42, just 42 is left scheduled.
    notifier.shown[1100] = test::requestFor(1100);
    notifier.shown[kTestReminderId] = test::requestFor(kTestReminderId);
    notifier.scheduled[42] = test::requestFor(42, j.now.addDays(1));
    j.settings.enabled = false;
    waitRun(replanner.requestReplan());
    EXPECT_EQ(notifier.shown.count(1100), 0u);
    EXPECT_EQ(notifier.shown.count(kTestReminderId), 1u);
    EXPECT_EQ(notifier.scheduled.size(), 1u);
    EXPECT_EQ(notifier.scheduled.count(42), 1u);
}

TEST(ReminderReplanner, aWrittenTodayIsSkippedAndShownRemindersStayUntilWritten) {
    RecordingNotifier notifier;
    Journal j;
    notifier.shown[1100] = test::requestFor(1100);
    ReminderReplanner replanner(partsOver(notifier, j));
    // This run plans a new 1100 while an old 1100 is on show. The recorder's cancel() would erase
    // the shown one as well, so its survival means that the run did not cancel that id.
    waitRun(replanner.requestReplan());
    // Not written today: the shown reminder stays.
    EXPECT_EQ(notifier.shown.count(1100), 1u);
    j.now = QDateTime(QDate(2026, 3, 2), QTime(21, 30), kBerlin);
    j.written = {QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03")};
    // Written at 21:20, after the 21:00 reminder, which is what withdraws the shown one. In the
    // new plan the 2nd is past and the 3rd is written, so 1100 now stands for the 4th.
    j.created = {QDateTime(QDate(2026, 3, 2), QTime(21, 20), kBerlin)};
    waitRun(replanner.requestReplan());
    EXPECT_EQ(notifier.shown.count(1100), 0u);
    EXPECT_EQ(notifier.scheduled.at(1100).at->date(), QDate(2026, 3, 4));
}

// The scheduler with an injected clock: a reminder 10 minutes late rings, one 31
// minutes late is dropped, two due at once ring in time order.
TEST(InProcessReminderScheduler, firesDueRemindersAndDropsLateOnes) {
    RecordingNotifier shows;
    QDateTime now(QDate(2026, 3, 2), QTime(21, 0), kBerlin);
    // The clock is read through a reference, so changing now moves the scheduler's time without
    // waiting.
    InProcessReminderScheduler scheduler(shows, [&now] { return now; });
    const auto request = [&](int id, QDateTime at) {
        return test::requestFor(id, at, QString::number(id));
    };
    test::waitFor(scheduler.schedule(request(1101, now.addSecs(-31 * 60))));
    // Exactly thirty minutes late still rings: the limit is inclusive.
    test::waitFor(scheduler.schedule(request(1102, now.addSecs(-30 * 60))));
    test::waitFor(scheduler.schedule(request(1100, now.addSecs(-10 * 60))));
    test::waitFor(scheduler.schedule(request(1103, now.addSecs(60))));
    EXPECT_TRUE(scheduler.timerArmed());
    test::waitFor(scheduler.fireDueReminders());
    EXPECT_EQ(shows.shown.size(), 2u);
    EXPECT_EQ(shows.shown.count(1100), 1u);
    EXPECT_EQ(shows.shown.count(1102), 1u);
    // 1101 is gone from here as well as from the shown ones: a reminder that is too late is
    // dropped, not kept for another try.
    EXPECT_EQ(test::waitFor(scheduler.pendingIds()), (std::set<int>{1103}));
    // Once its time has come, reading what is pending fires it first.
    now = now.addSecs(61);
    EXPECT_TRUE(test::waitFor(scheduler.pendingIds()).empty());
    EXPECT_EQ(shows.shown.count(1103), 1u);
    // With nothing pending the timer is no longer armed.
    EXPECT_FALSE(scheduler.timerArmed());
    // Cancelling takes a shown one away too.
    test::waitFor(scheduler.cancel(1100));
    EXPECT_EQ(shows.shown.count(1100), 0u);
}

TEST(ReminderController, tapsWhileLockedGiveOneOpenAfterTheUnlock) {
    RecordingNotifier notifier;
    Journal j;
    ReminderReplanner replanner(partsOver(notifier, j));
    bool locked = true;
    // Declared before the controller, like locked and shows, because the controller's callbacks
    // refer to them and it must be destroyed first.
    std::function<void()> onUnlock;
    int shows = 0;
    ReminderController controller(ReminderController::Parts{
        .notifier = &notifier,
        .replanner = &replanner,
        .now = [&j] { return j.now; },
        .showMainWindow = [&shows]() -> QCoro::Task<> {
            return [](auto *shows) -> QCoro::Task<> {
                ++*shows;
                co_return;
            }(&shows);
        },
        .watchSyncedKeys = {},
        .lock = {.isLocked = [&locked] { return locked; },
                 .whenUnlocked =
                     [&onUnlock](std::function<void()> f) {
                         onUnlock = std::move(f);
                         return Subscription([&onUnlock] { onUnlock = {}; });
                     }},
        .scheduler = {}});
    test::waitFor(controller.startReminders());
    for (int i = 0; i < 3; ++i)
        test::waitFor(controller.handleReminderTap(QStringLiteral("reminder:repeat")));
    test::waitFor(controller.handleReminderTap(QStringLiteral("note:other")));
    // Each tap brings the window up, even the one whose payload is not a reminder's. None opens
    // anything while locked.
    EXPECT_EQ(shows, 4);
    EXPECT_EQ(controller.openRequests(), 0);
    EXPECT_TRUE(controller.tapWaitsForUnlock());
    locked = false;
    onUnlock();
    // The three waiting taps collapse into a single open request.
    EXPECT_EQ(controller.openRequests(), 1);
    EXPECT_FALSE(controller.tapWaitsForUnlock());
    test::waitFor(controller.handleReminderTap(QStringLiteral("reminder:2025-01-31")));
    // Unlocked now, so this tap is counted at once.
    EXPECT_EQ(controller.openRequests(), 2);
    // The tick across midnight replans once.
    j.now = j.now.addDays(1);
    // The first tick finds a new date and replans; the second finds the same date, so the count
    // stays at 1.
    test::waitFor(controller.reminderTick());
    test::waitFor(controller.reminderTick());
    EXPECT_EQ(controller.replanReasonCounts().at("midnight"), 1);
}

TEST(ReminderController, aSleepOrAClockOrZoneChangeReplansAtTheNextTick) {
    RecordingNotifier notifier;
    Journal j;
    ReminderReplanner replanner(partsOver(notifier, j));
    // A second clock in milliseconds, moved separately from the wall clock. A replan for "resume"
    // is expected when the two advance by different amounts or when the zone changes.
    qint64 steady = 0;
    ReminderController controller(
        ReminderController::Parts{.notifier = &notifier,
                                  .replanner = &replanner,
                                  .now = [&j] { return j.now; },
                                  .showMainWindow = {},
                                  .watchSyncedKeys = {},
                                  .lock = {},
                                  .scheduler = {},
                                  .steadyMs = [&steady] { return steady; }});
    test::waitFor(controller.startReminders());
    // at() throws on a missing key, so "resume" has to be present even while its count is zero.
    const auto resumes = [&] { return controller.replanReasonCounts().at("resume"); };
    // A normal minute: nothing.
    j.now = j.now.addSecs(60);
    steady += 60000;
    test::waitFor(controller.reminderTick());
    EXPECT_EQ(resumes(), 0);
    // The computer slept three hours: the steady clock stood still.
    j.now = j.now.addSecs(3 * 3600);
    // The wall clock gains 180 minutes and this one gains 1, a gap of 179 minutes.
    steady += 60000;
    test::waitFor(controller.reminderTick());
    EXPECT_EQ(resumes(), 1);
    // The zone changed at the same instant.
    j.now = j.now.toTimeZone(QTimeZone("Asia/Tokyo")).addSecs(60);
    // Both clocks gain one minute here, so the zone alone causes the replan. It is 13:02 in Berlin
    // and 21:02 in Tokyo, still 2 March in both, which is why the midnight count stays at 0.
    steady += 60000;
    test::waitFor(controller.reminderTick());
    EXPECT_EQ(resumes(), 2);
    EXPECT_EQ(controller.replanReasonCounts().at("midnight"), 0);
}

TEST(ReminderController, anUnknownReasonIsLoggedAndStillReplans) {
    RecordingNotifier notifier;
    Journal j;
    ReminderReplanner replanner(partsOver(notifier, j));
    ReminderController controller(ReminderController::Parts{.notifier = &notifier,
                                                            .replanner = &replanner,
                                                            .now = [&j] { return j.now; },
                                                            .showMainWindow = {},
                                                            .watchSyncedKeys = {},
                                                            .lock = {},
                                                            .scheduler = {}});
    // A copy taken beforehand: comparing whole maps shows that an unknown reason raises no count
    // and adds no key.
    const auto counts = controller.replanReasonCounts();
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    const int reads = j.settingsReads;
    waitRun(controller.replanWithReason(QStringLiteral("nonsense")));
    setLogSink({});
    // One more settings read is the sign that the replan ran despite the bad reason.
    EXPECT_EQ(j.settingsReads, reads + 1);
    EXPECT_EQ(controller.replanReasonCounts(), counts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("afirmação falhou: ")))
        << lines[0].toStdString();
}

TEST(ReminderController, payloadsAreParsedStrictly) {
    EXPECT_EQ(parseReminderPayload(QStringLiteral("reminder:repeat"))->kind,
              ReminderPayload::Kind::repeat);
    EXPECT_EQ(parseReminderPayload(QStringLiteral("reminder:2025-01-31"))->dayKey, "2025-01-31");
    // The prefix alone is not enough: letter case counts, month and day need two digits, and
    // something valid must follow the colon.
    for (const char *bad : {"reminder:REPEAT", "reminder:2025-1-31", "other", "reminder:"})
        EXPECT_FALSE(parseReminderPayload(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(parseReminderPayload(std::nullopt));
}

} // namespace
} // namespace qn
