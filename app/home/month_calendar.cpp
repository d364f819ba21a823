/*
 * Draws one month as a grid of day cells under a title row, and turns clicks, drags and sideways
 * wheel movement into callbacks. The inputs flow one way: setInputs stores them and rebuild hands
 * them down through the grid to the cells, which paint themselves. A step or a tap does not touch
 * the stored month; it calls out, and the picture follows when new inputs arrive. On a month
 * change a second grid may slide in beside the old one, so two grids can exist until the slide
 * ends. The mouse is read in the calendar's event filter on the current grid, not in the cells.
 */
#include "app/home/month_calendar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/home/calendar_controller.h"
#include "app/home/home_pane_services.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_tooltip.h"
#include "l10n_runtime/date_format.h"

namespace qn {

namespace {

constexpr int kHeaderHeight = 28;
constexpr int kMarkSize = 36;
constexpr int kFadeMs = 150;
constexpr double kRingWidth = 1.5;
// Below the last row: its dots sit at the foot of their row, and a keyboard ring drawn
// around the calendar must not touch them.
constexpr int kFootHeight = 6;
// The month's title and each day's name, as shown and as formatted ahead.
QString titleSkeleton() {
    return QStringLiteral("yMMMM");
}
QString dayNameSkeleton() {
    return QStringLiteral("MMMMEEEEd");
}

// One Bezier segment describes the whole curve. Its last point has to be (1, 1), because Qt
// expects an easing curve to end there.
QEasingCurve outCubic() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    return c;
}

// An invalid date stays invalid here: its year and month read as 0, which make no valid date.
// Callers can therefore test the result instead of the argument.
QDate firstOf(const QDate &d) {
    return QDate(d.year(), d.month(), 1);
}

// The seven weekday headers over the grid; hidden from assistive technology.
class WeekdayRow final : public QWidget {
public:
    explicit WeekdayRow(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(16);
    }
    void setDays(std::vector<QDate> days, QString locale) {
        m_days = std::move(days);
        m_locale = std::move(locale);
        update();
    }
    QStringList initials() const {
        QStringList out;
        for (const QDate &d : m_days)
            out << weekdayHeader(d, m_locale);
        return out;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        const QnTextStyle style = dtTextStyle(
            this, 11, palette.highContrast ? palette.text : scaleOpacity(palette.text, 0.6));
        p.setFont(style.font);
        p.setPen(style.colour);
        const QStringList texts = initials();
        // The same seven-way split as MonthDayGrid::place, so each header stands over its column.
        // A change to the column widths has to be made in both places.
        const double w = width() / 7.0;
        for (int i = 0; i < texts.size(); ++i) {
            const QRectF r(i * w, 0, w, height());
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                       QFontMetricsF(style.font).elidedText(texts[i], Qt::ElideRight, w));
        }
    }

private:
    std::vector<QDate> m_days;
    QString m_locale;
};

} // namespace

QString qnMonthCalendarViewText(QnMonthCalendarView view) {
    return enumText(view);
}

// Multiplies the colour's own alpha instead of replacing it, so calls can be chained: an opaque
// colour scaled by 0.35 and then by 0.5 ends at 0.175.
QColor scaleOpacity(const QColor &colour, double factor) {
    if (factor == 1.0)
        return colour;
    QColor c = colour;
    c.setAlphaF(static_cast<float>(c.alphaF() * factor));
    return c;
}

// --- cell ----------------------------------------------------------------------------

MonthDayCell::MonthDayCell(QWidget *parent)
    : QWidget(parent)
    , m_mark(this, 0)
    , m_dots(this, 0) {
    setAttribute(Qt::WA_Hover);
}

