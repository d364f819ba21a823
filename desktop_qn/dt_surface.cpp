/*
 * Paints a shadow and a rounded background behind a child and an outline in front of it. The
 * layout's margins and surfaceRect() use the same inset, so fill, content and outline line up and
 * the shadow has room around them. The outline is a sibling of the child, and event() keeps it
 * stretched over the whole widget and on top.
 */
#include "desktop_qn/dt_surface.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qn {

// The outline is drawn over the content, so it is a child above the child.
class DtSurface::Outline : public QWidget {
public:
    explicit Outline(DtSurface *surface)
        : QWidget(surface)
        , m_surface(surface) {
        // The outline covers the whole surface, so without this it would take the clicks meant for
        // the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette &palette = themePaletteOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = palette.highContrast ? 1.5 : 1.0;
        p.setPen(QPen(palette.highContrast ? palette.text : withAlpha(palette.text, 0.14), w));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the box moves in by half the pen width to keep the
        // line inside the surface. A 1 px line gives an inset of 0.5 and a radius of 7.5; a 1.5 px
        // line gives 0.75 and 7.25.
        const QRectF r = m_surface->surfaceRect().adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawRoundedRect(r, 8 - w / 2, 8 - w / 2);
    }

private:
    DtSurface *m_surface;
};

DtSurface::DtSurface(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_outline(new Outline(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    if (child)
        layout->addWidget(child);
    // The outline was created before the layout took the child in, so it lies beneath the child
    // until raised.
    m_outline->raise();
}

QRectF DtSurface::surfaceRect() const {
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

bool DtSurface::event(QEvent *event) {
    // A layout request can follow a change among the children, so the stacking is restored then as
    // well as on a resize.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        m_outline->setGeometry(rect());
        m_outline->raise();
    }
    return QWidget::event(event);
}

void DtSurface::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = surfaceRect();
    // Elevation 8: the shadow in text at 0.3, none in high contrast.
    paintShadow(
        p, r, 8,
        QnShadow{withAlpha(palette.text, palette.highContrast ? 0.0 : 0.3), QPointF(0, 4), 8, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(palette.background);
    p.drawRoundedRect(r, 8, 8);
}

} // namespace qn
