/*
 * Turns Qt's mouse, key, focus and visibility events into taps, double taps and context requests,
 * and into a set of state flags for painting. The handlers change the tracked fields and call
 * refresh(), which compares states() with the last reported set, tells the subclass hook and then
 * the signal about a difference, and schedules a repaint. Setters that change whether the surface
 * can act also recompute its focus policy, and setOnTap its cursor. The accessible node reads the
 * same fields and runs the same tap callback. The platform override and the identity of the last
 * context press are shared by all surfaces of the process.
 */
#include "desktop_qn/dt_interactive.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_modifiers.h"
#include "desktop_qn/keyboard_mode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>

namespace qn {

namespace {
std::optional<bool> &applePlatformOverride() {
    // Empty means that the platform chosen at compile time decides.
    static std::optional<bool> value;
    return value;
}

// Every surface that sees one press computes the same identity from it.
quint64 pressIdentity(const QMouseEvent *event) {
    // The position has to be global, since local coordinates differ between nested surfaces. It is
    // rounded to quarter pixels: x = 100.25 enters as 401.
    const QPointF g = event->globalPosition();
    return (static_cast<quint64>(event->timestamp()) << 24) ^
           (static_cast<quint64>(qRound(g.x() * 4)) << 12) ^
           static_cast<quint64>(qRound(g.y() * 4));
}

// The press that last raised a context request, whichever surface raised it; empty until the first
// one.
std::optional<quint64> &lastContextPress() {
    static std::optional<quint64> value;
    return value;
}

// The modifier Qt reports for the physical Control key: on a Mac build Qt
// swaps Control and Command unless told not to.
Qt::KeyboardModifier physicalControlModifier() {
    return qtSwapsControlAndMeta() ? Qt::MetaModifier : Qt::ControlModifier;
}

// Qt asks with an object's class names, and the inherits() test lets subclasses get this node too.
// Null leaves the object to Qt's other factories.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("qn::DtInteractive") ||
        (object && object->inherits("qn::DtInteractive"))) {
        if (auto *surface = qobject_cast<DtInteractive *>(object))
            return new DtInteractiveAccessible(surface);
    }
    return nullptr;
}
} // namespace

DtInteractive::DtInteractive(QWidget *parent)
    : QWidget(parent) {
    // The initialiser of a static runs once, so the factory is registered with the first surface
    // and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
    // The keyboard mode decides whether focus is shown, so a change of it can alter states()
    // although focus has not moved. With this as context the connection ends with the surface.
    connect(&ensureKeyboardModeObservers(), &KeyboardMode::changed, this, [this] { refresh(); });
    applyFocusPolicy();
    applyCursor();
    // There is no tap callback yet, so this holds disabled, and the first callback given to
    // setOnTap() is reported as a change.
    m_lastStates = states();
}

DtInteractive::~DtInteractive() = default;

void DtInteractive::setBuilder(Builder builder) {
    m_builder = std::move(builder);
    update();
}

void DtInteractive::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    // Losing the callback in the middle of a press drops the press, so the release that follows
    // finds nothing to finish.
    if (!m_onTap) {
        m_pressed = false;
        m_spaceDown = false;
    }
    applyFocusPolicy();
    applyCursor();
    refresh();
}

void DtInteractive::setOnDoubleTap(std::function<void()> onDoubleTap) {
    m_onDoubleTap = std::move(onDoubleTap);
}

void DtInteractive::setOnContextRequest(std::function<void(QPoint)> onContextRequest) {
    m_onContextRequest = std::move(onContextRequest);
    // A context callback alone makes the surface focusable, so that the Menu key and Shift+F10 can
    // reach it.
    applyFocusPolicy();
}

void DtInteractive::setAutofocus(bool autofocus) {
    // Read in showEvent() only, so on a surface that is already visible it waits for the next
    // show.
    m_autofocus = autofocus;
}

void DtInteractive::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

void DtInteractive::setFocusOnTap(bool focusOnTap) {
    m_focusOnTap = focusOnTap;
    applyFocusPolicy();
}

void DtInteractive::setFocusable(bool focusable) {
    m_focusable = focusable;
    applyFocusPolicy();
}

void DtInteractive::setSkipTraversal(bool skipTraversal) {
    m_skipTraversal = skipTraversal;
    applyFocusPolicy();
}

