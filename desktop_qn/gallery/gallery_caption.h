#pragma once

// The kit gallery's captions and section headings, shared by its pages.
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "component_qn/design_tokens.h"

namespace qn::gallery {

// A gallery text in the page's own caption style, or its strong body style for headings.
class Caption : public QWidget {
public:
    explicit Caption(const QString &text, bool strong = false, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(text)
        , m_strong(strong) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(style().font);
        return {m.horizontalAdvance(m_text) + 4, m.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintStyledText(p, QRectF(rect()), m_text, style());
    }

private:
    QnTextStyle style() const { return m_strong ? bodyStrongStyle(this) : captionStyle(this); }
    QString m_text;
    bool m_strong;
};

// A heading in the column and the widget that holds the section under it.
inline QWidget *section(QVBoxLayout *column, const QString &title) {
    column->addSpacing(10);
    column->addWidget(new Caption(title, true));
    auto *holder = new QWidget;
    column->addWidget(holder);
    return holder;
}

} // namespace qn::gallery