void MonthDayCell::setDay(const QDate &day, bool selected, bool today, bool outside, bool enabled,
                          std::vector<MonthDayDot> moods, bool hasEntries, const QString &label,
                          const QString &disabledReason) {
    // Compared before m_day is overwritten below; afterwards the two would always be equal and a
    // reused cell would animate from another day's look.
    const bool same = day == m_day;
    m_day = day;
    m_selected = selected;
    m_today = today;
    m_outside = outside;
    m_enabled = enabled;
    m_hasEntries = hasEntries;
    m_moods = std::move(moods);
    setObjectName(day.toString(Qt::ISODate));
    setAccessibleName(label);
    // Disabled, a press still reaches the grid, so a swipe may start on a later day.
    setEnabled(enabled);
    // Cells are reused for other days, so a reason left from a disabled day has to be emptied. A
    // cell that never had a tooltip is not given one just to hold no text.
    if (!enabled)
        DtTooltip::attach(this, disabledReason);
    else if (DtTooltip *tip = DtTooltip::of(this))
        tip->setMessage(QString());
    // Selected and today share one mark value. When the selection leaves today the target stays 1,
    // so the mark does not fade; just its colour changes with the repaint.
    const double mark = selected || today ? 1 : 0;
    const double dots = (hasEntries || !m_moods.empty()) ? 1 : 0;
    // A cell given another day jumps; the same day's changes animate.
    if (same) {
        m_mark.animateTo(mark, motionDuration(this, kFadeMs));
        m_dots.animateTo(dots, motionDuration(this, kFadeMs));
    } else {
        m_mark.jumpTo(mark);
        m_dots.jumpTo(dots);
    }
    if (QAccessible::isActive()) {
        QAccessible::State state;
        // In this event a set flag means that the state changed, not that it is now on. It is
        // therefore set for a deselected day too, and the reader asks the cell for the present
        // value.
        state.selected = true;
        QAccessibleStateChangeEvent ev(this, state);
        QAccessible::updateAccessibility(&ev);
    }
    update();
}

// Centres the row of dots in the cell. dots() returns at least one dot, so the gap count never
// goes below zero: three dots take three sizes and two gaps. The top is 2 + 36 + 2 = 40 px, just
// under the mark.
QRect MonthDayCell::dotsRect() const {
    const int count = static_cast<int>(dots().size());
    const int total = count * tokens::kDotSize + (count - 1) * tokens::kDotGap;
    // On whole pixels, so that a ring keeps its hole.
    return {(width() - total) / 2, 2 + kMarkSize + 2, total, tokens::kDotSize};
}

// Gives what to paint, not whether to paint it: without moods the answer is a single marker dot,
// even for a day with no entries. The value of m_dots decides whether it is seen. Of more than
// three moods the first three are kept.
std::vector<MonthDayDot> MonthDayCell::dots() const {
    if (m_moods.empty())
        return {{.colour = themePaletteOf(this).calendarMarker}};
    return {m_moods.begin(), m_moods.begin() + std::min<std::size_t>(3, m_moods.size())};
}