void DtInteractive::setMouseCursor(std::optional<Qt::CursorShape> cursor) {
    m_cursor = cursor;
    applyCursor();
}

void DtInteractive::setSemanticLabel(const QString &label) {
    m_semanticLabel = label;
    setAccessibleName(label);
}

void DtInteractive::setExcludeContentSemantics(bool exclude) {
    m_excludeContentSemantics = exclude;
}

void DtInteractive::setIsButton(bool isButton) {
    m_isButton = isButton;
}

void DtInteractive::setDescendantsFocusable(bool focusable) {
    // Passing false takes the focus policy from the direct children present at the call, so call
    // it after adding them. Passing true leaves their policies as they are.
    m_descendantsFocusable = focusable;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!focusable)
            child->setFocusPolicy(Qt::NoFocus);
}

void DtInteractive::setAccessibleChecked(std::optional<bool> checked) {
    if (checked == m_accessibleChecked)
        return;
    m_accessibleChecked = checked;
    if (checked && isVisible()) {
        // The event names which state changed, not its new value. Listeners read that from the
        // node's state(), so the field has to be set before this.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void DtInteractive::setForcedStates(std::optional<DtInteractionStates> states) {
    m_forcedStates = states;
    refresh();
}

DtInteractionStates DtInteractive::states() const {
    // Forced states replace the tracked ones for display only; the event handlers keep working on
    // the real fields.
    if (m_forcedStates)
        return *m_forcedStates;
    DtInteractionStates s;
    if (m_hovered)
        s |= DtInteractionState::hovered;
    if (m_pressed && m_onTap)
        s |= DtInteractionState::pressed;
    // While the keyboard mode is off the surface can hold focus without showing it.
    if (hasFocus() && ensureKeyboardModeObservers().value())
        s |= DtInteractionState::focused;
    if (m_selected)
        s |= DtInteractionState::selected;
    if (!m_onTap)
        s |= DtInteractionState::disabled;
    return s;
}

void DtInteractive::activate() {
    if (m_onTap)
        m_onTap();
}

bool DtInteractive::isApplePlatform(const QWidget *) {
    if (applePlatformOverride())
        return *applePlatformOverride();
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

void DtInteractive::setApplePlatformOverride(std::optional<bool> isApple) {
    applePlatformOverride() = isApple;
}

bool DtInteractive::isContextClick(const QWidget *context, const QMouseEvent *event) {
    const QPointingDevice *device = event->pointingDevice();
    // An event without a device counts as a mouse press. Touch and pen devices are turned away
    // below.
    const auto type = device ? device->type() : QInputDevice::DeviceType::Mouse;
    if (type != QInputDevice::DeviceType::Mouse && type != QInputDevice::DeviceType::TouchPad)
        return false;
    if (event->source() == Qt::MouseEventSynthesizedBySystem ||
        event->source() == Qt::MouseEventSynthesizedByQt)
        return false;
    // buttons() is the set of held buttons, so a left press while the right button is down counts
    // as well.
    if (event->buttons() & Qt::RightButton)
        return true;
    return isApplePlatform(context) && (event->buttons() & Qt::LeftButton) &&
           (event->modifiers() & physicalControlModifier());
}

void DtInteractive::paintContent(QPainter &painter, DtInteractionStates s) {
    if (m_builder)
        m_builder(painter, rect(), s);
}

void DtInteractive::onStatesChanged(DtInteractionStates) {}

void DtInteractive::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintContent(painter, states());
}

void DtInteractive::refresh() {
    const DtInteractionStates now = states();
    // The new set is stored before anyone is told, so a refresh() made from the hook or a slot
    // compares with it and does not report the same change twice. The repaint is asked for even
    // without a change.
    if (now != m_lastStates) {
        m_lastStates = now;
        onStatesChanged(now);
        emit statesChanged(now);
    }
    update();
}

void DtInteractive::applyFocusPolicy() {
    // Either callback makes the surface worth focusing. Tab reaches it unless traversal is
    // skipped, and a click focuses it only with m_focusOnTap; with traversal skipped and no focus
    // on tap the policy is NoFocus.
    const bool enabled = m_onTap || m_onContextRequest;
    Qt::FocusPolicy policy = Qt::NoFocus;
    if (enabled && m_focusable) {
        if (m_skipTraversal)
            policy = m_focusOnTap ? Qt::ClickFocus : Qt::NoFocus;
        else
            policy = m_focusOnTap ? Qt::StrongFocus : Qt::TabFocus;
    }
    // An own node that can no longer take focus gives it up.
    if ((!enabled || !m_focusable) && hasFocus())
        clearFocus();
    setFocusPolicy(policy);
    // Focus is still held here when the surface is enabled and focusable but neither traversal nor
    // a tap may focus it.
    if (policy == Qt::NoFocus && hasFocus())
        clearFocus();
}

void DtInteractive::applyCursor() {
    setCursor(m_cursor.value_or(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor));
}

void DtInteractive::enterEvent(QEnterEvent *event) {
    if (!m_hovered && isVisible()) {
        m_hovered = true;
        refresh();
    }
    QWidget::enterEvent(event);
}

void DtInteractive::leaveEvent(QEvent *event) {
    if (m_hovered) {
        m_hovered = false;
        refresh();
    }
    QWidget::leaveEvent(event);
}

void DtInteractive::mousePressEvent(QMouseEvent *event) {
    // Clears a flag left by an earlier press whose release never came, which would otherwise
    // swallow the release of this one.
    m_contextClickPending = false;
    if (m_onContextRequest && isContextClick(this, event)) {
        const quint64 identity = pressIdentity(event);
        // This press has already been answered, so it is used up without a second request.
        if (lastContextPress() == identity) {
            event->accept();
            return;
        }
        // Recorded before the callback, so that the same press arriving while the callback runs is
        // recognised.
        lastContextPress() = identity;
        // A Control click ends with a left release, which mouseReleaseEvent() must use up so that
        // no parent sees it. The flag is set before the callback because the surface may be gone
        // afterwards.
        if (event->button() == Qt::LeftButton)
            m_contextClickPending = true;
        // Copy: the callback may delete this surface.
        auto request = m_onContextRequest;
        request(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_onTap) {
        m_pressed = true;
        refresh();
        event->accept();
        return;
    }
    event->ignore();
}

void DtInteractive::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_contextClickPending) {
        m_contextClickPending = false;
        event->accept();
        return;
    }
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    refresh();
    event->accept();
    // Releasing outside the surface cancels the tap. The callback is tested again because
    // refresh() ran the hook and the slots, which may have removed it.
    if (!rect().contains(event->position().toPoint()) || !m_onTap)
        return;
    // Focus moves before the tap, so a callback that sends focus elsewhere has the last word.
    if (m_focusOnTap && m_focusable)
        setFocus(Qt::MouseFocusReason);
    auto tap = m_onTap;
    tap();
}

