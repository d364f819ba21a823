#pragma once

#include "component_qn/theme_palette.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "component_qn/qn_font_family.h"

class QPainter;
class QWidget;

namespace qn {

// Sizes, radii and durations shared by the kit's controls.
namespace tokens {
inline constexpr int kHoverMs = 120; // hover, press, focus and selection transitions
inline constexpr int kSidebarMs = 180;
inline constexpr int kEntranceMs = 250;
inline constexpr int kSurfaceMs = 200;
inline constexpr int kCheckboxMs = 150; // not shortened by reduced motion
inline constexpr int kSwitchMs = 200;   // not shortened by reduced motion
inline constexpr int kTooltipWaitMs = 600;
inline constexpr double kFocusRingWidth = 2.0;
inline constexpr double kFocusRingRadius = 6.0;
// The band in the surface colour between a control and a ring drawn outside it.
inline constexpr double kFocusRingGap = 2.0;
// Content of a disabled control whose palette colours barely differ from the
// enabled ones.
inline constexpr double kDisabledContentOpacity = 0.45;
inline constexpr double kControlRadius = 6.0; // buttons, fields, rows, sidebar items
inline constexpr double kSurfaceRadius = 8.0; // menus, toasts, tooltips
inline constexpr double kDialogRadius = 12.0;
inline constexpr double kChipRadius = 14.0; // filter and tag chips: whole pills at 28 px
inline constexpr int kIconSize = 16;
// A dot that marks a cell (the days of a month grid), large enough for its colour
// and form to read, and the space between two dots.
inline constexpr int kDotSize = 6;
inline constexpr int kDotGap = 3;
} // namespace tokens

// A text style: the font at its size and weight, the colour, and whether it
// ellipses on overflow.
struct QnTextStyle {
    QFont font;
    QColor colour;
    bool ellipsis = true;
    // The OpenType feature "tnum": numbers that must not jitter.
    bool tabularFigures = false;

    QnTextStyle withColour(const QColor &c) const;
    QnTextStyle withTabularFigures() const;
    QnTextStyle withWrapping() const;
};

// The kit's one text-style constructor: the configured family at the weight
// (CSS numbers, 400 by default), the size in pixels, the colour (text by
// default), ellipsis overflow.
QnTextStyle dtTextStyle(const QWidget *context, double size,
                        std::optional<QColor> colour = std::nullopt, int weight = 400);
QnTextStyle captionStyle(const QWidget *context);
QnTextStyle buttonLabelStyle(const QWidget *context);
QnTextStyle bodyStyle(const QWidget *context);
QnTextStyle bodyStrongStyle(const QWidget *context);
QnTextStyle sectionTitleStyle(const QWidget *context);
QnTextStyle headingStyle(const QWidget *context);
QnTextStyle dialogTitleStyle(const QWidget *context);
QnTextStyle largeTitleStyle(const QWidget *context);

// The cached base font of a family and weight; each pair is built once.
QFont qnBaseFont(QnFontFamily family, int weight);
// The family's base font without a weight of its own.
QFont qnFamilyFont(QnFontFamily family);
// The family's base font made anew: unlike the cached ones, any thread may make it.
QFont qnMakeFamilyFont(QnFontFamily family);
// Number of (family, weight) pairs built so far.
int qnBaseFontCacheSize();
// QFont::Weight for a CSS weight number.
QFont::Weight qnFontWeight(int cssWeight);

struct QnShadow {
    QColor colour;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
    friend bool operator==(const QnShadow &, const QnShadow &) = default;
};

QColor hoverTint(const ThemePalette &palette);
QColor pressedTint(const ThemePalette &palette);
QColor selectedTint(const ThemePalette &palette);
std::vector<QnShadow> popoverShadows(const ThemePalette &palette);
QColor dialogBarrierColor(const ThemePalette &palette);

// The focus decoration: a 2 px border in accent (text in high contrast).
struct QnFocusRing {
    QColor colour;
    double width = tokens::kFocusRingWidth;
    double radius = tokens::kFocusRingRadius;
};
QnFocusRing focusRing(const QWidget *context, std::optional<double> radius = std::nullopt);
// The five mood colours, awful first and great last: lighter ones on a dark palette
// (ThemePalette::isDark).
const std::array<QColor, 5> &moodColours(bool dark);
// Contrast ratio of two opaque colours by relative luminance, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// The opacity of a disabled control's content: 1 when its disabled colour is
// told apart from the enabled one, kDisabledContentOpacity when the two
// differ by less than 1.5:1.
double disabledContentOpacity(const QColor &disabled, const QColor &enabled);
// Draws the ring inside rect (the border lies fully within it).
void paintFocusRing(QPainter &painter, const QRectF &rect, const QnFocusRing &ring);
// Paints a soft shadow behind a rounded rect: the shape blurred with the
// Gaussian of the blur radius; nothing when the colour is transparent. Covered: a part
// the caller paints over whole afterwards, where the shadow need not be drawn.
void paintShadow(QPainter &painter, const QRectF &rect, double radius, const QnShadow &shadow,
                 const QRectF &covered = {});
// The same blurred as one image, however large: what paintShadow's pieces add up to.
void paintShadowWhole(QPainter &painter, const QRectF &rect, double radius, const QnShadow &shadow);
// How many shadows this process has blurred (the rest were drawn from kept ones).
int shadowsBlurred();

// Draws text in a style inside rect, with ellipsis when the style asks for it.
void paintStyledText(QPainter &painter, const QRectF &rect, const QString &text,
                     const QnTextStyle &style,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace qn
