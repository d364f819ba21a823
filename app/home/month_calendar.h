#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/enum_names.h"
#include "desktop_qn/dt_animated_value.h"

class QLabel;

namespace qn {

enum class QnWeekFirstDay;

class DtIconButton;

QN_ENUM(QnMonthCalendarView, month)
// "QnMonthCalendarView." and the member name.
QString qnMonthCalendarViewText(QnMonthCalendarView view);

// What keyboard grid navigation needs to know of the grid.
struct GridShape {
    int cellCount = 0;
    int columns = 7;
    friend bool operator==(const GridShape &a, const GridShape &b) {
        return a.cellCount == b.cellCount;
    }
};

// A colour with its opacity multiplied; 1 leaves it as it is.
QColor scaleOpacity(const QColor &colour, double factor);

// How a day's dot is drawn: a filled circle, or a ring of the same size.
enum class MonthDayDotForm { filled, ring };

// One dot under a day's number.
struct MonthDayDot {
    QColor colour;
    MonthDayDotForm form = MonthDayDotForm::filled;
    friend bool operator==(const MonthDayDot &, const MonthDayDot &) = default;
};

struct MonthCalendarInputs {
    QDate month; // any day of the shown month
    QDate selectedDay;
    QDate today;
    QDate lastSelectableDay;
    QnWeekFirstDay weekStart = QnWeekFirstDay{} /* sunday */;
    std::map<QDate, std::vector<MonthDayDot>> moodColours;
    QnMonthCalendarView view = QnMonthCalendarView::month;
    friend bool operator==(const MonthCalendarInputs &, const MonthCalendarInputs &) = default;
};

// Formats ahead, on any thread, what a month's calendar shows in `localeName` whatever the
// week's first day: its title, the weekday headers and the name of every day its grid can
// hold. The calendar's first render then finds each text formatted (date_format.h).
void prepareMonthCalendarTexts(const QDate &month, const QString &localeName);

// One day of the grid: its number, the selected or today mark, up to three mood dots.
class MonthDayCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    explicit MonthDayCell(QWidget *parent = nullptr);
    // A day that cannot be chosen is disabled and says why in its tool tip.
    void setDay(const QDate &day, bool selected, bool today, bool outside, bool enabled,
                std::vector<MonthDayDot> moodColours, bool hasEntries, const QString &label,
                const QString &disabledReason = {});
    QDate day() const { return m_day; }
    bool isSelected() const { return m_selected; }
    bool isToday() const { return m_today; }
    bool isOutside() const { return m_outside; }
    bool isDayEnabled() const { return m_enabled; }
    bool isDimmed() const { return !m_enabled || (m_outside && !m_selected); }
    const std::vector<MonthDayDot> &moodColours() const { return m_moods; }
    // The dots as drawn: the first three mood dots, or the one neutral dot.
    std::vector<MonthDayDot> dots() const;
    // Where the dots are drawn, in the cell.
    QRect dotsRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QDate m_day;
    bool m_selected = false;
    bool m_today = false;
    bool m_outside = false;
    bool m_enabled = true;
    bool m_hasEntries = false;
    std::vector<MonthDayDot> m_moods;
    DtAnimatedValue m_mark;
    DtAnimatedValue m_dots;
};

// The grid of one month: rows of seven cells, 46 high each.
class MonthDayGrid : public QWidget {
    Q_OBJECT
public:
    explicit MonthDayGrid(QWidget *parent = nullptr);
    void setInputs(const MonthCalendarInputs &inputs, const std::vector<QDate> &days,
                   const QString &localeName);
    const std::vector<MonthDayCell *> &cells() const { return m_cells; }
    MonthDayCell *cellAt(QPoint pos) const;
    int rows() const { return static_cast<int>(m_cells.size()) / 7; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    std::vector<MonthDayCell *> m_cells;
};

// A month: title and month buttons, weekday initials, the day grid. Changes month by
// its buttons, by a horizontal swipe or wheel, and slides between months; reports days
// and months to its owner and never changes them itself.
class MonthCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwipeThreshold = 36;
    static constexpr int kTransitionMs = 250;
    struct Callbacks {
        std::function<void(QDate)> onDaySelected;
        std::function<void(QDate)> onMonthChanged;
        std::function<void()> onToday;
    };
    explicit MonthCalendar(Callbacks callbacks, QWidget *parent = nullptr);
    void setInputs(MonthCalendarInputs inputs);
    const MonthCalendarInputs &inputs() const { return m_inputs; }

    bool forward() const { return m_forward; }
    double swipeDelta() const { return m_swipeDelta; }
    bool stepAllowed(int delta) const;
    void step(int delta);
    MonthDayGrid *grid() const { return m_grid; }
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    DtIconButton *previousButton() const { return m_previous; }
    DtIconButton *nextButton() const { return m_next; }
    DtIconButton *todayButton() const { return m_todayButton; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *weekdayRow() const { return m_weekdays; }
    // A day cell's tap, as the grid reports it.
    void tapDay(const QDate &day);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild(bool slide);
    void placeGrids();
    QString localeName() const;

    Callbacks m_callbacks;
    MonthCalendarInputs m_inputs;
    bool m_hasInputs = false;
    bool m_forward = true;
    double m_swipeDelta = 0;
    std::optional<QPoint> m_pressPos;
    QPointer<MonthDayCell> m_pressCell;
    double m_wheelDelta = 0;
    DtIconButton *m_previous = nullptr;
    DtIconButton *m_next = nullptr;
    DtIconButton *m_todayButton = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_weekdays = nullptr;
    QWidget *m_gridArea = nullptr;
    MonthDayGrid *m_grid = nullptr;
    QPointer<MonthDayGrid> m_outgoing;
    QVariantAnimation m_slide;
    QVariantAnimation m_height;
};

} // namespace qn
