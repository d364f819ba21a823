/*
 * Floats a panel beside an anchor inside an overlay layer and reveals it with a short animation.
 * openDtPopover maps the screen anchor into the host root's coordinates, opens the layer, then
 * builds the content with that layer as context. The layer's placement callback asks the frame for
 * its rect, which comes from the free geometry functions at the top. During the reveal the frame
 * sets its own geometry step by step instead, and once it is done layout requests go back to the
 * layer. showDtPopover waits on the layer's answer, which closeDtPopover supplies from inside the
 * content.
 */
#include "desktop_qn/dt_popover.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_surface.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <algorithm>

namespace qn {

namespace {
// Pixels between the anchor and the panel.
constexpr int kGap = 4;
// Pixels kept free between the panel and each edge of the area.
constexpr int kMargin = 8;

// A timing curve from (0,0) to (1,1) with two control points, as in a stylesheet's cubic-bezier.
// QEasingCurve needs the last segment to end at (1,1).
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
} // namespace

// The wanted width gives way to the area: 300 in an area 200 wide becomes 200 - 16 = 184. An area
// narrower than both margins gives 0.
int dtPopoverWidth(const QSize &area, double width) {
    return static_cast<int>(std::min(width, std::max(0.0, area.width() - 2.0 * kMargin)));
}

int dtPopoverMaxHeight(const QSize &area, double maxHeight) {
    return static_cast<int>(std::max(0.0, std::min(maxHeight, area.height() - 2.0 * kMargin)));
}

// The anchor counts from the area's top left corner. In an 800 by 600 area, an anchor at top 500
// with height 30 and content 200 high would end at 734 below, past 592, while above it starts at
// 296, so y is 296.
QRect dtPopoverRect(const QRect &anchor, const QSize &area, double width, double maxHeight,
                    int contentHeight) {
    const int w = dtPopoverWidth(area, width);
    const int h = std::clamp(contentHeight, 0, dtPopoverMaxHeight(area, maxHeight));
    const int top = anchor.top();
    // Not QRect::bottom(), which is one pixel less than top plus height.
    const int bottom = anchor.top() + anchor.height();
    const bool aboveFits = top - kGap - h >= kMargin;
    const bool belowFits = bottom + kGap + h <= area.height() - kMargin;
    // Below wins when both sides fit and also when neither does; in the latter case the clamp that
    // follows pulls the panel up, over the anchor if need be.
    const bool below = belowFits || !aboveFits;
    int y = below ? bottom + kGap : top - kGap - h;
    // The inner max keeps the upper bound from falling under the lower one in a tiny area, which
    // std::clamp does not allow.
    y = std::clamp(y, kMargin, std::max(kMargin, area.height() - h - kMargin));
    const int x = std::clamp(anchor.left(), kMargin, std::max(kMargin, area.width() - w - kMargin));
    return QRect(x, y, w, h);
}

DtPopoverFrame::DtPopoverFrame(QWidget *content, QRect anchor, DtPopoverOptions options,
                               bool animate, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_anchor(anchor)
    , m_options(std::move(options))
    , m_animate(animate) {
    setObjectName(QStringLiteral("DtPopover"));
    setAccessibleName(m_options.semanticLabel);
    m_surface = new DtSurface(content, this);
    m_animation.setDuration(kRevealMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setReveal(v.toDouble()); });
}

// Measures the content at the width the panel will really get, since wrapped text changes height
// with it. Only the area's size is used, not its position.
QRect DtPopoverFrame::placeIn(const QRect &area) const {
    const int w = dtPopoverWidth(area.size(), m_options.width);
    const int contentHeight =
        m_content ? (m_content->hasHeightForWidth() ? m_content->heightForWidth(w)
                                                    : m_content->sizeHint().height())
                  : 0;
    const QRect panel =
        dtPopoverRect(m_anchor, area.size(), m_options.width, m_options.maxHeight, contentHeight);
    const int m = DtSurface::kShadowMargin;
    return panel.adjusted(-m, -m, m, m);
}

// The size comes from the surface because the frame itself is shorter while it is being revealed.
QRect DtPopoverFrame::panelGeometry() const {
    const int m = DtSurface::kShadowMargin;
    return QRect(geometry().topLeft() + QPoint(m, m), m_surface->size() - QSize(2 * m, 2 * m));
}

bool DtPopoverFrame::event(QEvent *event) {
    // The content changed its height (another view, an error line): place the panel again.
    // While revealing, the animation's last step places it.
    if (event->type() == QEvent::LayoutRequest && m_reveal >= 1.0)
        if (auto *layer = qobject_cast<DtOverlayLayer *>(parentWidget()))
            layer->relayout();
    return QWidget::event(event);
}

void DtPopoverFrame::resizeEvent(QResizeEvent *) {
    // The surface keeps the full size; a partly revealed frame clips it.
    if (m_reveal >= 1.0)
        m_surface->setGeometry(rect());
}

void DtPopoverFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_surface->setGeometry(rect());
    // The dynamic property limits the reveal to the first show. Step 0 is applied before the
    // animation starts, so the full panel does not flash up first.
    if (m_animate && m_animation.state() != QAbstractAnimation::Running && m_reveal >= 1.0 &&
        !property("revealed").toBool()) {
        setProperty("revealed", true);
        setReveal(0.0);
        m_animation.start();
    }
}