void DtInteractive::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends press, release, double click, release. With both callbacks set, the first click
    // taps, this runs the double tap, and the last release finds m_pressed false and does not tap
    // again.
    if (m_onDoubleTap && event->button() == Qt::LeftButton && !isContextClick(this, event)) {
        event->accept();
        auto doubleTap = m_onDoubleTap;
        doubleTap();
        return;
    }
    // Without a double-tap callback the second click is a click of its own.
    mousePressEvent(event);
}

void DtInteractive::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Enter on the keypad carries KeypadModifier; without this mask it would not count as
    // unmodified. Ctrl+Enter keeps its modifier and is left to the parent.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        mods == Qt::NoModifier) {
        if (!m_onTap) {
            event->ignore();
            return;
        }
        event->accept();
        // A held key activates once; its repeats are used up here so that
        // nothing behind the surface acts on them either.
        if (event->isAutoRepeat())
            return;
        if (key == Qt::Key_Space) {
            // Space activates on release, as a push button does, and shows
            // the press while it is held.
            m_spaceDown = true;
            m_pressed = true;
            refresh();
            return;
        }
        auto tap = m_onTap;
        tap();
        return;
    }
    const bool shiftF10 = key == Qt::Key_F10 && mods == Qt::ShiftModifier;
    if ((shiftF10 || key == Qt::Key_Menu) && m_onContextRequest) {
        event->accept();
        if (!event->isAutoRepeat())
            raiseContextRequestAtCentre();
        return;
    }
    event->ignore();
}

