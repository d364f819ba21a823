/*
 * Reads the modifier keys' present state from the keyboard, not from the last event handled, and
 * undoes Qt's Mac swap.
 */
#include "desktop_qn/dt_modifiers.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace qn {

bool qtSwapsControlAndMeta() {
#ifdef Q_OS_MACOS
    return !QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta);
#else
    return false;
#endif
}

bool isAltHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

bool isControlHeld() {
    // With the swap on, the physical Control key arrives as MetaModifier.
    return QGuiApplication::queryKeyboardModifiers() &
           (qtSwapsControlAndMeta() ? Qt::MetaModifier : Qt::ControlModifier);
}

bool isMetaHeld() {
    return QGuiApplication::queryKeyboardModifiers() &
           (qtSwapsControlAndMeta() ? Qt::ControlModifier : Qt::MetaModifier);
}

} // namespace qn
