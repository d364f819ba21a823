#include "desktop_qn/dt_clip_reveal_panel.h"

#include <QApplication>
#include <QEvent>

namespace qn {

DtClipRevealPanel::DtClipRevealPanel(QWidget *child, int width, int fullWidth, bool visible,
                                     QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_width(width)
    , m_fullWidth(fullWidth)
    , m_visible(visible) {
    child->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setRevealed(visible);
}

void DtClipRevealPanel::setWidths(int width, int fullWidth) {
    m_width = width;
    m_fullWidth = fullWidth;
    updateGeometry();
    place();
}

void DtClipRevealPanel::setRevealed(bool visible) {
    m_visible = visible;
    // Hidden: no pointer input, no focus, out of the accessibility tree.
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_child->setEnabled(visible);
    if (!visible && m_child->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    setAccessibleDescription(QString());
    m_child->setProperty("qnAccessibilityHidden", !visible);
}

QSize DtClipRevealPanel::sizeHint() const {
    return {m_width, m_child->sizeHint().height()};
}

void DtClipRevealPanel::resizeEvent(QResizeEvent *) {
    place();
}

void DtClipRevealPanel::place() {
    // Aligned to the top right: the left edge is what a narrower panel cuts.
    m_child->setGeometry(width() - m_fullWidth, 0, m_fullWidth, height());
}

} // namespace qn
