#pragma once

#include <QObject>

namespace qn {

// Whether the user is working with the keyboard: true after any key-down,
// false after any pointer-down. Focus rings and keyboard highlights show only
// while it is true.
class KeyboardMode : public QObject {
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void setValue(bool value);

signals:
    void changed(bool value);

private:
    friend KeyboardMode &ensureKeyboardModeObservers();
    KeyboardMode() = default;
    bool m_value = false;
};

// Installs the two app-wide observers on the first call in the process and
// returns the flag; later calls only return it. Needs a QApplication.
KeyboardMode &ensureKeyboardModeObservers();

} // namespace qn
