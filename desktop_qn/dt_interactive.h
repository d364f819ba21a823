#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFlags>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

class QMouseEvent;

namespace qn {

enum class DtInteractionState {
    hovered = 0x1,
    pressed = 0x2,
    focused = 0x4,
    selected = 0x8,
    disabled = 0x10
};
Q_DECLARE_FLAGS(DtInteractionStates, DtInteractionState)
Q_DECLARE_OPERATORS_FOR_FLAGS(DtInteractionStates)

// The kit's one pressable surface. It tracks hover, press and focus, sets the
// pointer cursor, activates by pointer and keyboard, raises context requests
// and forms one accessible node; what it looks like belongs to the control
// built on it (paintContent) or to a builder given by the caller.
class DtInteractive : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QPainter &, const QRect &, DtInteractionStates)>;

    explicit DtInteractive(QWidget *parent = nullptr);
    ~DtInteractive() override;

    void setBuilder(Builder builder);
    // Activation; without it the surface is disabled.
    void setOnTap(std::function<void()> onTap);
    void setOnDoubleTap(std::function<void()> onDoubleTap);
    // Context request with the global position.
    void setOnContextRequest(std::function<void(QPoint)> onContextRequest);
    void setAutofocus(bool autofocus);
    void setSelected(bool selected);
    void setFocusOnTap(bool focusOnTap);
    void setFocusable(bool focusable);
    void setSkipTraversal(bool skipTraversal);
    // Default: the clicking hand with onTap, else the arrow.
    void setMouseCursor(std::optional<Qt::CursorShape> cursor);
    void setSemanticLabel(const QString &label);
    void setExcludeContentSemantics(bool exclude);
    void setIsButton(bool isButton);
    void setDescendantsFocusable(bool focusable);
    // For checkboxes and switches: the accessible node reports checked.
    void setAccessibleChecked(std::optional<bool> checked);

    bool hasOnTap() const { return static_cast<bool>(m_onTap); }
    bool hasOnContextRequest() const { return static_cast<bool>(m_onContextRequest); }
    bool isSelected() const { return m_selected; }
    bool isButton() const { return m_isButton; }
    bool excludesContentSemantics() const {
        return m_excludeContentSemantics && !m_semanticLabel.isEmpty();
    }
    std::optional<bool> accessibleChecked() const { return m_accessibleChecked; }
    QString semanticLabel() const { return m_semanticLabel; }
    DtInteractionStates states() const;

    // Shows fixed states instead of the tracked ones; for the kit gallery,
    // which draws every state side by side.
    void setForcedStates(std::optional<DtInteractionStates> states);

    // Runs onTap as the accessibility tap action and the activate keys do.
    void activate();

    // Whether a pointer-down is a context click for this surface: a mouse or
    // trackpad press of the secondary button, or on Apple platforms of the
    // primary button with Control held.
    static bool isContextClick(const QWidget *context, const QMouseEvent *event);
    // Whether the running platform is macOS or iOS; tests set an override to
    // run either branch.
    static bool isApplePlatform(const QWidget *context);
    static void setApplePlatformOverride(std::optional<bool> isApple);

signals:
    void statesChanged(qn::DtInteractionStates states);

protected:
    // Draws the content for the states; the default runs the builder.
    virtual void paintContent(QPainter &painter, DtInteractionStates states);
    // Called after every change of the states, before the repaint.
    virtual void onStatesChanged(DtInteractionStates states);
    // The scope's palette or settings changed: jump animations to the end.
    virtual void onScopeChanged() {}

    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool event(QEvent *) override;

private:
    void refresh();
    void applyFocusPolicy();
    void applyCursor();
    void raiseContextRequestAtCentre();
    void cancelSpacePress();

    Builder m_builder;
    std::function<void()> m_onTap;
    std::function<void()> m_onDoubleTap;
    std::function<void(QPoint)> m_onContextRequest;
    std::optional<Qt::CursorShape> m_cursor;
    std::optional<bool> m_accessibleChecked;
    std::optional<DtInteractionStates> m_forcedStates;
    QString m_semanticLabel;
    bool m_autofocus = false;
    bool m_autofocusDone = false;
    bool m_selected = false;
    bool m_focusOnTap = false;
    bool m_focusable = true;
    bool m_skipTraversal = false;
    bool m_excludeContentSemantics = false;
    bool m_isButton = true;
    bool m_descendantsFocusable = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_contextClickPending = false;
    bool m_spaceDown = false;
    DtInteractionStates m_lastStates;
};

// The accessible node of a surface: one button (or check box) with its label,
// enabled, focused, selected and checked states and a press action.
class DtInteractiveAccessible : public QAccessibleWidget {
public:
    explicit DtInteractiveAccessible(DtInteractive *surface);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    DtInteractive *surface() const;
};

} // namespace qn