//        ┌──────────┐
//        │   (16)   │  36 × 36 mark behind the number
//        └──────────┘
//         ●  ●  ○      dots of kDotSize, kDotGap apart, 2 px below the mark;
//                      a ring is 1.5 px wide
void MonthDayCell::paintEvent(QPaintEvent *) {
    if (!m_day.isValid())
        return;
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dimmed = isDimmed();
    const QRectF mark(width() / 2.0 - kMarkSize / 2.0, 2, kMarkSize, kMarkSize);
    const double m = m_mark.value();
    if (m > 0.0) {
        // The fill follows the present state at once and only the opacity is animated. The factors
        // multiply: a dimmed today halfway through its fade is drawn at 0.35 × 0.5 = 0.175 of its
        // colour's alpha.
        QColor colour = m_selected ? palette.calendarSelectedFill : palette.calendarTodayFill;
        if (!m_selected && dimmed)
            colour = scaleOpacity(colour, 0.35);
        colour = scaleOpacity(colour, m);
        // In high contrast, today differs from the selected day in shape and not just in colour.
        // The 2 px pen is centred 1 px inside the mark and covers its outer 2 px; the inner fill
        // starts at 4 px, which leaves a 2 px gap between them.
        if (palette.highContrast && !m_selected) {
            p.setPen(QPen(colour, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(mark.adjusted(1, 1, -1, -1), 9, 9);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(mark.adjusted(4, 4, -4, -4), 6, 6);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(mark, 10, 10);
        }
    }
    const QnTextStyle number = dtTextStyle(this, 16, std::nullopt, 700);
    QColor text = m_selected ? palette.calendarSelectedText : palette.calendarDayText;
    if (!m_selected && dimmed)
        text = scaleOpacity(text, 0.35);
    p.setFont(number.font);
    p.setPen(text);
    p.drawText(mark, Qt::AlignCenter, QString::number(m_day.day()));

    const double dotsOpacity = m_dots.value();
    if (dotsOpacity > 0.0) {
        const std::vector<MonthDayDot> row = dots();
        const QRect span = dotsRect();
        int x = span.left();
        const int y = span.top();
        for (const MonthDayDot &dot : row) {
            const QColor colour =
                scaleOpacity(scaleOpacity(dot.colour, dimmed ? 0.35 : 1.0), dotsOpacity);
            const QRectF box(x, y, tokens::kDotSize, tokens::kDotSize);
            QPainterPath shape;
            // With the odd-even rule the second, smaller ellipse cuts a hole into the first, so a
            // ring is a true ring and whatever lies behind the cell shows through it.
            shape.setFillRule(Qt::OddEvenFill);
            shape.addEllipse(box);
            if (dot.form == MonthDayDotForm::ring)
                shape.addEllipse(box.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(shape);
            x += tokens::kDotSize + tokens::kDotGap;
        }
    }
}

// --- grid ----------------------------------------------------------------------------

MonthDayGrid::MonthDayGrid(QWidget *parent)
    : QWidget(parent) {}

// Formats the texts that rebuild and MonthDayGrid::setInputs will ask for, and drops the results.
// It has to use the same skeletons and locale name as they do, or the work done ahead is for other
// texts. An invalid month does nothing.
void prepareMonthCalendarTexts(const QDate &month, const QString &localeName) {
    const QDate first = firstOf(month);
    if (!first.isValid())
        return;
    (void)formatDateSkeleton(first, titleSkeleton(), localeName);
    // A grid starts at most six days before the first and holds at most six weeks.
    for (qint64 day = -6; day < 42; ++day) {
        // The range covers each possible grid: one that starts six days early ends at day 35 after
        // six weeks, and one that starts on the first itself ends at day 41.
        const QDate date = first.addDays(day);
        (void)formatDateSkeleton(date, dayNameSkeleton(), localeName);
        // The header row shows the grid's first seven days. That row starts between day -6 and day
        // 0, so it ends on day 6 at the latest and later days need no header text.
        if (day <= 6)
            (void)weekdayHeader(date, localeName);
    }
}

// Fits the number of cells to the days and then refills them in order, so cell i shows days[i].
// Reusing cells lets a change within the same month animate, since each cell then gets its own day
// again.
void MonthDayGrid::setInputs(const MonthCalendarInputs &in, const std::vector<QDate> &days,
                             const QString &localeName) {
    const QDate first = firstOf(in.month);
    setObjectName(QStringLiteral("qn-month-calendar-%1-%2").arg(first.year()).arg(first.month()));
    const auto app = appLocalizationsOf(this);
    const QString notYet = app ? app->dayHasNotComeYet() : QString();
    while (m_cells.size() < days.size())
        m_cells.push_back(new MonthDayCell(this));
    while (m_cells.size() > days.size()) {
        delete m_cells.back();
        m_cells.pop_back();
    }
    for (std::size_t i = 0; i < days.size(); ++i) {
        const QDate &day = days[i];
        // A day that is present with an empty list still counts as having entries and gets the
        // plain marker dot; a day missing from the map gets no dot.
        const auto found = in.moodColours.find(day);
        const bool outside = day.month() != first.month() || day.year() != first.year();
        const bool enabled = day <= in.lastSelectableDay;
        m_cells[i]->setDay(day, day == in.selectedDay, day == in.today, outside, enabled,
                           found != in.moodColours.end() ? found->second
                                                         : std::vector<MonthDayDot>{},
                           found != in.moodColours.end(),
                           formatDateSkeleton(day, dayNameSkeleton(), localeName), notYet);
        // A child widget created after its parent is already on screen stays hidden until it is
        // shown, which is the case for cells added by a later call.
        m_cells[i]->show();
    }
    setFixedHeight(rows() * MonthDayCell::kRowHeight);
    place();
}

MonthDayCell *MonthDayGrid::cellAt(QPoint pos) const {
    for (MonthDayCell *cell : m_cells)
        if (cell->geometry().contains(pos))
            return cell;
    return nullptr;
}

void MonthDayGrid::resizeEvent(QResizeEvent *) {
    place();
}

// Rounds the column edges, not the widths, so neighbours share an edge and the rounding never adds
// up. At a width of 100 the edges fall at 0, 14, 29, 43 and so on up to 100, giving columns 14 or
// 15 px wide.
void MonthDayGrid::place() {
    const double w = width() / 7.0;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const int col = static_cast<int>(i % 7);
        const int row = static_cast<int>(i / 7);
        // A QRect made from two points includes both corners, hence the - 1 on the right and
        // bottom. Without it neighbouring cells would overlap by a pixel and cellAt would answer
        // with the earlier one.
        m_cells[i]->setGeometry(QRect(
            QPoint(int(std::lround(col * w)), row * MonthDayCell::kRowHeight),
            QPoint(int(std::lround((col + 1) * w)) - 1, (row + 1) * MonthDayCell::kRowHeight - 1)));
    }
}

// --- calendar ------------------------------------------------------------------------

MonthCalendar::MonthCalendar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("calendar-month"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_previous = new DtIconButton(QnIcons::chevronLeft, QString(), kHeaderHeight, this);
    m_previous->setObjectName(QStringLiteral("calendar-previous-month"));
    m_previous->setOnTap([this] { step(-1); });
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_todayButton = new DtIconButton(QnIcons::calendarToday, QString(), kHeaderHeight, this);
    m_todayButton->setObjectName(QStringLiteral("calendar-today"));
    m_todayButton->setOnTap([this] {
        if (m_callbacks.onToday)
            m_callbacks.onToday();
    });
    m_next = new DtIconButton(QnIcons::chevronRight, QString(), kHeaderHeight, this);
    m_next->setObjectName(QStringLiteral("calendar-next-month"));
    m_next->setOnTap([this] { step(1); });
    header->addWidget(m_previous);
    header->addWidget(m_title, 1);
    header->addWidget(m_todayButton);
    header->addSpacing(12);
    header->addWidget(m_next);
    column->addLayout(header);
    column->addSpacing(8);
    m_weekdays = new WeekdayRow(this);
    column->addWidget(m_weekdays);
    column->addSpacing(2);
    m_gridArea = new QWidget(this);
    m_gridArea->setObjectName(QStringLiteral("calendar-grid-area"));
    // The grids lie in this area without a layout, so its resize events are the signal to place
    // them again.
    m_gridArea->installEventFilter(this);
    column->addWidget(m_gridArea);
    column->addSpacing(kFootHeight);
    m_grid = new MonthDayGrid(m_gridArea);
    m_grid->installEventFilter(this);

    m_slide.setEasingCurve(outCubic());
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { placeGrids(); });
    // Runs when a slide reaches its end. The old grid goes through deleteLater, and m_outgoing is
    // cleared first so that placeGrids no longer touches it. The animation is not running by then,
    // so the new grid lands at x = 0.
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_outgoing)
            m_outgoing->deleteLater();
        m_outgoing = nullptr;
        placeGrids();
    });
    m_height.setEasingCurve(outCubic());
    // Each step resizes the grid area, and the layout moves with it. The resize comes back through
    // eventFilter and places the grids again.
    connect(&m_height, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_gridArea->setFixedHeight(v.toInt()); });
}

