/*
 * Lays a thin thumb over a scroll area and keeps it in step with the area's own scroll bar, which
 * holds the only copy of the offset. Drags and track presses write to that bar, and its
 * valueChanged and rangeChanged signals bring thumb, fade and label up to date. m_dragOffset marks
 * a running thumb drag and m_labelPos a label that is due. An application-wide event filter builds
 * these bars as scroll areas are polished, reading a property that asks for a resting thumb.
 */
#include "desktop_qn/dt_scrollbar.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_pointer_recheck.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qn {

namespace {
constexpr double kThumbRadius = 4;
constexpr double kThumbAlpha = 0.4;
constexpr int kLabelPadX = 8;
constexpr int kLabelPadY = 4;
constexpr double kLabelRadius = 4;
// Room around the label for its shadow.
constexpr int kShadowRoom = 12;

// Touch that Qt turned into mouse events does not count, nor does a known device of another type.
// An event without a device counts as a mouse.
bool isMouse(const QMouseEvent *event) {
    if (event->source() != Qt::MouseEventNotSynthesized)
        return false;
    const QPointingDevice *device = event->pointingDevice();
    return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

// Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn with.
// Tabular figures keep the width steady while digits change.
QnTextStyle labelStyle(const QWidget *context) {
    const ThemePalette &palette = themePaletteOf(context);
    return dtTextStyle(context, captionStyle(context).font.pixelSize(), palette.text)
        .withTabularFigures();
}
} // namespace

// The inner max(0, …) keeps each clamp's upper bound from falling below its lower one when the
// area is small. Example: area 300x400, label 60x20, vertical axis, pointer at y 5, inset 18. The
// top would be 5 - 10 = -5 and is held at 0; the left is 300 - 18 - 60 = 222.
QRect dtScrollbarLabelRect(QSize area, QSize label, QPoint pointer, Qt::Orientation axis,
                           Qt::LayoutDirection direction, int inset) {
    if (axis == Qt::Vertical) {
        const int w = std::min(label.width(), std::max(0, area.width() - inset));
        const int h = std::min(label.height(), area.height());
        const int top = std::clamp(pointer.y() - h / 2, 0, std::max(0, area.height() - h));
        const int left = direction == Qt::RightToLeft ? inset : area.width() - inset - w;
        return {left, top, w, h};
    }
    const int w = std::min(label.width(), area.width());
    const int h = std::min(label.height(), std::max(0, area.height() - inset));
    const int left = std::clamp(pointer.x() - w / 2, 0, std::max(0, area.width() - w));
    return {left, area.height() - inset - h, w, h};
}

DtScrollbar::DtScrollbar(QAbstractScrollArea *area, Options options)
    : QWidget(area)
    , m_area(area)
    , m_controller(options.axis == Qt::Vertical ? area->verticalScrollBar()
                                                : area->horizontalScrollBar())
    , m_options(std::move(options))
    , m_opacity(this, m_options.thumbVisibility ? 1.0 : 0.0) {
    // This bar is already a child of the area here, so it has to be skipped in the search.
    for (DtScrollbar *before : area->findChildren<DtScrollbar *>(Qt::FindDirectChildrenOnly)) {
        if (before != this && before->axis() == m_options.axis)
            delete before;
    }
    // The area's own bar stays the controller but is never shown.
    if (m_options.axis == Qt::Vertical)
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_NoSystemBackground);
    m_label = new DtScrollbarLabel(area);
    m_label->hide();
    area->installEventFilter(this);
    m_fadeTimer.setSingleShot(true);
    m_fadeTimer.setInterval(kShowMs);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        // Hover and drag do not stop the timer, so they are checked when it fires. leaveEvent()
        // and mouseReleaseEvent() start it again; without that a thumb held past the timeout would
        // stay shown.
        if (!m_options.thumbVisibility && !m_dragOffset && !m_hovered)
            m_opacity.animateTo(0.0, kFadeMs);
    });
    connect(m_controller, &QScrollBar::valueChanged, this, [this] {
        // The area has moved its content already: what is under a still pointer changed.
        dtRecheckPointer(m_area->viewport());
        reveal();
        update();
        // The label's text follows the offset while it shows.
        if (m_labelPos)
            updateLabel();
    });
    connect(m_controller, &QScrollBar::rangeChanged, this, [this] {
        place();
        update();
    });
    place();
    show();
    raise();
}

