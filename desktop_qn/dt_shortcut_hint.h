/*
 * Declares a fixed-size text widget that gets its shortcut and optional style at construction and
 * has no setter for either.
 */
#pragma once

#include "component_qn/design_tokens.h"
#include "desktop_qn/shortcut_pair.h"

#include <QWidget>
#include <optional>

namespace qn {

// A shortcut's text for the running platform.
class DtShortcutHint : public QWidget {
    Q_OBJECT
public:
    explicit DtShortcutHint(const ShortcutPair &shortcut, QWidget *parent = nullptr,
                            std::optional<QnTextStyle> style = std::nullopt);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QnTextStyle style() const;
    ShortcutPair m_shortcut;
    // When empty, style() derives one from the theme at each use.
    std::optional<QnTextStyle> m_style;
};

} // namespace qn
