/*
 * Draws loading placeholders that share one moving highlight. The scope holds a single phase,
 * driven by a loop that exists only while motion is allowed and is paused while the scope is
 * hidden. A placeholder keeps no animation of its own: at paint time it finds its scope, reads the
 * phase and colours, and shifts the gradient by its own position, so the band lines up across
 * separate boxes. An independent helper at the end draws a filled box with a dashed outline.
 */
#include "component_qn/qn_shimmer.h"

#include "component_qn/qn_phase_loop.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qn {

namespace {
// The scope is one node with its label; the placeholders are not read out.
class ShimmerAccessible : public QAccessibleWidget {
public:
    explicit ShimmerAccessible(QnShimmerScope *scope)
        : QAccessibleWidget(scope, QAccessible::Grouping) {}
    // The label is read from the scope at each request. The cast holds because the constructor
    // takes nothing but a QnShimmerScope.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<QnShimmerScope *>(widget())->label();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

QAccessibleInterface *shimmerFactory(const QString &, QObject *object) {
    if (auto *scope = qobject_cast<QnShimmerScope *>(object))
        return new ShimmerAccessible(scope);
    // A null result tells Qt that this factory does not handle the object, so other factories can.
    return nullptr;
}
} // namespace

QnShimmerScope::QnShimmerScope(QWidget *child, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_label(label) {
    // Accessibility factories are process-wide, so the static makes the first scope install this
    // one and later scopes skip it.
    static const bool installed = [] {
        QAccessible::installFactory(shimmerFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(label);
    if (m_child)
        m_child->setParent(this);
    // The scope is not visible yet, so this creates the loop without starting it; showEvent starts
    // it.
    updateLoop();
}

// The search begins at the parent, so a scope is never its own answer.
QnShimmerScope *QnShimmerScope::of(const QWidget *widget) {
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<const QnShimmerScope *>(w))
            return const_cast<QnShimmerScope *>(scope);
    return nullptr;
}

std::optional<double> QnShimmerScope::phase() const {
    if (!m_loop)
        return std::nullopt;
    return m_phase;
}

void QnShimmerScope::setPhase(double t) {
    m_phase = t;
    // Repainting the scope also repaints the placeholders on top of it, so they need no signal of
    // their own.
    update();
}

QColor QnShimmerScope::baseColour() const {
    return themePaletteOf(this).skeletonBase();
}

QColor QnShimmerScope::highlightColour() const {
    return themePaletteOf(this).skeletonHighlight();
}

QSize QnShimmerScope::sizeHint() const {
    return m_child ? m_child->sizeHint() : QSize();
}

void QnShimmerScope::resizeEvent(QResizeEvent *) {
    if (m_child)
        m_child->setGeometry(rect());
}

// Brings the loop in line with the motion setting, and does nothing when they already agree. A
// non-null m_loop means motion is allowed, not that the loop is running: it may be paused or not
// started.
void QnShimmerScope::updateLoop() {
    const bool wanted = !isMotionReduced(this);
    if (!wanted && m_loop) {
        delete m_loop;
        m_loop = nullptr;
        update();
    } else if (wanted && !m_loop) {
        m_loop = newPhaseLoop(this, kLoopMs, [this](double phase) { setPhase(phase); });
        if (isVisible())
            m_loop->start();
    }
}

void QnShimmerScope::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateLoop();
    // Covers a loop created while the scope was hidden as well as one that hideEvent paused.
    if (m_loop && m_loop->state() != QAbstractAnimation::Running)
        m_loop->start();
}

void QnShimmerScope::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Hidden areas do not animate.
    if (m_loop)
        m_loop->pause();
}

bool QnShimmerScope::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        updateLoop();
        update();
        return true;
    }
    return QWidget::event(event);
}

QnSkeleton::QnSkeleton(std::optional<double> width, double height, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height) {
    // A given width is a preference and an upper limit, so the box can still shrink in a narrow
    // layout; without one it takes the space offered. The height is fixed either way.
    setSizePolicy(width ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (width)
        setMaximumWidth(qRound(*width));
    setFixedHeight(qRound(height));
}

QSize QnSkeleton::sizeHint() const {
    return {m_width ? qRound(*m_width) : 0, qRound(m_height)};
}

// With a scope 400 wide and a box at x = 100, t = 0 gives -500, which is -400 in the scope, so the
// gradient lies just outside on the left. At t = 0.5 the result is -100 and it covers the scope
// exactly; at t = 1 it is 300, just past the right edge.
double QnSkeleton::bandLeft(double scopeWidth, double offset, double t) {
    return -offset + 2.0 * t * scopeWidth - scopeWidth;
}

void QnSkeleton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    QnShimmerScope *scope = QnShimmerScope::of(this);
    if (!scope) {
        p.fillPath(box, fallbackColour());
        return;
    }
    const QColor base = scope->baseColour();
    const std::optional<double> t = scope->phase();
    const double scopeWidth = scope->width();
    // Without a phase there is no sweep, and a gradient of zero width would have no direction, so
    // both cases fill flat.
    if (!t || scopeWidth <= 0) {
        p.fillPath(box, base);
        return;
    }
    // mapTo needs an ancestor of this widget, which the parent walk in of() guarantees.
    const double d = mapTo(scope, QPoint(0, 0)).x();
    const double left = bandLeft(scopeWidth, d, *t);
    QLinearGradient gradient(QPointF(left, 0), QPointF(left + scopeWidth, 0));
    // Padding repeats the end stops outward. Both are the base colour, so a box beyond the
    // gradient is plain. The stops from 0.35 to 0.65 make the band 30% of the scope width: 120 px
    // for a scope of 400.
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.0, base);
    gradient.setColorAt(0.35, base);
    gradient.setColorAt(0.5, scope->highlightColour());
    gradient.setColorAt(0.65, base);
    gradient.setColorAt(1.0, base);
    p.fillPath(box, gradient);
}

//  +~~~~~~~~~~~~~~~~~~~~~~~~+  the rect inset 2 px, radius 8:
//  :  fill                  :  fill, then 6 on / 4 off dashes, 2 px wide
//  +~~~~~~~~~~~~~~~~~~~~~~~~+
void DashedOutlinePainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 px pen is centred on the path, so the outline covers 1 to 3 px from the edge and is
    // not clipped. A size under 4 px gives an empty rect, not a negative one.
    const QRectF r(2, 2, qMax(0.0, size.width() - 4), qMax(0.0, size.height() - 4));
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    painter.fillPath(path, fillColour);
    QPen pen(strokeColour, 2.0);
    // Dash lengths are in pen widths: 3 × 2 = 6 px on, 2 × 2 = 4 px off.
    pen.setDashPattern({3.0, 2.0});
    // Qt's default square cap would add 1 px to both ends of a dash, turning 6 on and 4 off into 8
    // on and 2 off.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace qn
