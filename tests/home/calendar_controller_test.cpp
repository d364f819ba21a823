/*
 * Exercises the month grid arithmetic and the calendar controller: day selection, month steps,
 * mood and entry loading, midnight and read failures. A controller test sets the clock and
 * entries, starts the controller, adds events and then waits until the state shows the wanted
 * loads as finished. The generation counters tell whether an event began a new read. Tests that
 * leave clockNow alone expect 10 March 2026 as today.
 */
#include <gtest/gtest.h>

#include "app/settings/app_enums.h"

#include "tests/home/home_fixture.h"
#include "tests/home/panes_fixture.h"

namespace qn {
namespace {

// One month and week start with the grid they must give. The month may be named by any of its
// days, as 14 February is below, and first may lie in the month before.
struct GridCase {
    QDate month;
    QnWeekFirstDay weekStart;
    int weeks;
    QDate first;
};

TEST(MonthGridDays, WholeWeeksForBothWeekStarts) {
    using enum QnWeekFirstDay;
    // For example, 1 February 2026 is a Sunday: with Monday weeks six days lead in from 26
    // January, and 6 + 28 = 34 days need 5 weeks.
    const GridCase cases[] = {
        {QDate(2026, 2, 1), sunday, 4, QDate(2026, 2, 1)}, // 28 days from a Sunday
        {QDate(2026, 2, 14), monday, 5, QDate(2026, 1, 26)},
        {QDate(2027, 2, 1), monday, 4, QDate(2027, 2, 1)},  // 28 days from a Monday
        {QDate(2026, 8, 1), sunday, 6, QDate(2026, 7, 26)}, // 31 days from a Saturday
        {QDate(2026, 3, 1), monday, 6, QDate(2026, 2, 23)}, // 31 days from a Sunday
        {QDate(2026, 3, 1), sunday, 5, QDate(2026, 3, 1)},  // a Sunday the 1st: 0 leading days
    };
    for (const GridCase &c : cases) {
        const auto days = monthGridDays(c.month, c.weekStart);
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        // Fatal, because front() below needs a grid that isn't empty.
        ASSERT_EQ(days.size(), static_cast<std::size_t>(c.weeks * 7));
        EXPECT_EQ(days.front(), c.first);
        for (std::size_t i = 1; i < days.size(); ++i)
            EXPECT_EQ(days[i - 1].daysTo(days[i]), 1);
    }
    // The same Sunday closes a Monday week, begun six days earlier, but opens a Sunday week.
    EXPECT_EQ(weekStartOf(QDate(2026, 3, 1), QnWeekFirstDay::monday), QDate(2026, 2, 23));
    EXPECT_EQ(weekStartOf(QDate(2026, 3, 1), QnWeekFirstDay::sunday), QDate(2026, 3, 1));
}

// Holds the controller under test. It is built in start() and not in the constructor, so a test
// can first set the clock and add entries that the first load must see.
struct CalendarTest : test::PanesJournal {
    std::unique_ptr<CalendarController> calendar;
    void start(QnWeekFirstDay weekStart = QnWeekFirstDay::sunday) {
        calendar = std::make_unique<CalendarController>(calendarServices());
        calendar->add(CalendarStarted{weekStart});
        // Both are empty until their first load is done, so a test begins with the day's entries
        // and the month's moods in place.
        ASSERT_TRUE(test::settle([&] { return s().loadedDay && s().moodsMonth; }));
    }
    const CalendarState &s() const { return calendar->state(); }
    // Only for days the controller accepts: a future day is never selected, so the wait would
    // fail.
    void select(QDate day) {
        calendar->add(CalendarDaySelected{QDateTime(day, QTime(0, 0))});
        settledOn(day);
    }
    // The selection alone doesn't show that the reads are over; the loaded day and the month of
    // the moods must have caught up with it too.
    void settledOn(QDate day) {
        ASSERT_TRUE(test::settle([&] {
            return s().selectedDay == day && s().loadedDay == day && s().moodsMonth == s().month;
        }));
    }
};

TEST_F(CalendarTest, StepsClampToTheMonthAndToToday) {
    clockNow = QDateTime(QDate(2026, 4, 10), QTime(12, 0));
    start();
    EXPECT_EQ(s().selectedDay, QDate(2026, 4, 10));
    EXPECT_EQ(s().month, QDate(2026, 4, 1));

    select(QDate(2026, 1, 31));
    EXPECT_EQ(s().month, QDate(2026, 1, 1));
    // February 2026 has no 31st, so the step lands on its last day, the 28th.
    calendar->add(CalendarMonthStepped{1});
    settledOn(QDate(2026, 2, 28));

    select(QDate(2026, 3, 31));
    // A step from 31 March would end on 30 April, which is still ahead of the clock's 10 April.
    calendar->add(CalendarMonthStepped{1});
    settledOn(QDate(2026, 4, 10)); // clamped to today

    select(QDate(2026, 4, 3));
    // 3 May would be in a month that hasn't begun.
    calendar->add(CalendarMonthStepped{1});
    settledOn(QDate(2026, 4, 10)); // past the current month: today

    const int moods = calendar->moodsGeneration();
    const int days = calendar->dayGeneration();
    calendar->add(CalendarMonthStepped{1}); // today in the current month: nothing
    // The predicate never holds, so this only lets events run until the limit, giving an unwanted
    // read time to show in the counters.
    test::settle([] { return false; }, 100);
    EXPECT_EQ(calendar->moodsGeneration(), moods);
    EXPECT_EQ(calendar->dayGeneration(), days);

    // Thirteen months back from 10 April 2026 crosses two year ends' worth of months: twelve to
    // April 2025, one more to 10 March 2025.
    calendar->add(CalendarMonthStepped{-13});
    settledOn(QDate(2025, 3, 10));
}

TEST_F(CalendarTest, FutureDaysAndMonthsAreNeverChosen) {
    start();
    // Taken after the first load, so an equal count later means that neither refused event read a
    // day.
    const int days = calendar->dayGeneration();
    calendar->add(CalendarDaySelected{QDateTime(QDate(2026, 3, 11), QTime(0, 0))});
    calendar->add(CalendarMonthShown{QDate(2026, 4, 1)});
    test::settle([] { return false; }, 100);
    EXPECT_EQ(s().selectedDay, QDate(2026, 3, 10));
    EXPECT_EQ(calendar->dayGeneration(), days);

    // The 20th only names the month; it doesn't become the selected day.
    calendar->add(CalendarMonthShown{QDate(2026, 1, 20)});
    settledOn(QDate(2026, 1, 1)); // an earlier month: its first day
    calendar->add(CalendarMonthShown{QDate(2026, 3, 1)});
    settledOn(QDate(2026, 3, 10)); // the current month: today
}

TEST_F(CalendarTest, MoodsFoldToThreeDistinctAndFollowTheJournal) {
    // great comes twice and counts once, leaving great, okay, awful, bad in order of entry; the
    // fourth is cut.
    for (QnMood m : {QnMood::great, QnMood::great, QnMood::okay, QnMood::awful, QnMood::bad})
        addEntry(LocalDateTime(2026, 3, 4, 9, 0), QStringLiteral("m"), m);
    addEntry(LocalDateTime(2026, 3, 5, 9, 0), QStringLiteral("no mood"));
    addEntry(LocalDateTime(2026, 2, 28, 9, 0), QStringLiteral("grid day of February"),
             QnMood::good);
    start();
    EXPECT_EQ(s().moodsByDay.at(QDate(2026, 3, 4)),
              (std::vector<QnMood>{QnMood::great, QnMood::okay, QnMood::awful}));
    // A day whose entries have no mood is present with an empty list, while a day without entries,
    // such as 6 March, has no key at all.
    EXPECT_TRUE(s().moodsByDay.at(QDate(2026, 3, 5)).empty());
    EXPECT_FALSE(s().moodsByDay.contains(QDate(2026, 2, 28))); // March 2026 starts on a Sunday
    EXPECT_FALSE(s().moodsByDay.contains(QDate(2026, 3, 6)));

    // A journal change reloads the moods and the selected day's entries.
    EXPECT_TRUE(s().dayEntries->empty());
    addEntry(LocalDateTime(2026, 3, 10, 9, 0), QStringLiteral("today"), QnMood::good);
    // Waits for both results, so the order in which they arrive doesn't matter.
    ASSERT_TRUE(test::settle([&] {
        return s().dayEntries->size() == 1 && s().moodsByDay.contains(QDate(2026, 3, 10));
    }));

    // A new week start reloads the moods for the new grid and keeps the selection.
    calendar->add(CalendarWeekStartChanged{QnWeekFirstDay::monday});
    // Monday weeks start the March grid on 23 February, which brings 28 February in. The new week
    // start alone wouldn't prove that the moods were read again.
    ASSERT_TRUE(test::settle([&] {
        return s().weekStart == QnWeekFirstDay::monday &&
               s().moodsByDay.contains(QDate(2026, 2, 28));
    }));
    EXPECT_EQ(s().moodsByDay.at(QDate(2026, 2, 28)), std::vector<QnMood>{QnMood::good});
    EXPECT_EQ(s().selectedDay, QDate(2026, 3, 10));
}

TEST_F(CalendarTest, SelectingAnotherDayOfTheMonthKeepsTheMoods) {
    start();
    const int moods = calendar->moodsGeneration();
    select(QDate(2026, 3, 2));
    EXPECT_EQ(calendar->moodsGeneration(), moods);
    // Read again here because selecting 2 March may have raised it.
    const int days = calendar->dayGeneration();
    select(QDate(2026, 3, 2)); // the loaded day again: no read
    EXPECT_EQ(calendar->dayGeneration(), days);
}

TEST_F(CalendarTest, MidnightCarriesTodaysSelectionIntoTheNextMonth) {
    clockNow = QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59));
    start();
    clockNow = QDateTime(QDate(2026, 4, 1), QTime(0, 0, 1));
    // The event is added by hand after moving the clock, so the test doesn't wait for a real
    // midnight.
    calendar->add(CalendarDayChanged{});
    settledOn(QDate(2026, 4, 1));
    EXPECT_EQ(s().month, QDate(2026, 4, 1));
    EXPECT_EQ(s().today, QDate(2026, 4, 1));

