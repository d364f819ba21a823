#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/home/controller_support.h"
#include "app/home/midnight_timer.h"
#include "app/store/journal_records.h"
#include "core/broadcast.h"

namespace qn {

enum class QnWeekFirstDay;

class ServiceRegistry;

// The first day of the week that holds d.
QDate weekStartOf(const QDate &d, QnWeekFirstDay weekStart);
// Whole weeks from the week of the month's first day through the week of its last: 28 to 42 days.
std::vector<QDate> monthGridDays(const QDate &month, QnWeekFirstDay weekStart);
// Up to three distinct moods per requested day, in entry order; a day whose entries have
// no mood gets an empty list, a day without entries is absent.
std::map<QDate, std::vector<QnMood>>
foldMonthMoods(const std::vector<QDate> &days,
               const std::map<QString, std::vector<std::optional<QnMood>>> &moodsByKey);

struct CalendarState {
    QDate today;
    QDate month;
    QDate selectedDay;
    QnWeekFirstDay weekStart = QnWeekFirstDay{} /* sunday */;
    std::map<QDate, std::vector<QnMood>> moodsByDay;
    std::optional<QDate> moodsMonth;
    std::shared_ptr<const std::vector<EntryWithDetails>> dayEntries =
        std::make_shared<const std::vector<EntryWithDetails>>();
    std::optional<QDate> loadedDay;

    static CalendarState initial(const QDate &today,
                                 QnWeekFirstDay weekStart = QnWeekFirstDay{} /* sunday */);
    friend bool operator==(const CalendarState &a, const CalendarState &b) {
        return a.today == b.today && a.month == b.month && a.selectedDay == b.selectedDay &&
               a.weekStart == b.weekStart && a.moodsByDay == b.moodsByDay &&
               a.moodsMonth == b.moodsMonth && a.loadedDay == b.loadedDay &&
               (a.dayEntries == b.dayEntries || *a.dayEntries == *b.dayEntries);
    }
};

struct CalendarStarted {
    QnWeekFirstDay weekStart = QnWeekFirstDay{} /* sunday */;
};
struct CalendarRefreshed {};
struct CalendarDaySelected {
    QDateTime day;
};
struct CalendarMonthShown {
    QDate month;
};
struct CalendarMonthStepped {
    int delta = 0;
};
struct CalendarTodayRequested {};
struct CalendarWeekStartChanged {
    QnWeekFirstDay weekStart = QnWeekFirstDay{} /* sunday */;
};
struct CalendarDayChanged {};
using CalendarEvent = std::variant<CalendarStarted, CalendarRefreshed, CalendarDaySelected,
                                   CalendarMonthShown, CalendarMonthStepped, CalendarTodayRequested,
                                   CalendarWeekStartChanged, CalendarDayChanged>;

struct CalendarParts {
    std::function<QDateTime()> now;
    JournalChangeWatch watchJournalChanges;
    // Day key → the moods of that day's entries, for the keys first..last.
    std::function<QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>>(QString,
                                                                                     QString)>
        monthMoods;
    // The day's entries; those in the ids given (ascending) come without their tags and
    // photos.
    std::function<QCoro::Task<std::vector<EntryWithDetails>>(QString, std::vector<std::int64_t>)>
        entriesOfDay;
};
CalendarParts calendarServicesFrom(ServiceRegistry &registry);

// The shown month, the selected day, the grid's moods and the selected day's entries.
// Days after today and months after the current one are never chosen.
class CalendarController : public HomePaneController<CalendarState> {
public:
    explicit CalendarController(CalendarParts services);
    ~CalendarController() override;

    void add(CalendarEvent event);
    QCoro::Task<> closeCalendar();
    void close() override;
    const MidnightTimer &midnightTimer() const { return m_midnight; }
    int moodsGeneration() const { return m_moodsGeneration; }
    int dayGeneration() const { return m_dayGeneration; }

private:
    QCoro::Task<> started(QnWeekFirstDay weekStart);
    QCoro::Task<> refresh();
    QCoro::Task<> selectCalendarDay(QDate day, std::optional<QDate> month = std::nullopt);
    QCoro::Task<> loadMonthMoods();
    QCoro::Task<> loadDayEntries();
    void onDaySelected(const CalendarDaySelected &e);
    void onMonthShown(const CalendarMonthShown &e);
    void monthStepped(int delta);
    void onTodayRequested();
    void onWeekStartChanged(const CalendarWeekStartChanged &e);
    void onDayChanged();
    QDate dateNow() const;
    void armMidnight();

    std::shared_ptr<CalendarParts> m_services;
    int m_moodsGeneration = 0;
    int m_dayGeneration = 0;
    // Changes that wrote the tag or photo tables, and how many of them the day's entries
    // shown were read after: until then a day read again reads its entries' details.
    int m_detailChanges = 0;
    int m_detailChangesCovered = 0;
    MidnightTimer m_midnight;
};

} // namespace qn