QString MonthCalendar::localeName() const {
    const auto app = appLocalizationsOf(this);
    return dateLocaleName(app ? app->localeName() : QString());
}

// Looks at the first day of the target month, so a month that is only partly selectable can be
// reached. With 10 May as the last selectable day, April may step forward because 1 May is not
// later, but May may not, because 1 June is.
bool MonthCalendar::stepAllowed(int delta) const {
    return firstOf(m_inputs.month).addMonths(delta) <= m_inputs.lastSelectableDay;
}

// Shared by the buttons, the drag and the wheel. The limit is checked here again because the two
// gestures do not pass through a button that could be disabled.
void MonthCalendar::step(int delta) {
    if (!m_hasInputs || !stepAllowed(delta))
        return;
    if (m_callbacks.onMonthChanged)
        m_callbacks.onMonthChanged(firstOf(m_inputs.month).addMonths(delta));
}

void MonthCalendar::tapDay(const QDate &day) {
    if (!m_hasInputs || day > m_inputs.lastSelectableDay)
        return;
    // A day from the month before or after asks for its month first and for the selection second.
    // Tapping 30 April in May's grid reports 1 April as the month and then 30 April as the day.
    if (firstOf(day) != firstOf(m_inputs.month) && m_callbacks.onMonthChanged)
        m_callbacks.onMonthChanged(firstOf(day));
    if (m_callbacks.onDaySelected)
        m_callbacks.onDaySelected(day);
}

