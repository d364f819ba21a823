/*
 * Gives the two settings enums declared with QN_ENUM their text through enumText.
 */
#include "component_qn/component_settings.h"

namespace qn {

QString qnIconRenderingText(QnIconRendering rendering) {
    return enumText(rendering);
}

QString qnHandednessText(QnHandedness handedness) {
    return enumText(handedness);
}

} // namespace qn
