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

protected:
    bool event(QEvent *event) override;

private:
    void apply();
    StyleFn m_style;
};

} // namespace qn
