#include "component_qn/component_settings.h"

namespace qn {

QString qnIconRenderingText(QnIconRendering rendering) {
    return rendering == QnIconRendering::raster ? QStringLiteral("QnIconRendering.raster")
                                                : QStringLiteral("QnIconRendering.vector");
}

QString qnHandednessText(QnHandedness) {
    return QStringLiteral("QnHandedness.rightHanded");
}

} // namespace qn
