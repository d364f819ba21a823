/*
 * Draws and runs a popover for choosing a day and a time of day. The calendar paints its title,
 * arrows and day cells itself and finds what was clicked from the same rectangles. The picker owns
 * the selection and hands the calendar a pointer to it, so clicks and keys change the very day
 * that value() reads later. The time is kept apart in the picker, and the two are joined when
 * apply() closes the popover.
 */
#include "app/editor/day_time_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_day_periods.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/keyboard_mode.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/date_format.h"

namespace qn {

namespace {

// Multiplies the colour's own alpha instead of replacing it, so a colour already at 0.8 dimmed by
// 0.35 ends at 0.28.
QColor withOpacity(QColor colour, double factor) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * factor));
    return colour;
}

} // namespace

DayTimeCalendar::DayTimeCalendar(DayTimeSelection *selection, Qt::DayOfWeek firstWeekday,
                                 QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_firstWeekday(firstWeekday) {
    setObjectName(QStringLiteral("day-time-calendar"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // sizeHint() counts weeks from m_selection and m_firstWeekday, so both must be set before this
    // point.
    setFixedHeight(sizeHint().height());
    // The pointer's place picks the tooltip's message: a later day says why it can't be had.
    setMouseTracking(true);
    DtTooltip::attach(this, QString());
    // The focus ring depends on the keyboard mode as well as on focus, so a change of mode needs
    // its own repaint.
    connect(&ensureKeyboardModeObservers(), &KeyboardMode::changed, this, [this] { update(); });
}

// Compares the first of the next month with today. With today 15 March, February may step on (1
// March is not later) but March may not (1 April is).
bool DayTimeCalendar::nextMonthAllowed() const {
    return m_selection->shownMonth.addMonths(1) <= m_selection->today;
}

void DayTimeCalendar::updateTooltip(QPoint pointer) {
    const QDate day = dayAt(pointer);
    const auto app = appLocalizationsOf(this);
    const bool later = day.isValid() && day > m_selection->today;
    DtTooltip::attach(this, later && app ? app->dayHasNotComeYet() : QString());
}

// Adds the neighbour's days before the first to the month's length and rounds up to whole weeks.
// With weeks from Monday, a 31-day month starting on Wednesday has lead 2: (2 + 31 + 6) / 7 = 5
// rows. A 28-day month with lead 0 gives 4, a 31-day one with lead 6 gives 6.
int DayTimeCalendar::weekRows() const {
    const QDate first = m_selection->shownMonth;
    const int lead = int(firstCell().daysTo(first));
    return (lead + first.daysInMonth() + 6) / 7;
}

bool DayTimeCalendar::showsFocusRing() const {
    return hasFocus() && ensureKeyboardModeObservers().value();
}

// Called after a day change too, since the selected cell needs repainting even when the month
// stays. The fixed height is touched only when the row count differs.
void DayTimeCalendar::shownMonthChanged() {
    if (height() != sizeHint().height())
        setFixedHeight(sizeHint().height());
    update();
}

QString DayTimeCalendar::localeName() const {
    const auto app = appLocalizationsOf(this);
    return dateLocaleName(app ? app->localeName() : QString());
}

QString DayTimeCalendar::monthTitle() const {
    QString title =
        formatDateSkeleton(m_selection->shownMonth, QStringLiteral("yMMMM"), localeName());
    // Some languages write month names in lower case, so the first letter is raised; an empty
    // title has no letter to index.
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

QStringList DayTimeCalendar::weekdayInitials() const {
    const QString locale = localeName();
    const QDate first = firstCell();
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << weekdayHeader(first.addDays(i), locale);
    return out;
}

// Steps back from the first of the month to the nearest first weekday. The + 7 keeps the remainder
// from going negative: with weeks from Sunday (7) and a month starting on Monday (1), (1 - 7 + 7)
// % 7 = 1 day back.
QDate DayTimeCalendar::firstCell() const {
    const QDate first = m_selection->shownMonth;
    const int back = (first.dayOfWeek() - int(m_firstWeekday) + 7) % 7;
    return first.addDays(-back);
}

// The index runs row by row from firstCell(). At a width of 280, index 9 is column 2 of row 1: x
// 80, y 60 + 32 = 92.
QRectF DayTimeCalendar::cellRect(int index) const {
    const double w = width() / 7.0;
    return {w * (index % 7), double(kGridTop + kRowHeight * (index / 7)), w, double(kRowHeight)};
}

QRectF DayTimeCalendar::arrowRect(int which) const {
    return which == 0 ? QRectF(width() - 64, 2, 28, 28) : QRectF(width() - 32, 2, 28, 28);
}

// Neighbouring cells share an edge and QRectF counts edges as inside, so a point on one goes to
// the lower index. Outside the grid the date is invalid, which callers must test.
QDate DayTimeCalendar::dayAt(QPoint p) const {
    for (int i = 0; i < weekRows() * 7; ++i)
        if (cellRect(i).contains(p))
            return firstCell().addDays(i);
    return {};
}

void DayTimeCalendar::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QnTextStyle title = bodyStrongStyle(this);
    p.setFont(title.font);
    p.setPen(palette.text);
    p.drawText(QRectF(8, 2, width() - 80, 28), Qt::AlignVCenter | Qt::AlignLeft, monthTitle());
    // Month arrows; one that can't step is dim, as the kit's disabled icon buttons.
    for (int which = 0; which < 2; ++which) {
        const bool enabled = which == 0 || nextMonthAllowed();
        QPen arrow(enabled ? palette.icon : palette.secondaryText, 1.6);
        arrow.setCapStyle(Qt::RoundCap);
        p.setPen(arrow);
        p.setOpacity(enabled ? 1.0 : disabledContentOpacity(palette.secondaryText, palette.icon));
        const QPointF c = arrowRect(which).center();
        // The sign mirrors one chevron: with 1 its tip lies left of the centre, with -1 right of
        // it.
        const double d = which == 0 ? 1 : -1;
        p.drawLine(c + QPointF(3 * d, -5), c + QPointF(-3 * d, 0));
        p.drawLine(c + QPointF(-3 * d, 0), c + QPointF(3 * d, 5));
    }
    // The next arrow is drawn last and may have left the painter dim; without this the whole grid
    // would be dim too.
    p.setOpacity(1.0);
    const QnTextStyle small = captionStyle(this);
    p.setFont(small.font);
    p.setPen(palette.secondaryText);
    const QStringList initials = weekdayInitials();
    for (int i = 0; i < initials.size(); ++i)
        p.drawText(QRectF(width() / 7.0 * i, 34, width() / 7.0, 22), Qt::AlignCenter, initials[i]);
    const QnTextStyle body = bodyStyle(this).withTabularFigures();
    p.setFont(body.font);
    const QDate first = firstCell();
    for (int i = 0; i < weekRows() * 7; ++i) {
        const QDate day = first.addDays(i);
        // Only the drawing is inset; clicks use the full cell, so the gaps between cells still hit
        // a day.
        const QRectF cell = cellRect(i).adjusted(2, 2, -2, -2);
        const bool selected = day == m_selection->selectedDay;
        const bool inMonth = day.month() == m_selection->shownMonth.month() &&
                             day.year() == m_selection->shownMonth.year();
        const bool future = day > m_selection->today;
        // Another month's days and later days are dim, as in the month calendar, so the
        // shown month reads at a glance; secondaryText alone equals the text in dark.
        const bool dimmed = !selected && (!inMonth || future);
        const double dim = palette.highContrast ? 0.6 : 0.35;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.accent);
            p.drawRoundedRect(cell, 6, 6);
        } else if (day == m_selection->today) {
            p.setPen(QPen(withOpacity(palette.accent, dimmed ? dim : 1.0), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell, 6, 6);
        }
        QColor colour = selected ? palette.onAccent : palette.text;
        if (dimmed)
            colour = withOpacity(colour, dim);
        p.setPen(colour);
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
    if (showsFocusRing()) {
        QPen focus(palette.highContrast ? palette.text : palette.accent, 2);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// The arrows are tested first and end the handling, so they change only the shown month. A click
// on a neighbouring month's day selects that day and brings its month up.
void DayTimeCalendar::mousePressEvent(QMouseEvent *e) {
    for (int which = 0; which < 2; ++which) {
        if (arrowRect(which).contains(e->position())) {
            if (which == 1 && !nextMonthAllowed())
                return;
            // Another month is shown; the selection stays.
            m_selection->shownMonth = m_selection->shownMonth.addMonths(which == 0 ? -1 : 1);
            shownMonthChanged();
            return;
        }
    }
    const QDate day = dayAt(e->position().toPoint());
    if (day.isValid()) {
        m_selection->selectDay(day);
        if (onChanged)
            onChanged();
        shownMonthChanged();
    }
}

void DayTimeCalendar::mouseMoveEvent(QMouseEvent *e) {
    updateTooltip(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}

void DayTimeCalendar::leaveEvent(QEvent *e) {
    DtTooltip::attach(this, QString());
    QWidget::leaveEvent(e);
}

// Keys that handleDayTimeKey() ignores go to the base class, which lets them travel on to the
// parent; the others stop here. An ignored key leaves the selection unchanged, so it needs no
// repaint.
void DayTimeCalendar::keyPressEvent(QKeyEvent *e) {
    const bool blocked =
        e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    const DayTimeKeyResult r = handleDayTimeKey(*m_selection, DayTimeKey{e->key(), false, blocked});
    if (r == DayTimeKeyResult::ignored) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    if (r == DayTimeKeyResult::apply && onApply)
        onApply();
    if (onChanged)
        onChanged();
    shownMonthChanged();
}

void DayTimeCalendar::keyReleaseEvent(QKeyEvent *e) {
    QWidget::keyReleaseEvent(e);
}

DayTimePicker::DayTimePicker(LocalDateTime initial, QDate today, Qt::DayOfWeek firstWeekday,
                             bool use24Hour, QWidget *parent)
    : QWidget(parent)
    , m_selection(DayTimeSelection::starting(initial.date, today))
    , m_timeValue{initial.time.hour(), initial.time.minute(), initial.time.second()} {
    const auto app = appLocalizationsOf(parent ? parent : this);
    const auto dt = desktopQnLocalizationsOf(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    m_calendar = new DayTimeCalendar(&m_selection, firstWeekday, this);
    m_calendar->setAccessibleName(app ? app->calendar() : QString());
    m_calendar->onApply = [this] { apply(); };
    outer->addWidget(m_calendar);
    auto *timeRow = new QHBoxLayout;
    auto *label = new QLabel(app ? app->time() : QString(), this);
    {
        const QnTextStyle st = bodyStyle(parent ? parent : this);
        label->setFont(st.font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, st.colour);
        label->setPalette(pal);
    }
    timeRow->addWidget(label);
    timeRow->addStretch(1);
    DtTimeField::Options options;
    options.use24Hour = use24Hour;
    options.showSeconds = true;
    options.semanticLabel = app ? app->time() : QString();
    options.texts = {dt->hour(), dt->minutes(), dt->seconds(), dt->amOrPm()};
    // Written as the editor's header writes the time ("hh:mm a"): the hour in two
    // digits and the app language's AM/PM after it.
    options.hourLeadingZero = true;
    DtDayPeriods periods = dtDayPeriodsFor(dateLocaleName(app ? app->localeName() : QString()));
    periods.periodFirst = false;
    options.dayPeriods = periods;
    m_time = new DtTimeField(m_timeValue, options, this);
    // The field shows what it is given: each change goes back to it, so the next digit
    // or step starts from the time just set.
    m_time->setOnChanged([this](DtTimeValue v) {
        m_timeValue = v;
        m_time->setValue(v);
    });
    m_time->setOnSubmitted([this](DtTimeValue v) {
        // Stored first because apply() reads the time from m_timeValue.
        m_timeValue = v;
        apply();
    });
    timeRow->addWidget(m_time);
    outer->addLayout(timeRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new DtButton(DtButtonKind::secondary, dt->cancelLabel(), this);
    // An invalid QVariant marks the cancel; m_result stays empty.
    cancel->setOnPressed([this] { closeDtPopover(this, QVariant()); });
    auto *applyButton = new DtButton(DtButtonKind::primary, app ? app->apply() : QString(), this);
    applyButton->setObjectName(QStringLiteral("day-time-apply"));
    applyButton->setIsDefault(true);
    applyButton->setOnPressed([this] { apply(); });
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton);
    outer->addLayout(buttons);
    // Focus given to the picker lands on the grid, so the arrow keys move the day at once.
    setFocusProxy(m_calendar);
}

// The time value holds whole seconds, so an initial 14:05:09.250 comes back as 14:05:09.
LocalDateTime DayTimePicker::value() const {
    return LocalDateTime(m_selection.selectedDay,
                         QTime(m_timeValue.hour, m_timeValue.minute, m_timeValue.second));
}

// The result is set before the popover closes, so result() already answers for code that runs on
// closing.
void DayTimePicker::apply() {
    m_result = value();
    closeDtPopover(this, QVariant(QDateTime(m_result->date, m_result->time)));
}

} // namespace qn