// t is linear progress; the two curves shape height and opacity separately. The full rect is
// worked out anew at each step, so a resized layer or content is followed during the reveal.
void DtPopoverFrame::setReveal(double t) {
    m_reveal = t;
    static const QEasingCurve grow = cubic(0.05, 0.7, 0.1, 1.0);
    static const QEasingCurve fade = cubic(0.0, 0.0, 0.58, 1.0);
    auto *layer = parentWidget();
    const QRect full = layer ? placeIn(layer->rect()) : geometry();
    if (t >= 1.0) {
        setGraphicsEffect(nullptr);
        setGeometry(full);
        m_surface->setGeometry(rect());
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    // The fade is over at 60 % of the time: t = 0.3 is already halfway along its curve.
    effect->setOpacity(fade.valueForProgress(std::min(t / 0.6, 1.0)));
    const int m = DtSurface::kShadowMargin;
    const int contentHeight = full.height() - 2 * m;
    // Only the panel's height grows; both shadow margins are there from the start. The surface
    // keeps its full size and is clipped, so the content is not laid out again at every step.
    const int shown = static_cast<int>(std::round(contentHeight * grow.valueForProgress(t)));
    m_surface->setGeometry(0, 0, full.width(), full.height());
    setGeometry(full.left(), full.top(), full.width(), shown + 2 * m);
}

DtOverlayLayer *openDtPopover(QWidget *context, const QRect &anchorRect,
                              const std::function<QWidget *(QWidget *)> &builder,
                              DtPopoverOptions options) {
    DtOverlayHost *host = DtOverlayHost::of(context);
    if (!host)
        return nullptr;
    QWidget *root = host->root();
    // Both corners from screen into the root's coordinates.
    const QRect anchor(root->mapFromGlobal(anchorRect.topLeft()),
                       root->mapFromGlobal(anchorRect.topLeft() +
                                           QPoint(anchorRect.width(), anchorRect.height())));
    // A QRect built from two corners counts the second one as inside, so corners at x 10 and 50
    // give a width of 41. Subtracting the edges restores the real 40.
    const QRect local(anchor.topLeft(),
                      QSize(anchor.right() - anchor.left(), anchor.bottom() - anchor.top()));
    // Read once, without listening.
    const bool animate = !isMotionReduced(context);
    DtLayerOptions layerOptions;
    layerOptions.kind = DtLayerKind::popup;
    layerOptions.debugLabel = QStringLiteral("DtPopover layer");
    layerOptions.placement = [](const QRect &area, QWidget *content) {
        auto *frame = qobject_cast<DtPopoverFrame *>(content);
        return frame ? frame->placeIn(area) : QRect();
    };
    DtOverlayLayer *layer = host->open(context, nullptr, std::move(layerOptions));
    // Built inside the layer, so it reads the caller's palette and texts.
    QWidget *content = builder ? builder(layer) : nullptr;
    layer->setContent(new DtPopoverFrame(content, local, std::move(options), animate));
    return layer;
}

// The rect and the builder are taken by value so that the coroutine owns them while suspended. No
// result also stands for a context without a host.
QCoro::Task<std::optional<QVariant>> showDtPopover(QWidget *context, QRect anchorRect,
                                                   std::function<QWidget *(QWidget *)> builder,
                                                   DtPopoverOptions options) {
    DtOverlayLayer *layer = openDtPopover(context, anchorRect, builder, std::move(options));
    if (!layer)
        co_return std::nullopt;
    const DtLayerAnswer answer = layer->answer();
    std::optional<QVariant> value = co_await answer;
    co_return value;
}

void closeDtPopover(QWidget *inside, const QVariant &value) {
    if (DtOverlayLayer *layer = DtOverlayHost::layerOf(inside))
        layer->close(value);
}

} // namespace qn
