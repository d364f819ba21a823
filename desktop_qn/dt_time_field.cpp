/*
 * Shows a time of day as a row of focusable cells and turns keys, clicks and accessibility actions
 * into proposed new times. The cells pass their keys and focus changes to the parent field, which
 * holds the shared state: the value, the focused segment and the digits typed so far. An edit does
 * not change the stored value: setTime hands the new time to the change callback, and it shows
 * only once the owner passes it back through setValue. relayout places the cells when their set,
 * texts or size change; refresh repaints them and reports the value to assistive technology.
 */
#include "desktop_qn/dt_time_field.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
// Sizes in pixels. kPadX is the room at the left and right ends of the field; kCellPad is the
// inset on each side of a cell, which the colon's box may overlap.
constexpr int kMinHeight = 32;
constexpr int kPadX = 8;
constexpr int kCellPad = 2;
constexpr double kCellRadius = 4;
constexpr int kPeriodGap = 4;

// Pads with zeros to at least two characters: 5 gives "05". A longer number is not cut.
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Tabular figures share one width, so a cell measured with "00" fits every pair of digits and the
// row does not shift as the value changes.
QnTextStyle cellStyle(const QWidget *context, bool enabled) {
    const ThemePalette &palette = themePaletteOf(context);
    return bodyStyle(context)
        .withColour(enabled ? palette.text : palette.secondaryText)
        .withTabularFigures();
}

QnTextStyle separatorStyle(const QWidget *context) {
    return bodyStyle(context).withColour(themePaletteOf(context).secondaryText);
}

// The result indexes the four entries of m_cells, so the enum's values must stay within 0 to 3.
int index(DtTimeSegment segment) {
    return static_cast<int>(segment);
}

// The room a colon takes between two cells: its advance, less the cells'
// padding beside it, so "9:05" reads as the time reads elsewhere, not "9 : 05".
double separatorRoom(const QWidget *context) {
    const QFontMetricsF sep(separatorStyle(context).font);
    // With a colon 5 px wide the gap is 5 - 2 * 2 = 1 px. A colon narrower than 4 px gives 0, not
    // a negative gap that would make the cells overlap.
    return std::max(0.0, sep.horizontalAdvance(QStringLiteral(":")) - 2 * kCellPad);
}

// The field's node: its label and the time as its value.
class FieldAccessible : public QAccessibleWidget {
public:
    explicit FieldAccessible(DtTimeField *field)
        : QAccessibleWidget(field, QAccessible::Grouping) {}
    DtTimeField *field() const { return static_cast<DtTimeField *>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return field()->accessibleName();
        if (t == QAccessible::Value)
            return field()->timeText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        // Whether the field is enabled depends on its change callback, not on QWidget's own
        // enabled flag, so the base state has to be overridden here.
        st.disabled = !field()->isEnabledField();
        return st;
    }
};

