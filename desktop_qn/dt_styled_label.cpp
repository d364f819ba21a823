/*
 * Shows a text with its phrases kept together while text() still returns the original, and copies
 * font and colour from the style function into the label. The style is applied once on
 * construction and again on the events that can bring another scope.
 */
#include "desktop_qn/dt_styled_label.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_line_breaks.h"

namespace qn {

DtStyledLabel::DtStyledLabel(const QString &text, StyleFn style, QWidget *parent)
    : QLabel(parent)
    , m_style(std::move(style)) {
    // Set before the text, so that text which looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    apply();
}

void DtStyledLabel::setText(const QString &text) {
    m_text = text;
    const QString shown = dtKeepPhrasesTogether(text);
    QLabel::setText(shown);
    // Assistive technology reads the text as written.
    if (shown != text) {
        setAccessibleName(text);
        // Remembers that the name was set here; otherwise the branch below could wipe an
        // accessible name given by the owner.
        m_namedAfterText = true;
    } else if (m_namedAfterText) {
        setAccessibleName(QString());
        m_namedAfterText = false;
    }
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
