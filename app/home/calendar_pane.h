#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

#include "app/home/calendar_controller.h"
#include "core/broadcast.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qn {

class DtGridNavigation;
class HomeLayout;
class MonthCalendar;
struct MonthDayDot;

// A mood's dot in the month grid: a circle in the mood's colour. Good and great have
// colours of one lightness and close hues that a dot this small does not tell
// apart, so great's dot is a ring.
MonthDayDot moodDot(QnMood mood, bool dark);

// One entry of a short list, drawn like a timeline row.
class EntryRowWidget : public QWidget {
    Q_OBJECT
public:
    EntryRowWidget(EntryWithDetails entry, int height, std::function<void()> onTap,
                   QWidget *parent = nullptr);
    const EntryWithDetails &entry() const { return m_entry; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The keyboard ring, shown while the list has the keyboard's focus.
    void setFocusRing(bool ring);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    EntryWithDetails m_entry;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_focusRing = false;
};

// The list pane in the calendar section: the month with keyboard navigation over its
// days, the selected day's date and its entries, or an invitation to write on it.
class CalendarPane : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDoubleTapUs = 300'000;
    CalendarPane(CalendarController &controller, HomeLayout &layout, QWidget *parent = nullptr);
    ~CalendarPane() override;

    MonthCalendar *calendar() const { return m_calendar; }
    QWidget *focusArea() const;
    // The box of the calendar's keyboard ring, in the pane.
    QRectF gridRingRect() const;
    DtGridNavigation *gridNavigation() const { return m_grid; }
    QLabel *dayTitle() const { return m_dayTitle; }
    QWidget *dayList() const { return m_dayList; }
    QWidget *emptyDay() const { return m_emptyDay; }
    QWidget *currentDayContent() const;
    // The month keys the pane takes before the grid sees them.
    bool handlePaneKey(const QKeyEvent *event);
    // The day list's keys: the arrows, Home and End open the row they lead to, Enter
    // moves on to the editor.
    bool handleDayListKey(const QKeyEvent *event);
    // The keyboard ring of the day list follows its focus and the open row.
    void updateDayListRing();
    // A day from the calendar, with the double-tap test; the clock is for tests.
    void daySelected(const QDate &day, std::optional<qint64> elapsedUs = std::nullopt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void render(const CalendarState &state);
    void renderDayList(const CalendarState &state);
    void retext();

    CalendarController &m_controller;
    HomeLayout &m_layout;
    Subscription m_states;
    DtGridNavigation *m_grid = nullptr;
    MonthCalendar *m_calendar = nullptr;
    QLabel *m_dayTitle = nullptr;
    QStackedLayout *m_dayStack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_dayList = nullptr;
    QVBoxLayout *m_dayRows = nullptr;
    QWidget *m_emptyDay = nullptr;
    std::shared_ptr<const std::vector<EntryWithDetails>> m_shownEntries;
    QElapsedTimer m_tapWatch;
    std::optional<qint64> m_lastTapTime;
    std::optional<QDate> m_lastTapDay;
};

} // namespace qn
