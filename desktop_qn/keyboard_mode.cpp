#include "desktop_qn/keyboard_mode.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qn {

namespace {
// Sees every event before its receiver and never consumes one.
class KeyboardModeObserver : public QObject {
public:
    explicit KeyboardModeObserver(KeyboardMode &mode)
        : QObject(&mode)
        , m_mode(mode) {}
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        // A key that fires a shortcut never arrives as a key press; its
        // override request does.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                m_mode.setValue(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_mode.setValue(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    KeyboardMode &m_mode;
};
} // namespace

void KeyboardMode::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    emit changed(value);
}

KeyboardMode &ensureKeyboardModeObservers() {
    static KeyboardMode *mode = [] {
        // Lives for the process, like the observers.
        auto *m = new KeyboardMode();
        if (auto *app = QCoreApplication::instance()) {
            m->moveToThread(app->thread());
            app->installEventFilter(new KeyboardModeObserver(*m));
        }
        return m;
    }();
    return *mode;
}

} // namespace qn
