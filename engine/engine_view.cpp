#include "engine/engine_view.h"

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
        root->show();
    }
    emit rootAttached(root);
}

} // namespace qn
