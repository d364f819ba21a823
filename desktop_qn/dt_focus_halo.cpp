#include "desktop_qn/dt_focus_halo.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <cmath>

namespace qn {

//   ring 2 ─┐ ┌─ gap 2, surface colour
//   ╭───────────────╮
//   │ ╭───────────╮ │
//   │ │  control  │ │
//   │ ╰───────────╯ │
//   ╰───────────────╯
class DtFocusHalo::Ring : public QWidget {
public:
    explicit Ring(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("dt-focus-halo"));
    }
    void setLook(const QColor &ring, const QColor &gap, double radius, double strength) {
        m_ring = ring;
        m_gap = gap;
        m_radius = radius;
        m_strength = strength;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_strength);
        const QRectF outer = QRectF(rect());
        const double w = tokens::kFocusRingWidth;
        const double g = tokens::kFocusRingGap;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_gap, g));
        const QRectF gapRect = outer.adjusted(w + g / 2, w + g / 2, -w - g / 2, -w - g / 2);
        p.drawRoundedRect(gapRect, m_radius + g / 2, m_radius + g / 2);
        p.setPen(QPen(m_ring, w));
        const QRectF ringRect = outer.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawRoundedRect(ringRect, m_radius + g + w / 2, m_radius + g + w / 2);
    }

private:
    QColor m_ring;
    QColor m_gap;
    double m_radius = 0;
    double m_strength = 0;
};

int DtFocusHalo::reach() {
    return static_cast<int>(std::ceil(tokens::kFocusRingWidth + tokens::kFocusRingGap));
}

DtFocusHalo::DtFocusHalo(QWidget *control, double controlRadius)
    : QObject(control)
    , m_control(control)
    , m_radius(controlRadius) {
    control->installEventFilter(this);
}

DtFocusHalo::~DtFocusHalo() {
    delete m_ring.data();
}

QWidget *DtFocusHalo::ringWidget() const {
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

void DtFocusHalo::setStrength(double strength) {
    m_strength = strength;
    sync();
}

void DtFocusHalo::setBox(std::optional<QRect> box) {
    m_box = box;
    sync();
}

// The lowest ancestor that holds the whole ring; a scrolling content is as
// far as it goes, since the ring must scroll with the control.
QWidget *DtFocusHalo::hostFor(QRect &ringRect) const {
    QWidget *host = m_control->parentWidget();
    const int r = reach();
    const QRect box = m_box ? m_box->translated(m_control->pos()) : m_control->geometry();
    ringRect = box.adjusted(-r, -r, r, r);
    while (host && !host->isWindow() && !host->rect().contains(ringRect)) {
        QWidget *up = host->parentWidget();
        if (!up || qobject_cast<QAbstractScrollArea *>(up) ||
            qobject_cast<QAbstractScrollArea *>(up->parentWidget()))
            break;
        ringRect.translate(host->pos());
        host = up;
    }
    return host;
}

void DtFocusHalo::watch(QWidget *host) {
    for (const QPointer<QWidget> &w : m_watched)
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    // The ancestors between the control and the ring's host move the control
    // without moving it inside its own parent.
    for (QWidget *w = m_control->parentWidget(); w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.emplace_back(w);
    }
}

void DtFocusHalo::sync() {
    if (m_strength <= 0.0 || !m_control->isVisible() || !m_control->parentWidget()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    QRect ringRect;
    QWidget *host = hostFor(ringRect);
    if (!m_ring)
        m_ring = new Ring(host);
    else if (m_ring->parentWidget() != host)
        m_ring->setParent(host);
    watch(host);
    m_ring->setGeometry(ringRect);
    const ThemePalette &palette = themePaletteOf(m_control);
    m_ring->setLook(focusRing(m_control).colour, palette.background, m_radius, m_strength);
    // Under the branch that holds the control, so what lies above it stays
    // above; the kit's rows and columns draw nothing of their own.
    QWidget *branch = m_control;
    while (branch->parentWidget() != host)
        branch = branch->parentWidget();
    m_ring->stackUnder(branch);
    m_ring->show();
}

bool DtFocusHalo::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (m_strength > 0.0 || (m_ring && m_ring->isVisible()))
            sync();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qn