    select(QDate(2026, 3, 20));
    clockNow = QDateTime(QDate(2026, 4, 2), QTime(0, 0, 1));
    calendar->add(CalendarDayChanged{});
    // settledOn() wouldn't do here: the selection already matches before the event is handled, so
    // the wait is for the new today.
    ASSERT_TRUE(test::settle([&] { return s().today == QDate(2026, 4, 2); }));
    EXPECT_EQ(s().selectedDay, QDate(2026, 3, 20)); // an earlier day stays
    // The timer must be running again for the following midnight.
    EXPECT_TRUE(calendar->midnightTimer().isActive());
}

TEST_F(CalendarTest, ReadFailuresAreLoggedAndKeepTheMoods) {
    test::LogLines log;
    addEntry(LocalDateTime(2026, 3, 4, 9, 0), QStringLiteral("m"), QnMood::good);
    start();
    // Set only after the first load has succeeded, so there are moods to keep; the next entry then
    // sets off the reload that fails.
    failMoods = true;
    addEntry(LocalDateTime(2026, 3, 5, 9, 0), QStringLiteral("m"), QnMood::bad);
    ASSERT_TRUE(test::settle([&] {
        return log.lines.contains("calendário: falha ao ler os humores do mês: std::runtime_error");
    }));
    EXPECT_TRUE(s().moodsByDay.contains(QDate(2026, 3, 4)));
    // The missing 5 March shows that the moods are those of the first load.
    EXPECT_FALSE(s().moodsByDay.contains(QDate(2026, 3, 5)));
}

} // namespace
} // namespace qn
