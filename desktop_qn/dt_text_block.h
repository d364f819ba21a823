#pragma once

#include "component_qn/design_tokens.h"

#include <QAccessible>
#include <QWidget>
#include <functional>
#include <optional>

namespace qn {

// A text in a kit style, drawn as plain text (never read as markup), wrapping
// to its width or on one line with an ellipsis, as the style says. Its height
// follows its width. It is one accessible node: static text, a heading, or a
// live region that assistive technology announces when the text changes.
class DtTextBlock : public QWidget {
    Q_OBJECT
public:
    enum class Role { text, heading, live };
    using StyleFn = std::function<QnTextStyle(const QWidget *)>;

    DtTextBlock(const QString &text, StyleFn style, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setRole(Role role);
    Role role() const { return m_role; }
    // Caps the lines shown; the last one ends in an ellipsis.
    void setMaxLines(std::optional<int> maxLines);
    std::optional<int> maxLines() const { return m_maxLines; }
    void setStyle(StyleFn style);
    QnTextStyle textStyle() const;
    // The lines it shows at a width.
    QStringList shownLines(int width) const;

    // Whether the whole text shows at this width, without an ellipsis.
    bool fitsWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    QString m_text;
    StyleFn m_style;
    Role m_role = Role::text;
    std::optional<int> m_maxLines;
};

} // namespace qn