void MonthCalendar::setInputs(MonthCalendarInputs inputs) {
    const bool first = !m_hasInputs;
    // The pane renders on every read that comes in; what the month shows changes only with
    // these inputs, or with the scope (the event below).
    if (!first && inputs == m_inputs)
        return;
    // Both comparisons need the old inputs, so they are made before the new ones are moved in.
    const QDate oldMonth = firstOf(m_inputs.month);
    const bool weekStartChanged = !first && inputs.weekStart != m_inputs.weekStart;
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    const QDate newMonth = firstOf(m_inputs.month);
    const bool monthChanged = !first && newMonth != oldMonth;
    if (monthChanged)
        m_forward = newMonth > oldMonth;
    // The first inputs never slide, as there is no earlier month to leave. A new week start rules
    // the slide out as well: the weekday headers change at once and would not fit the columns of
    // the outgoing grid.
    rebuild(monthChanged && !weekStartChanged);
}

void MonthCalendar::rebuild(bool slide) {
    const QString locale = localeName();
    const auto component = componentQnLocalizationsOf(this);
    const QDate first = firstOf(m_inputs.month);
    m_title->setText(capitalizeFirst(formatDateSkeleton(first, titleSkeleton(), locale)));
    m_title->setFont(headingStyle(this).font);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, themePaletteOf(this).text);
    m_title->setPalette(pal);
    m_title->setAccessibleName(m_title->text());
    if (component) {
        m_previous->setToolTip(component->previousMonth());
        m_next->setToolTip(component->nextMonth());
        m_todayButton->setToolTip(component->todayAltLabel());
        m_previous->setAccessibleName(component->previousMonth());
        m_next->setAccessibleName(component->nextMonth());
        m_todayButton->setAccessibleName(component->todayAltLabel());
    }
    // A step that cannot be taken looks it: dim, without a hover or press look.
    for (auto [button, delta] : {std::pair{m_previous, -1}, std::pair{m_next, 1}}) {
        // The handler is set again on each rebuild because a button that was at the limit has lost
        // it. Disabling and clearing go together.
        const bool allowed = stepAllowed(delta);
        button->setEnabled(allowed);
        if (allowed)
            button->setOnTap([this, delta] { step(delta); });
        else
            button->setOnTap(nullptr);
    }
    // Offered when there is something to return to: another day is selected, or another month is
    // shown. If today lies after the last selectable day the button stays hidden, since today
    // could not be chosen.
    m_todayButton->setVisible(
        (m_inputs.selectedDay != m_inputs.today || first != firstOf(m_inputs.today)) &&
        m_inputs.today <= m_inputs.lastSelectableDay);

    const std::vector<QDate> days = monthGridDays(first, m_inputs.weekStart);
    // Takes the first week of the grid, so the day list must hold at least seven days. The headers
    // follow the week start because the grid's first day does.
    static_cast<WeekdayRow *>(m_weekdays)->setDays({days.begin(), days.begin() + 7}, locale);
    const int duration = motionDuration(this, kTransitionMs);
    if (slide && duration > 0 && isVisible()) {
        // A month change during a running slide: the grid that was already leaving is dropped, and
        // the one that was arriving becomes the outgoing grid.
        if (m_outgoing)
            m_outgoing->deleteLater();
        m_outgoing = m_grid;
        m_outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // For the length of the slide two grids hold day cells. Clearing the names of the old ones
        // keeps assistive technology from finding the leaving days by name.
        m_outgoing->setAccessibleName(QString());
        for (MonthDayCell *cell : m_outgoing->cells())
            cell->setAccessibleName(QString());
        m_grid = new MonthDayGrid(m_gridArea);
        // The filter belongs to a grid object, so each new grid needs its own; without it the
        // month that slid in would not react to the mouse.
        m_grid->installEventFilter(this);
        m_grid->setInputs(m_inputs, days, locale);
        m_grid->show();
        // Stopping a slide midway does not emit finished, so the grid just stored in m_outgoing is
        // not removed here. The new slide starts again from 0.
        m_slide.stop();
        m_slide.setDuration(duration);
        m_slide.start();
    } else {
        m_grid->setInputs(m_inputs, days, locale);
    }
    const int height = m_grid->rows() * MonthDayCell::kRowHeight;
    // Going from five to six rows is animated from the height the area has now, which may be a
    // value in the middle of an earlier animation, so there is no jump. An area without a height
    // yet, or a hidden calendar, gets the final height directly.
    if (m_gridArea->height() != height && duration > 0 && isVisible() && m_gridArea->height() > 0) {
        m_height.stop();
        m_height.setDuration(duration);
        m_height.setStartValue(m_gridArea->height());
        m_height.setEndValue(height);
        m_height.start();
    } else {
        m_height.stop();
        m_gridArea->setFixedHeight(height);
    }
    // Needed even when the height did not change: then no resize event comes, and a new grid would
    // keep its initial place.
    placeGrids();
}