void DtInteractive::keyReleaseEvent(QKeyEvent *event) {
    // A space pressed elsewhere and released here has not set m_spaceDown and must not activate.
    if (event->key() != Qt::Key_Space || !m_spaceDown) {
        event->ignore();
        return;
    }
    event->accept();
    // Some platforms send a release with each repeat of a held key; those must not end the press.
    if (event->isAutoRepeat())
        return;
    m_spaceDown = false;
    m_pressed = false;
    refresh();
    if (m_onTap) {
        auto tap = m_onTap;
        tap();
    }
}

void DtInteractive::cancelSpacePress() {
    // Without a held space nothing is cancelled, so a pointer press outlives a loss of focus.
    if (!m_spaceDown)
        return;
    m_spaceDown = false;
    m_pressed = false;
    refresh();
}

void DtInteractive::raiseContextRequestAtCentre() {
    // Before layout there is no centre to point at.
    if (!isVisible() || size().isEmpty())
        return;
    // A copy again, as the callback may replace or delete its owner. In a surface of 100 by 30 the
    // centre is (49, 14), because QRect's last column is 99 and its last row 29.
    auto request = m_onContextRequest;
    request(mapToGlobal(rect().center()));
}

void DtInteractive::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    refresh();
}

void DtInteractive::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    // Space released elsewhere does not activate this surface.
    cancelSpacePress();
    refresh();
}

void DtInteractive::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus is taken at the first show only; hiding and showing again does not pull it back.
    if (m_autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void DtInteractive::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A hidden widget cannot count on a leave or release event, so the tracked input is dropped
    // here and does not reappear at the next show.
    m_hovered = false;
    m_pressed = false;
    m_spaceDown = false;
    refresh();
}

bool DtInteractive::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        onScopeChanged();
        // The size hints may change with the scope, so the layout has to ask for them again.
        updateGeometry();
        update();
        return true;
    }
    if (event->type() == QEvent::ContextMenu && m_onContextRequest) {
        // Already answered at the press or the key.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

DtInteractiveAccessible::DtInteractiveAccessible(DtInteractive *surface)
    : QAccessibleWidget(surface, QAccessible::Button) {}

DtInteractive *DtInteractiveAccessible::surface() const {
    // The cast holds because the constructor accepts nothing but a DtInteractive.
    return static_cast<DtInteractive *>(widget());
}

QString DtInteractiveAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return surface()->semanticLabel();
    return QAccessibleWidget::text(t);
}

QAccessible::State DtInteractiveAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    DtInteractive *s = surface();
    // Follows the tap callback, not QWidget's enabled flag: a surface with only a context callback
    // is reported as disabled.
    st.disabled = !s->hasOnTap();
    st.focusable = true;
    st.focused = s->hasFocus();
    if (s->isSelected()) {
        st.selectable = true;
        st.selected = true;
    }
    // Tests whether a value is present, not whether it is true: false gives a checkable, unchecked
    // node, and an empty one a node that is not checkable.
    if (auto checked = s->accessibleChecked()) {
        st.checkable = true;
        st.checked = *checked;
    }
    return st;
}

QAccessible::Role DtInteractiveAccessible::role() const {
    DtInteractive *s = surface();
    // A present checked value wins over the button flag, even when it is false.
    if (s->accessibleChecked())
        return QAccessible::CheckBox;
    return s->isButton() ? QAccessible::Button : QAccessible::Pane;
}

int DtInteractiveAccessible::childCount() const {
    // Must use the same condition as child(), so that the count and the children handed out agree.
    return surface()->excludesContentSemantics() ? 0 : QAccessibleWidget::childCount();
}

QAccessibleInterface *DtInteractiveAccessible::child(int index) const {
    return surface()->excludesContentSemantics() ? nullptr : QAccessibleWidget::child(index);
}

QStringList DtInteractiveAccessible::actionNames() const {
    return surface()->hasOnTap() ? QStringList{QAccessibleActionInterface::pressAction()}
                                 : QStringList{};
}

void DtInteractiveAccessible::doAction(const QString &actionName) {
    // Toggle is accepted besides the press that actionNames() offers. Without a tap callback
    // activate() does nothing.
    if (actionName == QAccessibleActionInterface::pressAction() ||
        actionName == QAccessibleActionInterface::toggleAction())
        surface()->activate();
}

} // namespace qn