DtScrollbar::~DtScrollbar() {
    // The label is the area's child, not the bar's, so a replaced bar must take it along. If the
    // area deleted the label first, the QPointer is null and this does nothing.
    delete m_label;
}

DtScrollbarLabel *DtScrollbar::label() const {
    return m_label->isVisible() ? m_label.data() : nullptr;
}

int DtScrollbar::trackLength() const {
    const int along = m_options.axis == Qt::Vertical ? height() : width();
    return std::max(0, along - 2 * kTrackMargin);
}

int DtScrollbar::thumbLength() const {
    const double range = m_controller->maximum() - m_controller->minimum();
    const double page = m_controller->pageStep();
    const int track = trackLength();
    if (range <= 0 || track <= 0)
        return track;
    // The thumb takes the page's share of the whole content. With a 396 px track, page 400 and
    // range 1600 it is 396 * 400 / 2000 = 79 px. On a track shorter than kMinThumb the lower bound
    // drops to the track, which keeps the clamp valid.
    const int length = static_cast<int>(std::round(track * page / (range + page)));
    return std::clamp(length, std::min(kMinThumb, track), track);
}

QRect DtScrollbar::thumbRect() const {
    const double range = m_controller->maximum() - m_controller->minimum();
    if (range <= 0)
        return {};
    const int length = thumbLength();
    const double fraction = (m_controller->value() - m_controller->minimum()) / range;
    // Only the track left free by the thumb is travelled, so the highest value ends exactly at the
    // far margin. For the 79 px thumb at value 400 of 1600: 2 + round(0.25 * 317) = 81.
    const int start =
        kTrackMargin + static_cast<int>(std::round(fraction * (trackLength() - length)));
    if (m_options.axis == Qt::Vertical)
        return {0, start, kThickness, length};
    return {start, 0, length, kThickness};
}

void DtScrollbar::place() {
    const QRect area = m_area->rect();
    const QRect geometry = m_options.axis == Qt::Vertical
                               ? QRect(area.right() - kThickness + 1, 0, kThickness, area.height())
                               : QRect(0, area.bottom() - kThickness + 1, area.width(), kThickness);
    setGeometry(geometry);
    setVisible(m_controller->maximum() > m_controller->minimum());
    raise();
    m_label->raise();
}

void DtScrollbar::reveal() {
    m_opacity.jumpTo(1.0);
    scheduleFade();
}

void DtScrollbar::scheduleFade() {
    // Starting a running timer restarts it, so the fade waits for kShowMs without a further call.
    if (!m_options.thumbVisibility)
        m_fadeTimer.start();
}

//  track: 2 px margin at each end, 0 across; thumb radius 4 in secondaryText at 0.4
void DtScrollbar::paintEvent(QPaintEvent *) {
    const QRect thumb = thumbRect();
    if (thumb.isEmpty() || m_opacity.value() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = withAlpha(themePaletteOf(this).secondaryText, kThumbAlpha);
    // Multiplies with the colour's own alpha: halfway through the fade the thumb is drawn at 0.2.
    p.setOpacity(m_opacity.value());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(thumb), kThumbRadius, kThumbRadius);
}

QPoint DtScrollbar::inArea(QPoint local) const {
    return mapTo(m_area, local);
}

