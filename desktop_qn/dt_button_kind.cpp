/*
 * Turns the desktop enumerations into text by handing each value to the shared enumText, and maps
 * a dialog size to its width.
 */
#include "desktop_qn/dt_button_kind.h"

namespace qn {

QString dtEnumText(DtButtonKind v) {
    return enumText(v);
}
QString dtEnumText(DtDialogSize v) {
    return enumText(v);
}
QString dtEnumText(DtToastKind v) {
    return enumText(v);
}
QString dtEnumText(DtTimeSegment v) {
    return enumText(v);
}
QString dtEnumText(DtGridMove v) {
    return enumText(v);
}
QString dtEnumText(DtPopoverPlacement v) {
    return enumText(v);
}
QString dtEnumText(DtTextEditingRole v) {
    return enumText(v);
}

int dtDialogWidth(DtDialogSize size) {
    switch (size) {
    case DtDialogSize::small:
        return 400;
    case DtDialogSize::medium:
        return 560;
    // Leaves the switch for the final return, so a value outside the enumeration also gets 880.
    case DtDialogSize::large:
        break;
    }
    return 880;
}

} // namespace qn
