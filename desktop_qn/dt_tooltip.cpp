#include "desktop_qn/dt_tooltip.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/shortcut_label.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace qn {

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
    QToolTip::showText(QCursor::pos(), richText(), m_child);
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
        QToolTip::hideText();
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
