#include "desktop_qn/dt_button_kind.h"

#include <array>

namespace qn {

namespace {
template <size_t N>
QString text(const char *type, const std::array<const char *, N> &members, int index) {
    return QString::fromLatin1(type) + QLatin1Char('.') +
           QString::fromLatin1(members[static_cast<size_t>(index)]);
}
} // namespace

QString dtEnumText(DtButtonKind v) {
    return text("DtButtonKind", std::array{"primary", "secondary", "text"}, static_cast<int>(v));
}
QString dtEnumText(DtDialogSize v) {
    return text("DtDialogSize", std::array{"small", "medium", "large"}, static_cast<int>(v));
}
QString dtEnumText(DtToastKind v) {
    return text("DtToastKind", std::array{"info", "success", "error"}, static_cast<int>(v));
}
QString dtEnumText(DtTimeSegment v) {
    return text("DtTimeSegment", std::array{"hour", "minute", "second", "period"},
                static_cast<int>(v));
}
QString dtEnumText(DtGridMove v) {
    return text("DtGridMove",
                std::array{"left", "right", "up", "down", "home", "end", "pageUp", "pageDown"},
                static_cast<int>(v));
}
QString dtEnumText(DtPopoverPlacement) {
    return QStringLiteral("DtPopoverPlacement.below");
}
QString dtEnumText(DtTextEditingRole v) {
    return text("DtTextEditingRole",
                std::array{"undo", "redo", "cut", "copy", "paste", "selectAll"},
                static_cast<int>(v));
}

int dtDialogWidth(DtDialogSize size) {
    switch (size) {
    case DtDialogSize::small:
        return 400;
    case DtDialogSize::medium:
        return 560;
    case DtDialogSize::large:
        break;
    }
    return 880;
}

} // namespace qn
