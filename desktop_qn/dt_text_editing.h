#pragma once

#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/shortcut_pair.h"

class QWidget;

namespace qn {

// The keys of the text-editing roles: Z, Shift+Z, X, C, V, A with the main modifier.
ShortcutPair textEditingRoleShortcut(DtTextEditingRole role);

// Whether a focused text field keeps this key for itself rather than letting a
// command take it. The main modifier is meta on Apple platforms, control elsewhere.
bool isOwnedByTextEditing(const ShortcutActivator &activator, bool isApple);

// The editable text a widget is or lies inside, or none.
QWidget *editableTextOf(QWidget *widget);
bool isEditableFocusNode(QWidget *widget);

// Sends the role to the target when it is editable, else to the focused widget;
// false when there is no editable text or the role cannot act on it now.
bool applyTextEditingRole(DtTextEditingRole role, QWidget *target = nullptr);
// Whether the role would act now: an editable field on screen, and something
// for the role to do there.
bool canApplyTextEditingRole(DtTextEditingRole role, QWidget *target = nullptr);

} // namespace qn
