#pragma once

namespace qn {

// Whether the left or the right key of the kind is held now, as the keyboard
// reports it. Control and Meta are the physical keys: on a Mac build Qt's
// swap of Control and Command is undone, so Meta is Command there.
bool isAltHeld();
bool isControlHeld();
bool isMetaHeld();

// Qt on a Mac build reports Command as Control and Control as Meta unless the
// swap is turned off.
bool qtSwapsControlAndMeta();

} // namespace qn