// A segment's node: its label, its text as the value, and increase and
// decrease actions that speak the values they lead to.
class CellAccessible : public QAccessibleWidget {
public:
    explicit CellAccessible(DtTimeSegmentCell *cell)
        : QAccessibleWidget(cell, QAccessible::SpinBox) {}
    DtTimeSegmentCell *cell() const { return static_cast<DtTimeSegmentCell *>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return cell()->label();
        if (t == QAccessible::Value)
            return cell()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.focusable = cell()->field()->isEnabledField();
        st.focused = cell()->hasFocus();
        st.disabled = !cell()->field()->isEnabledField();
        return st;
    }
    QStringList actionNames() const override {
        if (!cell()->field()->isEnabledField())
            return {};
        return {increaseAction(), decreaseAction()};
    }
    QString localizedActionDescription(const QString &name) const override {
        if (name == increaseAction())
            return cell()->steppedText(+1);
        if (name == decreaseAction())
            return cell()->steppedText(-1);
        return {};
    }
    void doAction(const QString &name) override {
        if (!cell()->field()->isEnabledField())
            return;
        // Takes the same path as the arrow keys, so the typing buffer is dropped and the owner
        // hears of the change through its callback.
        if (name == increaseAction())
            cell()->field()->stepSegment(cell()->segment(), +1);
        else if (name == decreaseAction())
            cell()->field()->stepSegment(cell()->segment(), -1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Qt asks a factory about objects of all kinds; null leaves those that are neither a cell nor a
// field to the other factories.
QAccessibleInterface *timeFieldFactory(const QString &, QObject *object) {
    if (auto *cell = qobject_cast<DtTimeSegmentCell *>(object))
        return new CellAccessible(cell);
    if (auto *field = qobject_cast<DtTimeField *>(object))
        return new FieldAccessible(field);
    return nullptr;
}
} // namespace

DtTimeField::DtTimeField(DtTimeValue value, Options options, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_options(std::move(options)) {
    // The initialiser of a static runs once, so the first field installs the factory and later
    // ones do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(timeFieldFactory);
        return true;
    }();
    (void)installed;
    // Times read left to right in every locale.
    setLayoutDirection(Qt::LeftToRight);
    setAccessibleName(m_options.semanticLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // All four cells exist whatever the options say; relayout only hides the unused ones. They
    // must be made before it runs, since it uses the entries of m_cells without a null test.
    for (DtTimeSegment s :
         {DtTimeSegment::hour, DtTimeSegment::minute, DtTimeSegment::second, DtTimeSegment::period})
        m_cells[index(s)] = new DtTimeSegmentCell(this, s);
    relayout();
}

DtTimeField::~DtTimeField() {
    // The segments go first: a focused one reports its focus loss to a field
    // that must still be whole.
    m_dying = true;
    // Deleting a child also takes it off the parent's list, so QWidget's destructor does not
    // delete it a second time.
    for (DtTimeSegmentCell *&c : m_cells) {
        delete c;
        c = nullptr;
    }
}

// The only place that changes m_value after construction. It does not call the change callback, so
// the owner can call it from inside that callback without starting a loop.
void DtTimeField::setValue(DtTimeValue value) {
    if (value == m_value)
        return;
    m_value = value;
    refresh();
}

void DtTimeField::setOnChanged(std::function<void(DtTimeValue)> onChanged) {
    m_onChanged = std::move(onChanged);
    // The callback decides whether the field is enabled, and with it the cells' focus policy and
    // cursor.
    relayout();
}

void DtTimeField::setOnSubmitted(std::function<void(DtTimeValue)> onSubmitted) {
    m_onSubmitted = std::move(onSubmitted);
}

void DtTimeField::setUse24Hour(bool use24Hour) {
    m_options.use24Hour = use24Hour;
    relayout();
}

DtDayPeriods DtTimeField::dayPeriods() const {
    if (m_options.dayPeriods)
        return *m_options.dayPeriods;
    // The widget's own locale; the field forces its direction, not its locale.
    return dtDayPeriodsFor(locale().name());
}

// The shown segments from left to right. Layout, tab order, arrow keys and colons all follow this
// one list.
std::vector<DtTimeSegment> DtTimeField::segments() const {
    return dtTimeSegments(m_options.use24Hour, m_options.showSeconds, dayPeriods().periodFirst);
}

QString DtTimeField::label(DtTimeSegment segment) const {
    switch (segment) {
    case DtTimeSegment::hour:
        return m_options.texts.hour;
    case DtTimeSegment::minute:
        return m_options.texts.minutes;
    case DtTimeSegment::second:
        return m_options.texts.seconds;
    case DtTimeSegment::period:
        return m_options.texts.amOrPm;
    }
    return {};
}

// Built from m_value, not from the typing buffer. With AM and PM as the texts, 13:05 on the
// 12-hour clock reads "1:05 PM", "01:05 PM" with hourLeadingZero, and "PM 1:05" when the period
// comes first.
QString DtTimeField::timeText() const {
    const bool h24 = m_options.use24Hour;
    const int hour = dtSegmentNumber(m_value, DtTimeSegment::hour, h24);
    QString time = h24 || m_options.hourLeadingZero ? twoDigits(hour) : QString::number(hour);
    time += QLatin1Char(':') + twoDigits(m_value.minute);
    if (m_options.showSeconds)
        time += QLatin1Char(':') + twoDigits(m_value.second);
    if (h24)
        return time;
    const DtDayPeriods periods = dayPeriods();
    const QString period = m_value.hour < 12 ? periods.am : periods.pm;
    return periods.periodFirst ? period + QLatin1Char(' ') + time
                               : time + QLatin1Char(' ') + period;
}

QString DtTimeField::segmentText(DtTimeSegment segment) const {
    if (segment == DtTimeSegment::period) {
        const DtDayPeriods periods = dayPeriods();
        return m_value.hour < 12 ? periods.am : periods.pm;
    }
    // A half-typed number hides the real value: after typing 1 the cell shows "01". Whatever
    // clears the buffer must therefore also repaint the cell.
    if (m_bufferSegment == segment && !m_buffer.isEmpty())
        return m_buffer.rightJustified(2, QLatin1Char('0'));
    const int n = dtSegmentNumber(m_value, segment, m_options.use24Hour);
    if (segment == DtTimeSegment::hour && !m_options.use24Hour && !m_options.hourLeadingZero)
        return QString::number(n);
    return twoDigits(n);
}

DtTimeSegmentCell *DtTimeField::cell(DtTimeSegment segment) const {
    return m_cells[index(segment)];
}

double DtTimeField::borderWidth() const {
    return m_focused ? 2.0 : 1.0;
}

QColor DtTimeField::borderColour() const {
    const ThemePalette &palette = themePaletteOf(this);
    // High contrast uses the text colour with or without focus, so there only the border's width
    // shows the focus. A disabled field halves the opacity of whichever colour was chosen.
    QColor colour = palette.highContrast ? palette.text
                                         : (m_focused ? palette.accent : palette.controlBorder());
    if (!isEnabledField())
        colour = withAlpha(colour, colour.alphaF() / 2.0);
    return colour;
}

// Proposes a time to the owner and leaves m_value alone. A time equal to the current one is not
// reported.
void DtTimeField::setTime(DtTimeValue value) {
    if (value == m_value || !m_onChanged)
        return;
    // The callback may itself call setOnChanged; running a copy keeps the function alive until it
    // returns.
    auto onChanged = m_onChanged;
    onChanged(value);
}

void DtTimeField::setSegmentTo(DtTimeSegment segment, int n) {
    setTime(dtWithSegment(m_value, segment, n, m_options.use24Hour));
}

void DtTimeField::stepSegment(DtTimeSegment segment, int delta) {
    // The buffer goes first, or segmentText would go on showing the typed digits in place of the
    // stepped value.
    m_buffer.clear();
    m_bufferSegment.reset();
    setTime(dtStepSegment(m_value, segment, delta, m_options.use24Hour));
    // Needed even if the owner keeps the old time, because setValue then repaints nothing and the
    // dropped buffer would stay on screen.
    refresh();
}

void DtTimeField::typeDigit(DtTimeSegment segment, int digit) {
    // Digits typed into another segment do not count here; the number starts afresh.
    const QString buffer = m_bufferSegment == segment ? m_buffer : QString();
    const DtTypedDigit typed = dtTypeDigit(m_value, segment, buffer, digit, m_options.use24Hour);
    // The value is reported from the first digit that is in range: typing 1 and then 2 into a
    // minute proposes 1, then 12.
    if (typed.value)
        setTime(*typed.value);
    if (typed.complete) {
        m_buffer.clear();
        m_bufferSegment.reset();
        // A finished number moves the focus on, except in the last segment, where the next digit
        // starts a new number.
        const auto order = segments();
        if (order.back() != segment)
            focusNeighbour(segment, +1);
    } else {
        // Kept even when the digit gave no value: 0 in the hour of the 12-hour clock shows as "00"
        // while m_value stays as it was.
        m_buffer = typed.buffer;
        m_bufferSegment = segment;
    }
    refresh();
}

void DtTimeField::focusNeighbour(DtTimeSegment segment, int direction) {
    const auto order = segments();
    const auto it = std::find(order.begin(), order.end(), segment);
    if (it == order.end())
        return;
    // The result is signed, so stepping left from the first segment gives -1 and is caught below.
    // The focus stops at both ends and does not wrap.
    const auto position = it - order.begin() + direction;
    if (position < 0 || position >= static_cast<std::ptrdiff_t>(order.size()))
        return;
    cell(order[position])->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Returns whether the key was used; an unused key is ignored by the cell and so travels on to the
// parent widgets. Shift and the keypad flag do not block a key, but Control, Alt and Meta do.
bool DtTimeField::handleKey(DtTimeSegment segment, QKeyEvent *event) {
    const auto mods = event->modifiers();
    if (!isEnabledField() || (mods & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const DtSegmentRange range = dtSegmentRange(segment, m_options.use24Hour);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a submit callback Enter is left to the parents, for instance to a dialog's
        // default button.
        if (!m_onSubmitted)
            return false;
        m_onSubmitted(m_value);
        return true;
    case Qt::Key_Up:
        stepSegment(segment, +1);
        return true;
    case Qt::Key_Down:
        stepSegment(segment, -1);
        return true;
    case Qt::Key_Left:
        focusNeighbour(segment, -1);
        return true;
    case Qt::Key_Right:
        focusNeighbour(segment, +1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        m_buffer.clear();
        m_bufferSegment.reset();
        // On the 12-hour clock the hour runs from 1 to 12 and the half of the day stays: at 15:00
        // Home gives 13:00 and End gives 12:00, which is noon.
        setSegmentTo(segment, event->key() == Qt::Key_Home ? range.minimum : range.maximum);
        refresh();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_buffer.clear();
        m_bufferSegment.reset();
        // A period has no empty or lowest state to go back to, so these keys leave it unchanged
        // and only drop the buffer.
        if (segment != DtTimeSegment::period)
            setSegmentTo(segment, range.minimum);
        refresh();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    if (segment != DtTimeSegment::period) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            typeDigit(segment, c.digitValue());
            return true;
        }
        // Typing 1 and then a colon keeps the hour 1, which was already reported with the digit,
        // and moves to the minute.
        if (c == QLatin1Char(':') || c == QLatin1Char('.')) {
            focusNeighbour(segment, +1);
            return true;
        }
        return false;
    }
    const QString lower = QString(c).toLower();
    const DtDayPeriods periods = dayPeriods();
    const auto starts = [&](const QString &abbreviation) {
        return !abbreviation.isEmpty() && abbreviation.toLower().startsWith(lower);
    };
    // The letters a and p work in every locale, beside the first letter of the locale's own text.
    // am is tested first, so it wins when both texts begin with the same letter.
    if (lower == u"a" || starts(periods.am)) {
        setSegmentTo(DtTimeSegment::period, 0);
        refresh();
        return true;
    }
    if (lower == u"p" || starts(periods.pm)) {
        setSegmentTo(DtTimeSegment::period, 1);
        refresh();
        return true;
    }
    return false;
}

void DtTimeField::segmentFocusIn(DtTimeSegment segment) {
    if (m_dying)
        return;
    // The buffer survives only if it belongs to the segment that gains the focus.
    if (m_bufferSegment && m_bufferSegment != segment) {
        m_buffer.clear();
        m_bufferSegment.reset();
    }
    m_focused = segment;
    refresh();
}

void DtTimeField::segmentFocusOut(DtTimeSegment segment) {
    // A loss reported by a segment that is no longer the focused one must not wipe the state of
    // its successor.
    if (m_dying || m_focused != segment)
        return;
    // Leaving a segment ends its number, so the next digit typed there after a return is a first
    // digit again.
    m_buffer.clear();
    m_bufferSegment.reset();
    m_focused.reset();
    refresh();
}

void DtTimeField::refresh() {
    // Repaints every cell, since a new value can change several at once, such as the hour and the
    // period.
    for (DtTimeSegmentCell *c : m_cells)
        c->update();
    update();
    QAccessibleValueChangeEvent event(this, timeText());
    QAccessible::updateAccessibility(&event);
}

// The sum of the shown cells, the gaps between them and the end padding. It must add up the same
// gaps as relayout, or the last cell would not end kPadX before the edge.
QSize DtTimeField::sizeHint() const {
    const auto order = segments();
    double width = 2 * kPadX;
    double height = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QSize hint = cell(order[i])->sizeHint();
        width += hint.width();
        height = std::max<double>(height, hint.height());
        if (i + 1 < order.size()) {
            const bool nextToPeriod =
                order[i] == DtTimeSegment::period || order[i + 1] == DtTimeSegment::period;
            width += nextToPeriod ? kPeriodGap : separatorRoom(this);
        }
    }
    return {static_cast<int>(std::ceil(width)),
            std::max(kMinHeight, static_cast<int>(std::ceil(height)) + 4)};
}

void DtTimeField::relayout() {
    const auto order = segments();
    const bool enabled = isEnabledField();
    for (DtTimeSegmentCell *c : m_cells) {
        const bool shown = std::find(order.begin(), order.end(), c->segment()) != order.end();
        c->setVisible(shown);
        // Hidden cells must not take focus either, so the policy depends on both conditions.
        c->setFocusPolicy(enabled && shown ? Qt::StrongFocus : Qt::NoFocus);
        c->setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
        // A changed policy does not take away focus already held. Clearing it also runs
        // segmentFocusOut, which resets the buffer and the thick border.
        if (!enabled && c->hasFocus())
            c->clearFocus();
    }
    // The cells are created with the period last, so the tab order has to be set anew for locales
    // that put it first.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(cell(order[i]), cell(order[i + 1]));
    double x = kPadX;
    for (std::size_t i = 0; i < order.size(); ++i) {
        DtTimeSegmentCell *c = cell(order[i]);
        const QSize hint = c->sizeHint();
        // x stays fractional and is rounded for each cell, so rounding errors do not add up along
        // the row.
        c->setGeometry(static_cast<int>(std::round(x)), (height() - hint.height()) / 2,
                       hint.width(), hint.height());
        x += hint.width();
        if (i + 1 < order.size()) {
            const bool nextToPeriod =
                order[i] == DtTimeSegment::period || order[i + 1] == DtTimeSegment::period;
            x += nextToPeriod ? kPeriodGap : separatorRoom(this);
        }
    }
    // The size policy is fixed, so a parent layout gives the field a new width only after it is
    // told that sizeHint has changed.
    updateGeometry();
    update();
}

void DtTimeField::resizeEvent(QResizeEvent *) {
    // The cells are centred on the field's height, which is known only once it has been sized.
    relayout();
}

void DtTimeField::changeEvent(QEvent *event) {
    // Another locale can change the width of the AM and PM texts and the side on which they stand.
    if (event->type() == QEvent::LocaleChange)
        relayout();
    QWidget::changeEvent(event);
}

//  +--------------------------------------------+ radius 6, at least 32 high
//  | 8 | [hh] : [mm] : [ss] 4 [AM] | 8 |           1 px controlBorder, 2 px accent
//  +--------------------------------------------+ while a segment has focus
void DtTimeField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = themePaletteOf(this);
    const double bw = borderWidth();
    // A stroke is centred on its path, so the box is inset by half the pen: 1 px for the 2 px
    // focus border. Otherwise its outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(borderColour(), bw));
    p.setBrush(isEnabledField() ? palette.background : palette.disabledControlBackground());
    p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);

    const auto order = segments();
    const QnTextStyle sep = separatorStyle(this);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        if (order[i] == DtTimeSegment::period || order[i + 1] == DtTimeSegment::period)
            continue;
        // Centred on the gap between the two cells' texts.
        const QRect left = cell(order[i])->geometry();
        const QRect right = cell(order[i + 1])->geometry();
        // QRect::right() is the last pixel inside, hence the + 1. The box reaches into both cells'
        // padding: a 1 px gap gives 1 + 2 + 2 = 5 px for the colon.
        const double from = left.right() + 1 - kCellPad, to = right.left() + kCellPad;
        paintStyledText(p, QRectF(from, 0, to - from, height()), QStringLiteral(":"), sep,
                        Qt::AlignCenter);
    }
}

DtTimeSegmentCell::DtTimeSegmentCell(DtTimeField *field, DtTimeSegment segment)
    : QWidget(field)
    , m_field(field)
    , m_segment(segment) {
    setObjectName(QStringLiteral("dt-time-field-") + dtTimeSegmentName(segment));
}

QString DtTimeSegmentCell::steppedText(int delta) const {
    const bool h24 = m_field->m_options.use24Hour;
    // Works on a returned copy, so the field does not change. Steps wrap, so one step up from
    // minute 59 reads "00".
    const DtTimeValue stepped = dtStepSegment(m_field->value(), m_segment, delta, h24);
    if (m_segment == DtTimeSegment::period) {
        const DtDayPeriods periods = m_field->dayPeriods();
        return stepped.hour < 12 ? periods.am : periods.pm;
    }
    const int n = dtSegmentNumber(stepped, m_segment, h24);
    return m_segment == DtTimeSegment::hour && !h24 ? QString::number(n) : twoDigits(n);
}

QSize DtTimeSegmentCell::sizeHint() const {
    const QFontMetricsF metrics(cellStyle(this, true).font);
    double width = metrics.horizontalAdvance(QStringLiteral("00"));
    if (m_segment == DtTimeSegment::period) {
        const DtDayPeriods periods = m_field->dayPeriods();
        // The wider of the two texts sets the width, so switching between them does not move the
        // other cells.
        width =
            std::max(metrics.horizontalAdvance(periods.am), metrics.horizontalAdvance(periods.pm));
    }
    return {static_cast<int>(std::ceil(width)) + 2 * kCellPad,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kCellPad};
}

void DtTimeSegmentCell::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(selectedTint(themePaletteOf(this)));
        p.drawRoundedRect(QRectF(rect()), kCellRadius, kCellRadius);
    }
    // A one-digit hour ("9") keeps to its colon; the others are centred.
    const bool flushRight = m_segment == DtTimeSegment::hour && text().size() == 1;
    paintStyledText(p, QRectF(rect()).adjusted(kCellPad, 0, -kCellPad, 0), text(),
                    cellStyle(this, m_field->isEnabledField()),
                    flushRight ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
}

void DtTimeSegmentCell::keyPressEvent(QKeyEvent *event) {
    // An ignored key event goes on to the parent widget, an accepted one stops here.
    if (m_field->handleKey(m_segment, event))
        event->accept();
    else
        event->ignore();
}

void DtTimeSegmentCell::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    m_field->segmentFocusIn(m_segment);
}

void DtTimeSegmentCell::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    m_field->segmentFocusOut(m_segment);
}

void DtTimeSegmentCell::mousePressEvent(QMouseEvent *event) {
    if (m_field->isEnabledField())
        setFocus(Qt::MouseFocusReason);
    // Accepted even when disabled, so the click does not pass through to the widgets behind the
    // cell.
    event->accept();
}

bool DtTimeSegmentCell::event(QEvent *event) {
    // Keys the segment uses are not taken by shortcuts first; with Control,
    // Alt or Command held they pass on to the menus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers();
        if (m_field->isEnabledField() &&
            !(mods & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))) {
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                // Accepting the override makes Qt send the key as an ordinary key press, which
                // then reaches handleKey. The modifier test above has to match the one there.
                event->accept();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::event(event);
}

} // namespace qn
