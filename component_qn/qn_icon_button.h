/*
 * Declares a square icon button over QAbstractButton and the size steps it comes in. Icon and size
 * are given once, to the constructor, while the fill and the callback can change later.
 */
#pragma once

#include "component_qn/qn_icon.h"

#include <QAbstractButton>
#include <functional>

#include "core/enum_names.h"

namespace qn {

// Each size carries its edge length.
QN_ENUM(QnButtonSizeType, xxs, xs, s, m)
double qnButtonEdge(QnButtonSizeType size);
QString qnButtonSizeTypeText(QnButtonSizeType size);

// The component package's rounded icon button.
class QnIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // The semantic label becomes the accessible name, since the button shows no text that could
    // serve as one.
    QnIconButton(QnIcons icon, const QString &semanticLabel,
                 QnButtonSizeType size = QnButtonSizeType::xxs, QWidget *parent = nullptr);

    void setFilled(bool filled);
    // Holds one callback at a time: a new one replaces the last, and an empty function clears it.
    void setOnPressed(std::function<void()> onPressed);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

public:
    // Whether the focus ring shows: focus that came from the keyboard.
    bool showsFocusRing() const { return m_focusRing && hasFocus(); }

private:
private:
    QnIcons m_icon;
    QnButtonSizeType m_size;
    bool m_filled = true;
    bool m_hovered = false;
    // Not enough by itself to show the ring: showsFocusRing() also asks for hasFocus().
    bool m_focusRing = false;
    std::function<void()> m_onPressed;
};

} // namespace qn
