#pragma once

#include <QLabel>
#include <functional>

#include "component_qn/design_tokens.h"

namespace qn {

// A plain-text label in a kit text style, styled again whenever the scope above it
// (palette, fonts) changes or it is placed in another tree.
class DtStyledLabel : public QLabel {
public:
    using StyleFn = std::function<QnTextStyle(const QWidget *)>;
    DtStyledLabel(const QString &text, StyleFn style, QWidget *parent = nullptr);

    // The label's text; Japanese wraps between phrases, not inside a word.
    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    bool event(QEvent *event) override;

private:
    void apply();
    StyleFn m_style;
    QString m_text;
    bool m_namedAfterText = false;
};

} // namespace qn
