#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qn {

EngineView::EngineView(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void EngineView::runApp(QWidget *root) {
    if (m_root == root)
        return;
    if (m_root)
        m_root->deleteLater();
    m_root = root;
    if (root) {
        layout()->addWidget(root);
        const bool unexposed = isVisible() && m_window && !m_exposed;
        root->show();
        // The window's first expose paints all of it, the root too. The repaint Qt posts
        // for each widget it shows would be a second full frame, which first waits for the
        // display server to take the first one: up to 5 ms before the start goes on.
        if (unexposed) {
            QCoreApplication::removePostedEvents(root, QEvent::UpdateLater);
            for (QWidget *child : root->findChildren<QWidget *>())
                QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
        }
    }
    emit rootAttached(root);
}

bool EngineView::event(QEvent *event) {
    if (event->type() == QEvent::Show && !m_window && window()->windowHandle()) {
        m_window = window()->windowHandle();
        m_exposed = m_window->isExposed();
        m_window->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
        m_exposed = true;
    return QWidget::eventFilter(watched, event);
}

} // namespace qn
