#pragma once

#include "component_qn/component_settings.h"
#include "component_qn/qn_icons_list.h"

#include <QColor>
#include <QPicture>
#include <QString>
#include <QStringView>
#include <optional>

class QPainter;
class QWidget;

namespace qn {

// The members come from the one list in qn_icons_list.h; "template_" stands for
// "template", which cannot be a member name.
enum class QnIcons {
#define QN_ICON_MEMBER(name) name,
    QN_ICONS(QN_ICON_MEMBER)
#undef QN_ICON_MEMBER
};

inline constexpr int kQnIconCount = 0
#define QN_ICON_COUNT(name) +1
    QN_ICONS(QN_ICON_COUNT)
#undef QN_ICON_COUNT
    ;

// The member's name ("calendarSchedule31").
QString qnIconName(QnIcons icon);
// "QnIcons." followed by the name.
QString qnIconText(QnIcons icon);
std::optional<QnIcons> qnIconFromName(QStringView name);
// The drawing's file name: the member name with every capital turned into an
// underscore and its lower case, an underscore before each run of digits, and
// ".svg"; six members keep older names.
QString qnIconFileName(QnIcons icon);
// The rule alone, without the exceptions.
QString qnIconFileNameByRule(QStringView memberName);
// Whether "assets/icons16/" holds a drawing made for 16 px and below (looked up
// among the package's drawings once).
bool qnIconHas16pxDrawing(QnIcons icon);

// "assets/icons/" + file name, and "assets/icons16/" + file name.
QString qnIconAssetPath(QnIcons icon);
QString qnIcon16AssetPath(QnIcons icon);
// The process-wide table from asset paths back to members (built on first use).
std::optional<QnIcons> qnIconForAssetPath(QStringView assetPath);
// Builds the process-wide tables above now rather than on first use (a window's first
// frame); safe on any thread.
void prepareQnIconTables();
// The images `renderQnIconImage` rendered since the process started, up to 64 in the
// order first asked, one line each as `prepareQnIconImages` reads them. Recording ends
// with the first call, which later calls return again; it also lets go of the images
// rendered ahead that no look-up took.
QByteArray recordedQnIconImages();
// Renders the images `lines` name (as `recordedQnIconImages` wrote them), at most 64, on
// the calling thread, and keeps each for the first look-up of its icon, size, scale,
// colour and settings. Lines that do not read back are skipped. Safe on any thread beside
// the UI thread's own rendering; does nothing once recording has ended.
void prepareQnIconImages(const QByteArray &lines);
// How many look-ups took an image rendered ahead, since the process started.
int qnIconImagesServedAhead();
// The asset path drawn for a request: the 16 px drawing when small icons are
// preferred, the size is at most 16, the member has one and the current path
// is one of the package's icon files; the regular drawing otherwise. A size
// that is not a number keeps the regular drawing.
QString qnIconAssetPathFor(QnIcons icon, std::optional<double> size,
                           const ComponentSettings &settings);
// Whether the member has a drawing of its own, as opposed to the shared
// neutral glyph that stands in until a screen needs it.
bool qnIconIsDrawn(QnIcons icon);
// The resource path (":/component_qn/...") of an asset path, falling back to
// the neutral glyph when the set has no drawing for it.
QString qnIconResourcePath(QStringView assetPath);

// Told of every icon rendered, with the size asked for, so that a check can see
// which members the screens show and how large; none is set in the program.
using QnIconDrawnHook = void (*)(QnIcons icon, double size);
void setQnIconDrawnHook(QnIconDrawnHook hook);

// Renders the icon into an image of size × size logical pixels at the device
// pixel ratio, tinted with source-in blending.
QImage renderQnIconImage(QnIcons icon, double size, const QColor &colour,
                         const ComponentSettings &settings, qreal devicePixelRatio = 1.0);
// Draws the icon centred in the square of side size at topLeft.
void paintQnIcon(QPainter &painter, const QPointF &topLeft, double size, QnIcons icon,
                 const QColor &colour, const ComponentSettings &settings);

// The application's logo glyph ("assets/icons/app_logo_glyph.svg"), untinted:
// its resource path and its drawing as a picture.
QString appLogoGlyphPath();
QPicture appLogoGlyph(double size = 24.0);

// The palette's icon colour.
QColor iconTintOf(const QWidget *context);

inline constexpr double kQnIconNaturalSize = 24.0;

} // namespace qn
