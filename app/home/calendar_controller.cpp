/*
 * Keeps the calendar pane's state: the shown month, the selected day, the moods in the grid and
 * the day's entries. Events enter through add(), and their handlers settle on a permitted day and
 * month for selectCalendarDay(), which emits the selection first and then starts the reads it
 * needs. Journal changes and the midnight timer come back in as events on the same path. Reads may
 * overlap, so they carry generation numbers and an overtaken result is dropped. CalendarStarted
 * has to come first, because it subscribes to changes and arms the timer.
 */
#include "app/home/calendar_controller.h"

#include <algorithm>

#include "app/home/controller_support.h"
#include "app/platform/platform_services.h"
#include "app/settings/app_enums.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "core/log.h"
#include "core/service_registry.h"

namespace qn {

namespace {
QDate firstOfMonth(const QDate &d) {
    return QDate(d.year(), d.month(), 1);
}
} // namespace

QDate weekStartOf(const QDate &d, QnWeekFirstDay weekStart) {
    const int weekday = d.dayOfWeek(); // Monday 1 .. Sunday 7
    // Days to step back to the week's start. A Wednesday (3) goes back 2 to Monday or 3 to Sunday;
    // a Sunday (7) goes back 6 or 0.
    const int back = weekStart == QnWeekFirstDay::monday ? weekday - 1 : weekday % 7;
    return d.addDays(-back);
}

std::vector<QDate> monthGridDays(const QDate &month, QnWeekFirstDay weekStart) {
    const QDate first = firstOfMonth(month);
    const QDate start = weekStartOf(first, weekStart);
    const auto offset = start.daysTo(first);
    // Adding 6 rounds up to whole weeks. A month of 31 days with 4 days before it gives 41 / 7 = 5
    // weeks; 28 days with none before gives 34 / 7 = 4.
    const auto weeks = (offset + first.daysInMonth() + 6) / 7;
    std::vector<QDate> days;
    days.reserve(static_cast<std::size_t>(weeks * 7));
    for (int i = 0; i < weeks * 7; ++i)
        days.push_back(start.addDays(i));
    return days;
}

std::map<QDate, std::vector<QnMood>>
foldMonthMoods(const std::vector<QDate> &days,
               const std::map<QString, std::vector<std::optional<QnMood>>> &moodsByKey) {
    std::map<QDate, std::vector<QnMood>> result;
    for (const QDate &day : days) {
        const auto found = moodsByKey.find(dayKeyOf(day));
        if (found == moodsByKey.end() || found->second.empty())
            continue;
        std::vector<QnMood> kept;
        for (const auto &mood : found->second) {
            // Entries without a mood and repeats are passed over, so A, none, B, A, C, D keeps A,
            // B, C.
            if (!mood || std::find(kept.begin(), kept.end(), *mood) != kept.end())
                continue;
            kept.push_back(*mood);
            if (kept.size() == 3)
                break;
        }
        result[day] = std::move(kept);
    }
    return result;
}

// Leaves loadedDay and moodsMonth unset, which marks that nothing has been read yet.
CalendarState CalendarState::initial(const QDate &today, QnWeekFirstDay weekStart) {
    CalendarState s;
    s.today = today;
    s.month = firstOfMonth(today);
    s.selectedDay = today;
    s.weekStart = weekStart;
    return s;
}

CalendarParts calendarServicesFrom(ServiceRegistry &r) {
    CalendarParts s;
    // Held as a plain pointer, so the clock must outlive the parts; the mood and entry loaders are
    // kept alive by the closures that share them.
    Clock *clock = &r.locateService<Clock>();
    s.now = [clock] { return clock->now(); };
    std::shared_ptr<WatchJournalChanges> watch = r.makeService<WatchJournalChanges>();
    s.watchJournalChanges = journalChangeWatchOf(watch);
    std::shared_ptr<LoadMonthMoods> moods = r.makeService<LoadMonthMoods>();
    s.monthMoods = [moods](QString first, QString last)
        -> QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> {
        return moods->monthMoods(first, last);
    };
    std::shared_ptr<LoadDayEntries> day = r.makeService<LoadDayEntries>();
    s.entriesOfDay = [day](QString key, std::vector<std::int64_t> detailsKnown)
        -> QCoro::Task<std::vector<EntryWithDetails>> {
        return day->entriesOfDay(key, std::move(detailsKnown));
    };
    return s;
}

CalendarController::CalendarController(CalendarParts services)
    : HomePaneController<CalendarState>(CalendarState{})
    , m_services(std::make_shared<CalendarParts>(std::move(services)))
    , m_midnight([this] {
        if (!isClosed())
            add(CalendarDayChanged{});
    }) {
    // The base starts from an empty state because dateNow() needs m_services, which is set up
    // after the base. Nothing is read and no timer runs yet.
    emitState(CalendarState::initial(dateNow()));
}

CalendarController::~CalendarController() {
    m_midnight.cancel();
}

QDate CalendarController::dateNow() const {
    const QDateTime now = clockNow(m_services->now);
    // The day turns at local midnight: 01:30 UTC is still the previous day at UTC-3.
    return now.toLocalTime().date();
}

void CalendarController::armMidnight() {
    // Cancelling first leaves at most one timer pending, however often this is called.
    m_midnight.cancel();
    if (isClosed())
        return;
    m_midnight.arm(clockNow(m_services->now));
}

void CalendarController::close() {
    m_midnight.cancel();
    HomePaneController::close();
}

QCoro::Task<> CalendarController::closeCalendar() {
    close();
    co_return;
}

// Events after closing are dropped. The handlers' tasks are not awaited: they run up to their
// first suspension here and finish later, so a return does not mean the data has loaded.
void CalendarController::add(CalendarEvent event) {
    if (isClosed())
        return;
    std::visit(Overloaded{
                   [this](const CalendarStarted &e) { started(e.weekStart); },
                   [this](const CalendarRefreshed &) { refresh(); },
                   [this](const CalendarDaySelected &e) { onDaySelected(e); },
                   [this](const CalendarMonthShown &e) { onMonthShown(e); },
                   [this](const CalendarMonthStepped &e) { monthStepped(e.delta); },
                   [this](const CalendarTodayRequested &) { onTodayRequested(); },
                   [this](const CalendarWeekStartChanged &e) { onWeekStartChanged(e); },
                   [this](const CalendarDayChanged &) { onDayChanged(); },
               },
               event);
}

void CalendarController::onDaySelected(const CalendarDaySelected &e) {
    const QDate day = e.day.date();
    if (day.isValid() && day <= state().today)
        selectCalendarDay(day);
}

void CalendarController::onMonthShown(const CalendarMonthShown &e) {
    const QDate month = firstOfMonth(e.month);
    const QDate current = firstOfMonth(state().today);
    if (month > current)
        return;
    // The current month opens on today, an earlier one on its first day.
    selectCalendarDay(month == current ? state().today : month, month);
}

void CalendarController::onTodayRequested() {
    const QDate now = dateNow();
    // The clock is read again because the date may have moved on without the timer having fired
    // yet.
    if (now != state().today) {
        CalendarState next = state();
        next.today = now;
        emitState(std::move(next));
        armMidnight();
    }
    selectCalendarDay(now);
}

void CalendarController::onWeekStartChanged(const CalendarWeekStartChanged &e) {
    if (e.weekStart == state().weekStart)
        return;
    CalendarState next = state();
    next.weekStart = e.weekStart;
    emitState(std::move(next));
    // The selection stays, but the grid may now begin and end on other days, so its moods are read
    // again.
    loadMonthMoods();
}

void CalendarController::onDayChanged() {
    const QDate now = dateNow();
    // Armed before the comparison, so a timer that fires while the date is still the same gets a
    // successor.
    armMidnight();
    if (now == state().today)
        return;
    // Must be taken before the new date is emitted. The selection follows midnight only if it was
    // on the old today; another chosen day stays.
    const bool onToday = state().selectedDay == state().today;
    CalendarState next = state();
    next.today = now;
    emitState(std::move(next));
    if (onToday)
        selectCalendarDay(now);
}

void CalendarController::monthStepped(int delta) {
    const CalendarState &s = state();
    const QDate target = s.month.addMonths(delta);
    const QDate current = firstOfMonth(s.today);
    // Stepping past the current month returns to today, or does nothing when today is already
    // shown and selected.
    if (target > current) {
        if (s.month == current && s.selectedDay == s.today)
            return;
        selectCalendarDay(s.today);
        return;
    }
    // Keeps the day number where the month allows it: from the 31st into a month of 30 days gives
    // the 30th. In the current month it is also held to today, so the 25th becomes the 10th if
    // today is the 10th.
    QDate day(target.year(), target.month(), std::min(s.selectedDay.day(), target.daysInMonth()));
    if (day > s.today)
        day = s.today;
    selectCalendarDay(day, target);
}

QCoro::Task<> CalendarController::started(QnWeekFirstDay weekStart) {
    // A repeated start replaces the old subscription instead of adding a second one.
    m_changes.cancel();
    if (m_services->watchJournalChanges) {
        auto alive = m_alive;
        m_changes = m_services->watchJournalChanges([this, alive](const JournalChange &change) {
            // The shared flag is tested first because the controller may be gone, and isClosed()
            // would then touch freed memory.
            if (!*alive || isClosed())
                return;
            // Counted before the refresh is added, so that the read it starts already sees the new
            // count and fetches tags and photos again.
            if (touchesDetailTables(change.tables))
                ++m_detailChanges;
            add(CalendarRefreshed{});
        });
    }
    emitState(CalendarState::initial(dateNow(), weekStart));
    armMidnight();
    co_await refresh();
}

QCoro::Task<> CalendarController::refresh() {
    auto alive = m_alive;
    // Tasks start when called, so both reads are under way before the first is awaited.
    auto moods = loadMonthMoods();
    auto day = loadDayEntries();
    co_await std::move(moods);
    if (!*alive)
        co_return;
    co_await std::move(day);
}

QCoro::Task<> CalendarController::selectCalendarDay(QDate day, std::optional<QDate> month) {
    const QDate shown = month ? firstOfMonth(*month) : firstOfMonth(day);
    const bool monthChanged = shown != state().month;
    const bool dayChanged = day != state().selectedDay;
    CalendarState next = state();
    next.month = shown;
    next.selectedDay = day;
    // Empties the entries at once, so the old day's entries do not stand under the new date while
    // the read runs.
    if (dayChanged) {
        next.dayEntries = std::make_shared<const std::vector<EntryWithDetails>>();
        next.loadedDay.reset();
    }
    emitState(std::move(next));
    auto alive = m_alive;
    std::optional<QCoro::Task<>> moods;
    std::optional<QCoro::Task<>> entries;
    if (monthChanged)
        moods.emplace(loadMonthMoods());
    // Selecting the same day again also reads when its entries are not loaded, which retries a
    // failed read.
    if (dayChanged || state().loadedDay != state().selectedDay)
        entries.emplace(loadDayEntries());
    if (moods)
        co_await std::move(*moods);
    if (!*alive)
        co_return;
    if (entries)
        co_await std::move(*entries);
}

QCoro::Task<> CalendarController::loadMonthMoods() {
    // If load 5 starts while load 4 is waiting, the result of 4 no longer matches and is dropped.
    // The copied services pointer keeps the functions alive should the controller go away
    // meanwhile.
    const int generation = ++m_moodsGeneration;
    const QDate month = state().month;
    auto alive = m_alive;
    auto services = m_services;
    try {
        const std::vector<QDate> days = monthGridDays(month, state().weekStart);
        auto reading = services->monthMoods(dayKeyOf(days.front()), dayKeyOf(days.back()));
        auto byKey = co_await std::move(reading);
        if (!*alive || generation != m_moodsGeneration || isClosed())
            co_return;
        // Taken afresh after the wait, so a selection made in the meantime is kept.
        CalendarState next = state();
        next.moodsByDay = foldMonthMoods(days, byKey);
        next.moodsMonth = month;
        emitState(std::move(next));
    } catch (...) {
        logError("calendário: falha ao ler os humores do mês: ", std::current_exception());
    }
}

QCoro::Task<> CalendarController::loadDayEntries() {
    const int generation = ++m_dayGeneration;
    const QDate day = state().selectedDay;
    auto alive = m_alive;
    auto services = m_services;
    // The day read again after a text or a date was written keeps the details it shows.
    const int detailChanges = m_detailChanges;
    std::shared_ptr<const std::vector<EntryWithDetails>> shown;
    std::vector<std::int64_t> known;
    // Details can be reused if the same day is loaded and no tag or photo change came since the
    // read it shows.
    if (detailChanges == m_detailChangesCovered && state().loadedDay == day && state().dayEntries) {
        shown = state().dayEntries;
        for (const EntryWithDetails &e : *shown)
            known.push_back(e.entry.id);
        // Both the reader's contract and the binary search below need ascending ids.
        std::sort(known.begin(), known.end());
    }
    try {
        auto reading = services->entriesOfDay(dayKeyOf(day), known);
        std::vector<EntryWithDetails> entries = co_await std::move(reading);
        if (!*alive || generation != m_dayGeneration || isClosed())
            co_return;
        // Known entries arrive without tags and photos and take them from the copy shown before.
        // With 3 and 7 known and 3, 7 and 9 read, 9 keeps the details it came with.
        if (shown)
            for (EntryWithDetails &e : entries)
                if (std::binary_search(known.begin(), known.end(), e.entry.id))
                    for (const EntryWithDetails &before : *shown)
                        if (before.entry.id == e.entry.id) {
                            e.tags = before.tags;
                            e.photos = before.photos;
                        }
        // Stores the count from before the read, not the present one. If it rose from 4 to 5
        // meanwhile, 4 is covered and the next read fetches the details again.
        m_detailChangesCovered = detailChanges;
        CalendarState next = state();
        next.dayEntries = std::make_shared<const std::vector<EntryWithDetails>>(std::move(entries));
        next.loadedDay = day;
        emitState(std::move(next));
    } catch (...) {
        logError("calendário: falha ao ler as entradas do dia: ", std::current_exception());
    }
}

} // namespace qn
