#pragma once

#include "component_qn/theme_palette.h"
#include "desktop_qn/shortcut_pair.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QWidget;

namespace qn {

// Where the tooltip shows: under the pointer, or above the control (for controls
// at the top of a pane, whose tooltip would cover what lies under them).
enum class DtTooltipPlacement { belowPointer, aboveChild };

// The kit's tooltip around a widget: shown after the pointer has rested on it
// for 600 ms, with the shortcut's text in secondaryText after two spaces.
// The message is outside text: it is escaped, never read as markup.
class DtTooltip : public QObject {
    Q_OBJECT
public:
    // Attaches a tooltip to child (replacing one attached before); child owns it.
    static DtTooltip *attach(QWidget *child, const QString &message,
                             std::optional<ShortcutPair> shortcut = std::nullopt);
    static DtTooltip *of(const QWidget *child);

    void setMessage(const QString &message);
    void setShortcut(std::optional<ShortcutPair> shortcut);
    void setPlacement(DtTooltipPlacement placement) { m_placement = placement; }
    DtTooltipPlacement placement() const { return m_placement; }
    QString message() const { return m_message; }
    // The rich text shown for the running platform and the child's palette.
    QString richText() const;
    static QString richText(const QString &message, const std::optional<ShortcutPair> &shortcut,
                            const ThemePalette &palette, bool isApple);
    // Whether the rest timer is running (the pointer is over the child).
    bool isWaiting() const { return m_wait.isActive(); }
    // Shows the tooltip now, as the rest timer does.
    void showNow();
    // The tooltip window while one is shown (the kit's surface, not Qt's
    // stock tooltip), and the text it shows.
    static QWidget *shownPopup();
    static QString shownText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DtTooltip(QWidget *child, const QString &message, std::optional<ShortcutPair> shortcut);
    QPointer<QWidget> m_child;
    QString m_message;
    std::optional<ShortcutPair> m_shortcut;
    DtTooltipPlacement m_placement = DtTooltipPlacement::belowPointer;
    QTimer m_wait;
};

} // namespace qn
