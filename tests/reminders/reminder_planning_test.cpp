/*
 * Checks how settings, the current time and the days already written turn into planned reminders,
 * and when a shown reminder should go. Repeating plans and withdrawal run through case tables,
 * one-shot plans through the edges around now, a clock change and a second zone. The helpers build
 * zoned times and compare plans as wall-clock text, because a reminder has to keep its local hour
 * while its UTC instant may move. The current time is passed in, so results do not depend on the
 * day the tests run.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/features/reminders/reminder_planning.h"

namespace qn {
namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kNewYork("America/New_York");

QDateTime at(const QTimeZone &zone, int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

// The default 1260 minutes is 21 * 60, so 21:00. Weekdays count from 1 for Monday to 7 for Sunday,
// as in QDate::dayOfWeek().
ReminderSettings on(std::vector<int> days, int minutes = 1260, bool skip = true) {
    return ReminderSettings{
        .enabled = true, .minutes = minutes, .weekdays = std::move(days), .skipIfWritten = skip};
}

struct Expected {
    int id;
    QString wall; // "yyyy-MM-dd HH:mm" in the plan's zone
    PlannedRepeat repeat;
};

QString wallOf(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void expectPlan(const ReminderPlan &plan, const std::vector<Expected> &expected) {
    // The size is asserted first because the loop indexes both lists. Items are compared by
    // position, so the order of a plan is part of what is expected. A failed assert leaves this
    // helper, not the caller's loop.
    ASSERT_EQ(plan.size(), expected.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].id, expected[i].id) << i;
        EXPECT_EQ(wallOf(plan[i].at), expected[i].wall) << i;
        EXPECT_EQ(plan[i].repeat, expected[i].repeat) << i;
    }
}

struct RepeatingCase {
    const char *name;
    QDateTime now;
    ReminderSettings settings;
    QSet<QString> written;
    std::vector<Expected> expected;
};

// 2026-03-02 is a Monday; 2026-03-29 is the night Berlin moves its clocks forward.
TEST(ReminderPlanning, repeatingPlansFollowTheTable) {
    const auto W = PlannedRepeat::weekly;
    const auto N = PlannedRepeat::none;
    // A weekly item's id is 1000 plus its weekday, so Wednesday is 1003, while one-shots count up
    // from 1100. In the written-Wednesday row both 4 and 11 March are written: a weekly item would
    // still ring on the evening of the 4th, so Wednesday gets a one-shot on the 18th instead, and
    // Friday stays weekly.
    const std::vector<RepeatingCase> cases = {
        {"a minute before",
         at(kBerlin, 2026, 3, 2, 20, 59),
         on({1}),
         {},
         {{1001, "2026-03-02 21:00", W}}},
        {"equal to now is not ahead",
         at(kBerlin, 2026, 3, 2, 21, 0),
         on({1}),
         {},
         {{1001, "2026-03-09 21:00", W}}},
        {"seven days give seven weekly items in time order",
         at(kBerlin, 2026, 3, 4, 22, 0),
         on({1, 2, 3, 4, 5, 6, 7}),
         {},
         {{1004, "2026-03-05 21:00", W},
          {1005, "2026-03-06 21:00", W},
          {1006, "2026-03-07 21:00", W},
          {1007, "2026-03-08 21:00", W},
          {1001, "2026-03-09 21:00", W},
          {1002, "2026-03-10 21:00", W},
          {1003, "2026-03-11 21:00", W}}},
        {"a written Wednesday gets one-shots on the next unwritten Wednesdays",
         at(kBerlin, 2026, 3, 4, 10, 0),
         on({3, 5}),
         {"2026-03-04", "2026-03-11"},
         {{1005, "2026-03-06 21:00", W}, {1100, "2026-03-18 21:00", N}}},
        {"once the time passed a written day changes nothing",
         at(kBerlin, 2026, 3, 4, 21, 30),
         on({3}),
         {"2026-03-04"},
         {{1003, "2026-03-11 21:00", W}}},
        {"skip off: written changes nothing",
         at(kBerlin, 2026, 3, 4, 10, 0),
         on({3}, 1260, false),
         {"2026-03-04"},
         {{1003, "2026-03-04 21:00", W}}},
        {"no weekday: nothing", at(kBerlin, 2026, 3, 4, 10, 0), on({}), {}, {}},
        // Saturday before the change: Sunday's 21:00 is still 21:00 on the short day.
        {"across the daylight-saving change",
         at(kBerlin, 2026, 3, 28, 22, 0),
         on({7, 1}),
         {},
         {{1007, "2026-03-29 21:00", W}, {1001, "2026-03-30 21:00", W}}},
        {"minutes 0 already past today",
         at(kBerlin, 2026, 3, 2, 0, 1),
         on({1}, 0),
         {},
         {{1001, "2026-03-09 00:00", W}}},
    };
    for (const RepeatingCase &c : cases) {
        // expectPlan() reports positions; the trace adds which row they belong to.
        SCOPED_TRACE(c.name);
        expectPlan(planRepeatingReminders(false, c.now, c.settings, c.written), c.expected);
    }
    EXPECT_TRUE(planRepeatingReminders(false, at(kBerlin, 2026, 3, 2, 10, 0),
                                       ReminderSettings{.enabled = false}, {})
                    .empty());
}

TEST(ReminderPlanning, oneShotPlansSkipWrittenDaysAndStartAfterNow) {
    const auto all = on({1, 2, 3, 4, 5, 6, 7});
    // At 20:00 today's 21:00 is still ahead, so fourteen days run from 2 to 15 March with ids 1100
    // to 1113.
    const ReminderPlan before = planOneShotReminders(at(kBerlin, 2026, 3, 2, 20, 0), all, {});
    ASSERT_EQ(before.size(), 14u);
    EXPECT_EQ(before.front().id, 1100);
    EXPECT_EQ(wallOf(before.front().at), QStringLiteral("2026-03-02 21:00"));
    EXPECT_EQ(before.back().id, 1113);
    EXPECT_EQ(wallOf(before.back().at), QStringLiteral("2026-03-15 21:00"));

    // At exactly 21:00 today no longer counts and the 3rd is written, so the plan starts on the
    // 4th. Ids number the reminders that are kept, not the days passed over, hence 1100 again.
    const ReminderPlan after =
        planOneShotReminders(at(kBerlin, 2026, 3, 2, 21, 0), all, {"2026-03-03"});
    EXPECT_EQ(wallOf(after.front().at), QStringLiteral("2026-03-04 21:00"));
    EXPECT_EQ(after.front().id, 1100);

    // Mondays only: 14 of them within 99 days, each on its own wall-clock 21:00,
    // including the ones after the clocks went forward.
    const ReminderPlan mondays = planOneShotReminders(at(kBerlin, 2026, 3, 2, 22, 0), on({1}), {});
    // Today's 21:00 has passed, so the first is 9 March and the fourteenth 8 June, 98 days after 2
    // March.
    ASSERT_EQ(mondays.size(), 14u);
    for (const PlannedReminder &item : mondays) {
        EXPECT_EQ(item.at.date().dayOfWeek(), 1);
        EXPECT_EQ(item.at.time(), QTime(21, 0));
    }
    // Before the change Berlin is UTC+1, after it UTC+2: the instants shift, the wall does not.
    EXPECT_EQ(mondays[2].at.toUTC().time(), QTime(20, 0));
    // Index 2 is 23 March and index 3 is 30 March, on either side of the change on the 29th: 21:00
    // is 20:00 UTC, then 19:00 UTC.
    EXPECT_EQ(mondays[3].at.toUTC().time(), QTime(19, 0));
}

TEST(ReminderPlanning, aTimeZoneChangeKeepsTheWallClock) {
    // The same moment seen from two zones: each plan rings at 21:00 on its own clock.
    const QDateTime instant = at(kBerlin, 2026, 3, 2, 22, 0);
    const auto settings = on({1, 2, 3, 4, 5, 6, 7});
    const ReminderPlan inBerlin = planOneShotReminders(instant, settings, {});
    // The plan takes its zone from the time it is given; the settings and the instant are the same
    // in both calls.
    const ReminderPlan inNewYork = planOneShotReminders(instant.toTimeZone(kNewYork), settings, {});
    EXPECT_EQ(wallOf(inBerlin.front().at), QStringLiteral("2026-03-03 21:00"));
    // 16:00 in New York on the Monday: that evening still rings there.
    EXPECT_EQ(wallOf(inNewYork.front().at), QStringLiteral("2026-03-02 21:00"));
    EXPECT_EQ(inNewYork.front().at.timeZone(), kNewYork);
}

TEST(ReminderPlanning, wallClockComparisonIgnoresTheOffset) {
    // 01:30 after the clocks went back is a later wall time than 01:00 before; the
    // fall-back night's repeated hour does not move 02:30 before now.
    const QDateTime a = at(kBerlin, 2026, 10, 25, 2, 30);
    const QDateTime b = at(kBerlin, 2026, 10, 25, 2, 0);
    EXPECT_TRUE(isAfterByWallClock(a, b));
    EXPECT_FALSE(isAfterByWallClock(b, a));
    // The comparison is strict, in line with the table row where a reminder due exactly now moves
    // on a week.
    EXPECT_FALSE(isAfterByWallClock(a, a));
}

TEST(ReminderPlanning, withdrawalTable) {
    const QDateTime now = at(kBerlin, 2026, 3, 2, 22, 0);
    const auto today = [](int h, int m) { return at(kBerlin, 2026, 3, 2, h, m); };
    struct Case {
        const char *name;
        ReminderSettings settings;
        std::vector<QDateTime> created;
        bool withdraw;
    };
    // The reminder time is 21:00 and now is 22:00 on Monday. An entry from 20:00 shows what
    // skipping does: with skip on, today's reminder was not due, so the entry is measured against
    // Monday 23 February and comes after it. With skip off it is measured against today's 21:00,
    // comes before it, and the reminder stays.
    const std::vector<Case> cases = {
        {"off", ReminderSettings{.enabled = false}, {today(21, 10)}, true},
        {"no weekday", on({}), {}, true},
        {"nothing written today", on({1}), {}, false},
        {"written after it rang", on({1}), {today(21, 10)}, true},
        {"written before, skip on: the previous chosen day counts", on({1}), {today(20, 0)}, true},
        {"written before, skip off", on({1}, 1260, false), {today(20, 0)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldWithdrawDelivered(c.settings, now, c.created), c.withdraw) << c.name;
}

} // namespace
} // namespace qn
