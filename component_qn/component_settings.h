#pragma once

#include "component_qn/qn_font_family.h"

#include <QPicture>
#include <QString>
#include <optional>

#include "core/enum_names.h"

namespace qn {

QN_ENUM(QnIconRendering, raster, vector)
QN_ENUM(QnHandedness, rightHanded)
enum class QnCornerPlacement { bottomLeft, bottomRight, topLeft, topRight };
// Declared by the component set; no control of the kit takes it yet.
enum class QnExtraTopSpacingTitlePosition { none, aboveTitle, belowTitle };

// The kit configuration placed above every screen by the application root.
struct ComponentSettings {
    QnFontFamily fontFamily = QnFontFamily::notoSans;
    QnIconRendering iconRendering = QnIconRendering::raster;
    bool preferSmallIcons = false;
    // Resource path of the logo picture; empty for none.
    QString logo;
    double scale = 1.0;
    QnHandedness handedness = QnHandedness::rightHanded;
    QnCornerPlacement corner = QnCornerPlacement::bottomLeft;

    friend bool operator==(const ComponentSettings &, const ComponentSettings &) = default;
};

QString qnIconRenderingText(QnIconRendering rendering);
QString qnHandednessText(QnHandedness handedness);

} // namespace qn
