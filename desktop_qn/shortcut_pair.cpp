#include "desktop_qn/shortcut_pair.h"

#include "desktop_qn/dt_modifiers.h"

namespace qn {

bool ShortcutActivator::matches(const QKeyEvent *event) const {
    if (event->type() != QEvent::KeyPress)
        return false;
    if (event->key() != key)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (keypad && !(mods & Qt::KeypadModifier))
        return false;
    const bool swap = qtSwapsControlAndMeta();
    const bool controlHeld = mods & (swap ? Qt::MetaModifier : Qt::ControlModifier);
    const bool metaHeld = mods & (swap ? Qt::ControlModifier : Qt::MetaModifier);
    bool shiftHeld = mods & Qt::ShiftModifier;
    // Shifted characters arrive as their own key ("+" rather than "="); Shift
    // is then part of the key, not of the chord, unless the activator asks.
    return controlHeld == control && metaHeld == meta &&
           static_cast<bool>(mods & Qt::AltModifier) == alt && shiftHeld == shift;
}

ShortcutPair primaryPair(Qt::Key key, bool shift) {
    ShortcutPair pair;
    pair.mac = {key, false, shift, false, true};
    pair.other = {key, true, shift, false, false};
    return pair;
}

ShortcutPair optionPair(Qt::Key key) {
    ShortcutPair pair;
    pair.mac = {key, false, false, true, true};
    pair.other = {key, true, true, false, false};
    return pair;
}

} // namespace qn
