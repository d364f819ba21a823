#include "desktop_qn/dt_tooltip.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/shortcut_label.h"

#include "desktop_qn/dt_surface.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace qn {

namespace {
// Below the pointer, clear of the cursor's own drawing.
constexpr int kBelowPointer = 16;
// Between the control and a tooltip placed against it.
constexpr int kGap = 4;

// The one tooltip window of the process: the kit's raised surface with the
// message, in the palette and settings of the control it speaks for.
class TooltipPopup final : public QnScope {
public:
    TooltipPopup()
        : QnScope(nullptr) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("DtTooltipPopup"));
        m_label = new QLabel;
        m_label->setTextFormat(Qt::RichText);
        m_label->setContentsMargins(8, 4, 8, 4);
        m_label->setObjectName(QStringLiteral("DtTooltipText"));
        m_surface = new DtSurface(m_label, this);
    }
    void showFor(QWidget *child, const QString &richText, QPoint pointer,
                 DtTooltipPlacement placement) {
        m_owner = child;
        watchWindow(child->window());
        setThemePalette(themePaletteOf(child));
        setComponentSettings(componentSettingsOf(child));
        const ThemePalette &palette = themePaletteOf(child);
        QPalette qt = m_label->palette();
        qt.setColor(QPalette::WindowText, palette.text);
        m_label->setPalette(qt);
        m_label->setFont(captionStyle(child).font);
        m_label->setText(richText);
        // The window is the surface's box alone, its corners cut by a mask:
        // without a compositor a translucent margin for the shadow would show
        // black, so the surface lies with its shadow margin outside the window.
        const int margin = DtSurface::kShadowMargin;
        const QSize full = m_surface->sizeHint();
        const QSize box(full.width() - 2 * margin, full.height() - 2 * margin);
        resize(box);
        m_surface->setGeometry(-margin, -margin, full.width(), full.height());
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), tokens::kSurfaceRadius,
                               tokens::kSurfaceRadius);
        setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        const QRect control(child->mapToGlobal(QPoint(0, 0)), child->size());
        QPoint at = placement == DtTooltipPlacement::aboveChild
                        ? QPoint(control.left(), control.top() - kGap - height())
                        : pointer + QPoint(0, kBelowPointer);
        const QPoint reference =
            placement == DtTooltipPlacement::aboveChild ? control.center() : pointer;
        if (QScreen *screen = QGuiApplication::screenAt(reference)) {
            const QRect area = screen->availableGeometry();
            at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
            if (placement == DtTooltipPlacement::aboveChild && at.y() < area.top())
                at.setY(control.bottom() + 1 + kGap);
            else if (at.y() + height() > area.bottom())
                at.setY(pointer.y() - height() - 4);
        }
        move(at);
        show();
        raise();
    }
    QWidget *owner() const { return m_owner; }
    QString text() const { return m_label->text(); }

protected:
    // The surface paints itself; the window around it stays clear.
    void paintEvent(QPaintEvent *) override {}

    // The tooltip stands at a place on the screen: once the window it speaks for moves,
    // changes its size or state, or goes to the background, it would point at nothing.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && isVisible()) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::WindowDeactivate:
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
            }
        }
        return QnScope::eventFilter(watched, event);
    }

private:
    void watchWindow(QWidget *window) {
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
    QLabel *m_label;
    DtSurface *m_surface;
    QPointer<QWidget> m_owner;
};

QPointer<TooltipPopup> &popupSlot() {
    static QPointer<TooltipPopup> popup;
    return popup;
}

TooltipPopup &popup() {
    if (!popupSlot())
        popupSlot() = new TooltipPopup; // lives for the process, like Qt's own
    return *popupSlot();
}

void hideFor(const QWidget *child) {
    TooltipPopup *shown = popupSlot();
    if (shown && shown->isVisible() && (shown->owner() == child || !shown->owner()))
        shown->hide();
}
} // namespace

QWidget *DtTooltip::shownPopup() {
    TooltipPopup *shown = popupSlot();
    return shown && shown->isVisible() ? shown : nullptr;
}

QString DtTooltip::shownText() {
    TooltipPopup *shown = popupSlot();
    return shown && shown->isVisible() ? shown->text() : QString();
}

DtTooltip::DtTooltip(QWidget *child, const QString &message, std::optional<ShortcutPair> shortcut)
    : QObject(child)
    , m_child(child)
    , m_message(message)
    , m_shortcut(std::move(shortcut)) {
    setObjectName(QStringLiteral("DtTooltip"));
    m_wait.setSingleShot(true);
    m_wait.setInterval(tokens::kTooltipWaitMs);
    connect(&m_wait, &QTimer::timeout, this, &DtTooltip::showNow);
    child->installEventFilter(this);
}

DtTooltip *DtTooltip::attach(QWidget *child, const QString &message,
                             std::optional<ShortcutPair> shortcut) {
    if (auto *existing = of(child)) {
        existing->setMessage(message);
        existing->setShortcut(std::move(shortcut));
        return existing;
    }
    return new DtTooltip(child, message, std::move(shortcut));
}

DtTooltip *DtTooltip::of(const QWidget *child) {
    return child ? child->findChild<DtTooltip *>(QStringLiteral("DtTooltip"),
                                                 Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void DtTooltip::setMessage(const QString &message) {
    // A tooltip already shown would go on saying the old message.
    if (message != m_message)
        hideFor(m_child);
    m_message = message;
}

void DtTooltip::setShortcut(std::optional<ShortcutPair> shortcut) {
    m_shortcut = std::move(shortcut);
}

QString DtTooltip::richText(const QString &message, const std::optional<ShortcutPair> &shortcut,
                            const ThemePalette &palette, bool isApple) {
    QString text = QStringLiteral("<span>") + message.toHtmlEscaped() + QStringLiteral("</span>");
    if (shortcut)
        text += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1\">%2</span>")
                    .arg(palette.secondaryText.name(QColor::HexRgb),
                         shortcutLabel(*shortcut, isApple).toHtmlEscaped());
    return text;
}

QString DtTooltip::richText() const {
    return richText(m_message, m_shortcut, themePaletteOf(m_child),
                    DtInteractive::isApplePlatform(m_child));
}

void DtTooltip::showNow() {
    if (!m_child || !m_child->isVisible() || m_message.isEmpty())
        return;
    popup().showFor(m_child, richText(), QCursor::pos(), m_placement);
}

bool DtTooltip::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_child)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        m_wait.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_wait.stop();
        hideFor(m_child);
        break;
    case QEvent::ToolTip:
        // Ours replaces Qt's own, which would show at once.
        return true;
    default:
        break;
    }
    return false;
}

} // namespace qn
