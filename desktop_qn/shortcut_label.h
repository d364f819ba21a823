#pragma once

#include "desktop_qn/shortcut_pair.h"

#include <QString>

namespace qn {

// The pair's text for the platform: glyphs on Apple platforms (⇧⌘I), words
// joined by "+" elsewhere (Ctrl+Shift+I).
QString shortcutLabel(const ShortcutPair &pair, bool isApple);
// The same for the running platform (DtInteractive::isApplePlatform).
QString shortcutLabel(const ShortcutPair &pair);
QString macShortcutLabel(const ShortcutActivator &activator);
QString textShortcutLabel(const ShortcutActivator &activator);
// The key's name from the key table, else the key's own label, upper-cased
// when it is one character.
QString keyName(Qt::Key key, bool glyphs, bool keypad = false);

} // namespace qn