void DtScrollbar::mousePressEvent(QMouseEvent *event) {
    m_lastPressWasMouse = isMouse(event);
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    reveal();
    const QPoint pos = event->position().toPoint();
    const QRect thumb = thumbRect();
    const int along = m_options.axis == Qt::Vertical ? pos.y() : pos.x();
    const int thumbStart = m_options.axis == Qt::Vertical ? thumb.top() : thumb.left();
    if (thumb.contains(pos)) {
        // Remembers where inside the thumb it was gripped, so it does not jump to the pointer on
        // the first move. A track press leaves this empty, and its later moves are ignored.
        m_dragOffset = along - thumbStart;
        // The label: only for a mouse, only with a builder.
        if (m_options.labelBuilder && m_lastPressWasMouse) {
            m_labelPos = inArea(pos);
            updateLabel();
        }
        return;
    }
    // A press on the track pages towards it.
    if (along < thumbStart)
        m_controller->triggerAction(QAbstractSlider::SliderPageStepSub);
    else
        m_controller->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void DtScrollbar::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragOffset) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    const int along = m_options.axis == Qt::Vertical ? pos.y() : pos.x();
    const int free = trackLength() - thumbLength();
    const double range = m_controller->maximum() - m_controller->minimum();
    if (free > 0 && range > 0) {
        // The reverse of thumbRect(). With 317 px free and range 1600, a pointer at 91 that
        // gripped the thumb 10 px in gives (91 - 10 - 2) / 317, so value 399. Past either end the
        // fraction stays at 0 or 1.
        const double fraction =
            std::clamp(double(along - *m_dragOffset - kTrackMargin) / free, 0.0, 1.0);
        m_controller->setValue(m_controller->minimum() +
                               static_cast<int>(std::round(fraction * range)));
    }
    // setValue() has already refreshed the label through valueChanged, but at the old position,
    // and not at all if the value stayed the same.
    if (m_labelPos && inArea(pos) != *m_labelPos) {
        m_labelPos = inArea(pos);
        updateLabel();
    }
}

void DtScrollbar::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    m_dragOffset.reset();
    endLabel();
    scheduleFade();
}

void DtScrollbar::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    reveal();
    QWidget::enterEvent(event);
}

void DtScrollbar::leaveEvent(QEvent *event) {
    m_hovered = false;
    scheduleFade();
    QWidget::leaveEvent(event);
}