// Places both grids from the slide's progress t. Forward, with a width of 280 and t = 0.25, the
// new grid is at 210 and the old one at -70, so they move edge to edge; backward the signs swap.
// With no slide running t is 1 and the grid fills the area.
void MonthCalendar::placeGrids() {
    const int w = m_gridArea->width();
    const double t =
        m_slide.state() == QAbstractAnimation::Running ? m_slide.currentValue().toDouble() : 1.0;
    const int sign = m_forward ? 1 : -1;
    m_grid->setGeometry(int(std::lround(sign * w * (1.0 - t))), 0, w, m_grid->height());
    if (m_outgoing)
        m_outgoing->setGeometry(int(std::lround(-sign * w * t)), 0, w, m_outgoing->height());
}

bool MonthCalendar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_gridArea && event->type() == QEvent::Resize)
        placeGrids();
    if (watched == m_grid) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a double click comes as its own event type; it is a
        // press all the same, so a double click taps the day twice.
        case QEvent::MouseButtonDblClick: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                m_pressPos = e->position().toPoint();
                m_pressCell = m_grid->cellAt(*m_pressPos);
                m_swipeDelta = 0;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Holds the distance from the press to the latest position, not the farthest one, so
            // dragging back towards the start takes a swipe back.
            if (m_pressPos)
                m_swipeDelta = e->position().x() - m_pressPos->x();
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!m_pressPos || e->button() != Qt::LeftButton)
                break;
            const double delta = m_swipeDelta;
            // The press is cleared before step or tapDay runs, because their callbacks may bring
            // new inputs and rebuild the grid. The distance is copied out first for that reason.
            m_pressPos.reset();
            m_swipeDelta = 0;
            // Dragging right brings the previous month, dragging left the next. A shorter movement
            // still counts as a tap if it ends in the cell where it began; ending in another cell
            // does nothing.
            if (delta != 0 && std::abs(delta) >= kSwipeThreshold) {
                step(delta > 0 ? -1 : 1);
            } else if (MonthDayCell *cell = m_grid->cellAt(e->position().toPoint());
                       cell && cell == m_pressCell && cell->isDayEnabled()) {
                tapDay(cell->day());
            }
            m_pressCell = nullptr;
            // A left release that belongs to a press is used up here and does not reach the grid.
            // Presses and moves pass on to it.
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MonthCalendar::wheelEvent(QWheelEvent *event) {
    // A horizontal wheel or touchpad swipe steps like a drag does.
    const QPoint pixels = event->pixelDelta();
    // Without pixel distances the wheel angle is turned into pixels. It comes in eighths of a
    // degree, so a usual notch of 120 is 15 degrees and counts as 45 px.
    const double dx = !pixels.isNull() ? pixels.x() : event->angleDelta().x() / 8.0 * 3;
    if (dx == 0) {
        event->ignore();
        return;
    }
    // Sums up small movements. For a wheel that reports no phases, a sum below the threshold is
    // kept, so several notches together can make one step.
    m_wheelDelta += dx;
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::NoScrollPhase) {
        const double delta = m_wheelDelta;
        if (std::abs(delta) >= kSwipeThreshold) {
            m_wheelDelta = 0;
            step(delta > 0 ? -1 : 1);
        } else if (event->phase() == Qt::ScrollEnd) {
            m_wheelDelta = 0;
        }
    }
    event->accept();
}

bool MonthCalendar::event(QEvent *event) {
    // Title, tooltips, day names and colours are read from the scope during a rebuild, so a change
    // of it needs a full one. The month is the same, hence no slide. Before the first inputs there
    // is nothing to build from.
    if (event->type() == kQnScopeChangedEvent && m_hasInputs)
        rebuild(false);
    return QWidget::event(event);
}

} // namespace qn
