#pragma once

#include <QString>

#include "core/enum_names.h"

namespace qn {

QN_ENUM(DtButtonKind, primary, secondary, text)
QN_ENUM(DtDialogSize, small, medium, large)
QN_ENUM(DtToastKind, info, success, error)
QN_ENUM(DtTimeSegment, hour, minute, second, period)
QN_ENUM(DtGridMove, left, right, up, down, home, end, pageUp, pageDown)
QN_ENUM(DtPopoverPlacement, below)
QN_ENUM(DtTextEditingRole, undo, redo, cut, copy, paste, selectAll)

// Text forms: the enumeration's name, a full stop and the member ("DtDialogSize.small").
QString dtEnumText(DtButtonKind v);
QString dtEnumText(DtDialogSize v);
QString dtEnumText(DtToastKind v);
QString dtEnumText(DtTimeSegment v);
QString dtEnumText(DtGridMove v);
QString dtEnumText(DtPopoverPlacement v);
QString dtEnumText(DtTextEditingRole v);
// Dialog widths 400, 560 and 880.
int dtDialogWidth(DtDialogSize size);

} // namespace qn
