#include "desktop_qn/dt_styled_label.h"

#include "component_qn/qn_scope.h"

namespace qn {

DtStyledLabel::DtStyledLabel(const QString &text, StyleFn style, QWidget *parent)
    : QLabel(parent)
    , m_style(std::move(style)) {
    setTextFormat(Qt::PlainText);
    setText(text);
    apply();
}

bool DtStyledLabel::event(QEvent *event) {
    // The scope above is known once the label is shown in its tree.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        apply();
    return QLabel::event(event);
}

void DtStyledLabel::apply() {
    const QnTextStyle style = m_style(this);
    setFont(style.font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, style.colour);
    setPalette(pal);
}

} // namespace qn
