/*
 * Turns one key press into an action value without touching any widget, so the result depends on
 * the input alone and the caller carries it out. Zoom keys are tried first, then plain navigation
 * keys.
 */
#include "app/editor/photo_viewer_keys.h"

namespace qn {

PhotoViewerKeyAction photoViewerKeyAction(const PhotoViewerKeyInput &in) {
    using A = PhotoViewerKeyAction;
    // Qt swaps Control and Meta on macOS: ControlModifier is the Command key there.
    const bool primary = in.modifiers.testFlag(Qt::ControlModifier);
    const bool alt = in.modifiers.testFlag(Qt::AltModifier);
    if (primary && !alt) {
        A zoom;
        switch (in.key) {
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            zoom = {A::zoomBy, 0, 1.25};
            // The two factors cancel out: 1.25 * 0.8 = 1, so one step in and one step out restore
            // the scale.
            break;
        case Qt::Key_Minus:
            zoom = {A::zoomBy, 0, 0.8};
            break;
        case Qt::Key_0:
            zoom = {A::resetZoom, 0, 1.0};
            break;
        default:
            return {};
        }
        // Without a zoomable page the key stays unhandled.
        return in.hasZoomablePage ? zoom : A{};
    }
    // Control together with Alt gets past the zoom branch and stops here. Shift is not tested, so
    // it does not block navigation.
    if (in.modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return {};
    // Mirrors the arrows but not Page Up and Page Down: from page 2 in a right-to-left layout,
    // Left gives 2 - (-1) = 3.
    const int step = in.rightToLeft ? -1 : 1;
    switch (in.key) {
    case Qt::Key_Left:
        return {A::goTo, in.currentIndex - step};
    case Qt::Key_Right:
        return {A::goTo, in.currentIndex + step};
    case Qt::Key_PageUp:
        return {A::goTo, in.currentIndex - 1};
    case Qt::Key_PageDown:
        return {A::goTo, in.currentIndex + 1};
    case Qt::Key_Home:
        return {A::goTo, 0};
    case Qt::Key_End:
        return {A::goTo, in.photoCount - 1};
    case Qt::Key_Escape:
        // A held Escape is consumed without closing again.
        return in.autoRepeat ? A{A::handledNothing} : A{A::close};
    default:
        return {};
    }
}

} // namespace qn