bool DtScrollbar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_area) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            if (m_labelPos)
                updateLabel();
            break;
        case QEvent::LayoutDirectionChange:
            if (m_labelPos)
                updateLabel();
            break;
        case QEvent::MouseButtonRelease:
            endLabel();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DtScrollbar::updateLabel() {
    const QString text = m_options.labelBuilder && m_labelPos
                             ? m_options.labelBuilder(m_controller->value())
                             : QString();
    // An empty text hides the label but keeps m_labelPos, so it returns once the drag reaches an
    // offset that has a text.
    if (text.isEmpty()) {
        m_label->hide();
        return;
    }
    // Only a label that was hidden fades in; otherwise each scroll step would restart the
    // animation.
    const bool wasHidden = m_label->isHidden();
    m_label->setText(text);
    const QRect rect = dtScrollbarLabelRect(m_area->size(), m_label->sizeHint(), *m_labelPos,
                                            m_options.axis, m_area->layoutDirection());
    // The rectangle is placed for the box alone and then widened for the shadow, which boxRect()
    // takes off again: a 60x20 box needs an 84x44 widget.
    m_label->setGeometry(rect.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
    if (wasHidden) {
        m_label->show();
        m_label->raise();
        m_label->fadeIn();
    }
}

void DtScrollbar::endLabel() {
    if (!m_labelPos)
        return;
    // Without a position, later value changes no longer reach updateLabel().
    m_labelPos.reset();
    m_label->hide();
}

DtScrollbar *dtScrollbarOf(const QAbstractScrollArea *area, Qt::Orientation axis) {
    // Direct children only, so the bars of a scroll area nested inside this one are not taken for
    // its own.
    for (DtScrollbar *bar : area->findChildren<DtScrollbar *>(Qt::FindDirectChildrenOnly)) {
        if (bar->axis() == axis)
            return bar;
    }
    return nullptr;
}

DtScrollbarRule::DtScrollbarRule(QObject *parent)
    : QObject(parent) {
    // A filter on the application sees events for its widgets before they do, so the QApplication
    // must exist before the rule.
    qApp->installEventFilter(this);
}

DtScrollbarRule::~DtScrollbarRule() = default;

namespace {
constexpr const char *kScrollCue = "dtScrollCue";
} // namespace

void dtKeepScrollCue(QAbstractScrollArea *area) {
    area->setProperty(kScrollCue, true);
    // A bar made before (or an area the rule has not reached yet, whose own bar
    // would show) takes the resting thumb now; the rule reads the mark later.
    DtScrollbar *bar = dtScrollbarOf(area, Qt::Vertical);
    // A DtScrollbar switches the policy to AlwaysOff itself, so the policy alone cannot tell a
    // replaced bar from an axis the owner turned off; finding a bar settles it. The new one
    // deletes the old and has no label builder.
    if (bar || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        new DtScrollbar(area, {.thumbVisibility = true, .labelBuilder = {}, .axis = Qt::Vertical});
}

bool DtScrollbarRule::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Polish)
        return false;
    auto *area = qobject_cast<QAbstractScrollArea *>(watched);
    if (!area)
        return false;
    // An axis switched off stays off: the area grows with its content instead.
    for (Qt::Orientation axis : {Qt::Vertical, Qt::Horizontal}) {
        const Qt::ScrollBarPolicy policy = axis == Qt::Vertical ? area->verticalScrollBarPolicy()
                                                                : area->horizontalScrollBarPolicy();
        // A bar the owner built before the polish is left alone, with its options.
        if (policy != Qt::ScrollBarAlwaysOff && !dtScrollbarOf(area, axis)) {
            DtScrollbar::Options options;
            options.axis = axis;
            options.thumbVisibility = axis == Qt::Vertical && area->property(kScrollCue).toBool();
            new DtScrollbar(area, std::move(options));
        }
    }
    // The event is never consumed, so the area still gets its normal polish.
    return false;
}

DtScrollbarLabel::DtScrollbarLabel(QWidget *parent)
    : QWidget(parent)
    , m_opacity(this, 0.0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void DtScrollbarLabel::setText(const QString &text) {
    m_text = text;
    update();
}

void DtScrollbarLabel::fadeIn() {
    m_opacity.animateFrom(0.0, 1.0, motionDuration(this, tokens::kHoverMs));
}

QRect DtScrollbarLabel::boxRect() const {
    return rect().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
}

QSize DtScrollbarLabel::sizeHint() const {
    const QFontMetricsF metrics(labelStyle(this).font);
    // Rounded up so that a fractional width is not cut: 41.3 px of text gives 42 + 16 = 58. The
    // shadow's room is not included.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * kLabelPadX,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kLabelPadY};
}

//  +--------------------+ radius 4, 1 px controlBorder, popover shadow
//  | 8 | text (12) | 8 |  4 above and below
//  +--------------------+
void DtScrollbarLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity.value());
    const ThemePalette &palette = themePaletteOf(this);
    // Half a pixel in, so the 1 px outline fills whole pixels instead of blurring over two.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    for (const QnShadow &shadow : popoverShadows(palette))
        paintShadow(p, box, kLabelRadius, shadow);
    // The class name is needed because the local palette hides QWidget's function.
    p.setBrush(QWidget::palette().color(QPalette::ToolTipBase));
    p.setPen(QPen(palette.highContrast ? palette.text : palette.controlBorder(), 1));
    p.drawRoundedRect(box, kLabelRadius, kLabelRadius);
    paintStyledText(p, QRectF(boxRect()).adjusted(kLabelPadX, 0, -kLabelPadX, 0), m_text,
                    labelStyle(this), Qt::AlignCenter);
}

} // namespace qn
