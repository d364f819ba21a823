#pragma once

#include <QKeyEvent>
#include <QString>

namespace qn {

// One key with exactly its modifiers. meta is Command on macOS and the
// Windows key elsewhere. keypad tells the numpad's Enter, plus and minus apart.
struct ShortcutActivator {
    Qt::Key key = Qt::Key_unknown;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool keypad = false;

    // Whether the key-down fires it: the key with exactly these modifiers
    // (num-lock ignored; held-down repeats fire again).
    bool matches(const QKeyEvent *event) const;
    friend bool operator==(const ShortcutActivator &, const ShortcutActivator &) = default;
};

// The activators of one command: mac on macOS and iOS, other on Windows and Linux.
struct ShortcutPair {
    ShortcutActivator mac;
    ShortcutActivator other;

    const ShortcutActivator &forPlatform(bool isApple) const { return isApple ? mac : other; }
    friend bool operator==(const ShortcutPair &, const ShortcutPair &) = default;
};

// mac: Command (plus Shift); other: Control (plus Shift).
ShortcutPair primaryPair(Qt::Key key, bool shift = false);
// mac: Option and Command; other: Control and Shift.
ShortcutPair optionPair(Qt::Key key);

} // namespace qn
