#include "desktop_qn/dt_modifiers.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace qn {

namespace {
bool swapsControlAndMeta() {
#ifdef Q_OS_MACOS
    return !QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta);
#else
    return false;
#endif
}
} // namespace

bool isAltHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

bool isControlHeld() {
    return QGuiApplication::queryKeyboardModifiers() &
           (swapsControlAndMeta() ? Qt::MetaModifier : Qt::ControlModifier);
}

bool isMetaHeld() {
    return QGuiApplication::queryKeyboardModifiers() &
           (swapsControlAndMeta() ? Qt::ControlModifier : Qt::MetaModifier);
}

} // namespace qn
