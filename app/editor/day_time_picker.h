#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/editor/editor_choosers.h"
#include "app/store/local_date_time.h"
#include "desktop_qn/dt_time_value.h"

namespace qn {

class DtTimeField;

// The month grid of the picker: weeks from the first weekday, today marked, days after
// today disabled.
class DayTimeCalendar : public QWidget {
    Q_OBJECT
public:
    DayTimeCalendar(DayTimeSelection *selection, Qt::DayOfWeek firstWeekday,
                    QWidget *parent = nullptr);
    std::function<void(QDate)> onDayChosen;
    std::function<void()> onApply;
    std::function<void()> onChanged;
    static constexpr int kGridTop = 60;
    static constexpr int kRowHeight = 32;
    // As high as the shown month's weeks need: four to six rows.
    QSize sizeHint() const override { return {296, kGridTop + weekRows() * kRowHeight}; }
    QDate dayAt(QPoint p) const;
    // The weeks the shown month touches, from the first weekday on.
    int weekRows() const;
    // The keyboard ring shows only while the focus came by the keyboard.
    bool showsFocusRing() const;
    // The shown month as the month calendar titles it, and the weekday initials
    // from the first weekday on, in the app's language.
    QString monthTitle() const;
    QStringList weekdayInitials() const;
    // The › arrow steps only into a month that has a day up to today.
    bool nextMonthAllowed() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;

private:
    QString localeName() const;
    QDate firstCell() const;
    QRectF cellRect(int index) const;
    QRectF arrowRect(int which) const; // 0 previous month, 1 next
    // Another month may need another number of weeks.
    void shownMonthChanged();
    // The tooltip says why a later day under the pointer can't be chosen.
    void updateTooltip(QPoint pointer);
    DayTimeSelection *m_selection;
    Qt::DayOfWeek m_firstWeekday;
};

// The day-and-time picker: closes its popover with a QDateTime holding the local
// wall-clock result, or nothing.
class DayTimePicker : public QWidget {
    Q_OBJECT
public:
    DayTimePicker(LocalDateTime initial, QDate today, Qt::DayOfWeek firstWeekday, bool use24Hour,
                  QWidget *parent = nullptr);
    const DayTimeSelection &selection() const { return m_selection; }
    DayTimeCalendar *calendar() const { return m_calendar; }
    DtTimeField *timeField() const { return m_time; }
    LocalDateTime value() const;
    void apply();
    std::optional<LocalDateTime> result() const { return m_result; }

private:
    DayTimeSelection m_selection;
    DtTimeValue m_timeValue;
    DayTimeCalendar *m_calendar;
    DtTimeField *m_time;
    std::optional<LocalDateTime> m_result;
};

} // namespace qn
