#pragma once

#include <QString>

namespace qn {

enum class DtButtonKind { primary, secondary, text };
enum class DtDialogSize { small, medium, large };
enum class DtToastKind { info, success, error };
enum class DtTimeSegment { hour, minute, second, period };
enum class DtGridMove { left, right, up, down, home, end, pageUp, pageDown };
enum class DtPopoverPlacement { below };
enum class DtTextEditingRole { undo, redo, cut, copy, paste, selectAll };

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
