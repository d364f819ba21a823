#include "desktop_qn/dt_grid_navigation.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace qn {

namespace {
int rowStep(int p, int d, int cellCount) {
    const int columns = DtGridNavigation::kColumns;
    const int row = p / columns;
    const int lastRow = (cellCount + columns - 1) / columns - 1;
    const int target = std::clamp(row + d, 0, lastRow);
    if (target == row)
        return p;
    const int n = std::min(columns, cellCount - columns * target);
    return columns * target + std::min(p % columns, n - 1);
}

bool isEditableText(const QWidget *w) {
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}
} // namespace

std::optional<DtGridMove> dtGridMoveForKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return DtGridMove::left;
    case Qt::Key_Right:
        return DtGridMove::right;
    case Qt::Key_Up:
        return DtGridMove::up;
    case Qt::Key_Down:
        return DtGridMove::down;
    case Qt::Key_Home:
        return DtGridMove::home;
    case Qt::Key_End:
        return DtGridMove::end;
    case Qt::Key_PageUp:
        return DtGridMove::pageUp;
    case Qt::Key_PageDown:
        return DtGridMove::pageDown;
    default:
        return std::nullopt;
    }
}

int dtApplyGridMove(DtGridMove move, int p, int cellCount) {
    const int last = cellCount - 1;
    switch (move) {
    case DtGridMove::left:
        return std::max(p - 1, 0);
    case DtGridMove::right:
        return std::min(p + 1, last);
    case DtGridMove::up:
        return rowStep(p, -1, cellCount);
    case DtGridMove::down:
        return rowStep(p, +1, cellCount);
    case DtGridMove::home:
        return 0;
    case DtGridMove::end:
        return last;
    case DtGridMove::pageUp:
        return rowStep(p, -4, cellCount);
    case DtGridMove::pageDown:
        return rowStep(p, +4, cellCount);
    }
    return p;
}

DtGridNavigation::DtGridNavigation(QWidget *child, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_callbacks(std::move(callbacks)) {
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        layout->addWidget(m_child);
}

void DtGridNavigation::setCellCount(int cellCount) {
    m_cellCount = cellCount;
}

void DtGridNavigation::setCurrentIndex(std::optional<int> index) {
    m_current = index;
}

bool DtGridNavigation::handleKey(const QKeyEvent *event) {
    return process(event, true);
}

bool DtGridNavigation::process(const QKeyEvent *event, bool act) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto mods = event->modifiers();
    if (mods & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (const QWidget *focused = QApplication::focusWidget(); focused && isEditableText(focused))
        return false;
    if (m_cellCount <= 0)
        return false;
    std::optional<int> current;
    if (m_current)
        current = std::clamp(*m_current, 0, m_cellCount - 1);

    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (!current)
            return false;
        if (act && !event->isAutoRepeat() && m_callbacks.onActivate)
            m_callbacks.onActivate(*current);
        return true;
    }
    std::optional<DtGridMove> move = dtGridMoveForKey(key);
    if (!move)
        return false;
    if (layoutDirection() == Qt::RightToLeft) {
        if (*move == DtGridMove::left)
            move = DtGridMove::right;
        else if (*move == DtGridMove::right)
            move = DtGridMove::left;
    }
    const bool extend = mods & Qt::ShiftModifier;
    if (!current) {
        if (act && m_callbacks.onMove)
            m_callbacks.onMove(*move == DtGridMove::end ? m_cellCount - 1 : 0, extend);
        return true;
    }
    const int target =
        std::clamp(dtApplyGridMove(*move, *current, m_cellCount), 0, m_cellCount - 1);
    if (act && target != *current && m_callbacks.onMove)
        m_callbacks.onMove(target, extend);
    return true;
}

void DtGridNavigation::keyPressEvent(QKeyEvent *event) {
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

bool DtGridNavigation::event(QEvent *event) {
    // Shortcuts would take the grid's keys before the key press arrives.
    if (event->type() == QEvent::ShortcutOverride &&
        process(static_cast<QKeyEvent *>(event), false)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace qn
