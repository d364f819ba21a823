/*
 * Checks the shared look of the components: motion durations, shadows, tints, focus rings, text
 * styles, the font cache and the text forms of enumerations. Values that depend on the theme are
 * read through a widget, which takes them from an enclosing scope or, without one, from the
 * application's defaults. The shadow tests paint into images and compare pixels, while most others
 * compare each value with the palette entry it is derived from.
 */
#include "app/theme/palette_builders.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button_kind.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Tokens, MotionDurationIsZeroWithReducedMotion) {
    QnScope scope;
    // Owned by the scope as its child, so it needs no delete.
    auto *inside = new QWidget(&scope);
    for (int ms : {0, 1, 120, 250, 10000}) {
        scope.setMotionReduced(true);
        EXPECT_EQ(motionDuration(inside, ms), 0);
        scope.setMotionReduced(false);
        EXPECT_EQ(motionDuration(inside, ms), ms);
    }
    // The nearest scope that says anything answers; the app value otherwise.
    QnScope outer;
    auto *middle = new QnScope(&outer);
    auto *leaf = new QWidget(middle);
    outer.setMotionReduced(true);
    EXPECT_TRUE(isMotionReduced(leaf));
    // An explicit false in the nearer scope beats true in the outer one, so false is not the same
    // as leaving the value unset.
    middle->setMotionReduced(false);
    EXPECT_FALSE(isMotionReduced(leaf));
    QWidget alone;
    // This value belongs to the whole application and not to a scope, so it has to be set back to
    // false below or later tests would see reduced motion.
    setAppMotionReduced(true);
    EXPECT_EQ(motionDuration(&alone, 120), 0);
    setAppMotionReduced(false);
    EXPECT_EQ(motionDuration(&alone, 120), 120);
}

// The shadow is a soft blur: below the shape its alpha falls smoothly over
// about the blur radius, with no flat bands and no hard end.
TEST(Tokens, ShadowIsASoftBlurNotBands) {
    const QnShadow shadow{QColor(0, 0, 0, 77), QPointF(0, 4), 8, 0};
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        paintShadow(p, QRectF(30, 30, 60, 40), 8, shadow);
    }
    // Straight below the middle of the shape (bottom edge at 74 with the offset).
    std::vector<int> alphas;
    // Column 60 is the middle of the shape, and the scan starts 8 px above the shadow's lower
    // edge, where the colour is still strong. Index i stands for row i + 66.
    for (int y = 66; y < 110; ++y)
        alphas.push_back(qAlpha(image.pixel(60, y)));
    int distinct = 0;
    int lastNonZero = 0;
    for (size_t i = 1; i < alphas.size(); ++i) {
        EXPECT_LE(alphas[i], alphas[i - 1]) << i;
        // A step of 14 is small beside the full alpha of 77, so a shadow made of a few flat bands
        // would fail here.
        EXPECT_LE(alphas[i - 1] - alphas[i], 14) << i; // no step of a band
        distinct += alphas[i] != alphas[i - 1] ? 1 : 0;
        if (alphas[i] > 0)
            lastNonZero = static_cast<int>(i) + 66;
    }
    EXPECT_GE(distinct, 8);
    // Some alpha must remain at least 6 px below the edge at 74, that is at row 80 or lower.
    EXPECT_GE(lastNonZero, 74 + 6);
    EXPECT_GT(alphas.front(), 60); // under the shape: nearly the full colour
}

// A large surface's shadow is drawn in nine pieces of one small blurred shape; it looks as
// the whole shape blurred at once does, for every size, radius, spread and offset.
TEST(Tokens, ALargeShadowInPiecesLooksAsTheWholeBlur) {
    struct Case {
        QRectF rect;
        double radius;
        QnShadow shadow;
    };
    // The cases vary what can upset the joins between pieces: a fractional width, a coloured
    // shadow with positive spread, and square corners with negative spread and a sideways offset.
    const Case cases[] = {
        {QRectF(40, 40, 600, 400), 12, QnShadow{QColor(0, 0, 0, 60), QPointF(0, 8), 24, 0}},
        {QRectF(30, 50, 333.5, 211), 8, QnShadow{QColor(20, 30, 200, 120), QPointF(0, 2), 6, 2}},
        {QRectF(60, 60, 250, 900), 0, QnShadow{QColor(0, 0, 0, 255), QPointF(3, 0), 16, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rect.width());
        QImage pieces(800, 1100, QImage::Format_ARGB32_Premultiplied);
        QImage whole = pieces;
        // Both images need clearing, since a new QImage starts with undefined pixels.
        pieces.fill(Qt::transparent);
        whole.fill(Qt::transparent);
        {
            QPainter p(&pieces);
            paintShadow(p, c.rect, c.radius, c.shadow);
            QPainter w(&whole);
            paintShadowWhole(w, c.rect, c.radius, c.shadow);
        }
        int worst = 0;
        int drawn = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = pieces.pixel(x, y), b = whole.pixel(x, y);
                drawn += qAlpha(b) > 0 ? 1 : 0;
                // Keeps the largest difference found at any pixel, so one bad seam is not averaged
                // away.
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)),
                                  std::abs(qRed(a) - qRed(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2);
        // Guards against two blank images passing as equal: in the first case more than 600 x 400
        // = 240000 pixels must be drawn.
        EXPECT_GT(drawn, int(c.rect.width() * c.rect.height()));
    }
}

// What the caller covers is left out, and once it paints there the picture is the same;
// a part that only reaches under it is still drawn.
TEST(Tokens, AShadowLeavesOutWhatItsSurfaceCovers) {
    const QRectF frame(40, 40, 600, 400);
    // The inset equals the corner radius of 12, so this rectangle lies wholly inside the rounded
    // frame.
    const QRectF covered = frame.adjusted(12, 12, -12, -12);
    const QnShadow shadow{QColor(0, 0, 0, 60), QPointF(0, 8), 24, 0};
    QImage all(700, 520, QImage::Format_ARGB32_Premultiplied);
    QImage left = all;
    // An opaque colour that neither the shadow nor the white surface produces, so a pixel still
    // showing it was not painted.
    const QColor untouched(255, 0, 255);
    all.fill(untouched);
    left.fill(untouched);
    {
        QPainter a(&all);
        paintShadow(a, frame, 12, shadow);
        QPainter l(&left);
        paintShadow(l, frame, 12, shadow, covered);
    }
    EXPECT_EQ(left.pixelColor(covered.center().toPoint()), untouched);
    EXPECT_NE(all.pixelColor(covered.center().toPoint()), untouched);
    // Painting the surface over both images hides the one area where they may differ, so they must
    // then match exactly.
    for (QImage *image : {&all, &left}) {
        QPainter p(image);
        p.fillRect(covered, Qt::white);
    }
    EXPECT_EQ(left, all);
    // 10 px below the frame, where the shadow must still show. Without this, leaving out the whole
    // shadow in both images would pass.
    EXPECT_NE(left.pixelColor(int(frame.center().x()), int(frame.bottom()) + 10), untouched);
}

TEST(Tokens, OverlaysInNormalAndHighContrast) {
    const ThemePalette &light = standardLightPalette();
    const ThemePalette &hc = highContrastPalette();
    EXPECT_EQ(hoverTint(light), withAlpha(light.text, 0.06));
    EXPECT_EQ(pressedTint(light), withAlpha(light.text, 0.10));
    EXPECT_EQ(selectedTint(light), withAlpha(light.accent, 0.12));
    // High contrast doubles the hover and pressed opacities, from 0.06 to 0.12 and from 0.10 to
    // 0.20, and takes the selected tint from the text colour instead of the accent.
    EXPECT_EQ(hoverTint(hc), withAlpha(hc.text, 0.12));
    EXPECT_EQ(pressedTint(hc), withAlpha(hc.text, 0.20));
    EXPECT_EQ(selectedTint(hc), withAlpha(hc.text, 0.16));
    EXPECT_EQ(dialogBarrierColor(light),
              withAlpha(lerpColour(light.background, light.text, 0.5), 0.3));
}

TEST(Tokens, HighContrastHasNoShadowAndTextForTheFocusRing) {
    const auto normal = popoverShadows(standardLightPalette());
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_EQ(normal[0].colour.alpha(), withAlpha(standardLightPalette().text, 0.16).alpha());
    EXPECT_EQ(normal[0].offset, QPointF(0, 4));
    EXPECT_EQ(normal[0].blurRadius, 16);
    const auto hc = popoverShadows(highContrastPalette());
    // High contrast still gives one shadow, but a fully transparent one, so the list has the same
    // length in both themes.
    ASSERT_EQ(hc.size(), 1u);
    EXPECT_EQ(hc[0].colour.alpha(), 0);

    QnScope scope;
    auto *inside = new QWidget(&scope);
    scope.setThemePalette(standardDarkPalette());
    EXPECT_EQ(focusRing(inside).colour, standardDarkPalette().accent);
    EXPECT_EQ(focusRing(inside).width, 2.0);
    EXPECT_EQ(focusRing(inside).radius, 6.0);
    // A radius passed in replaces the default of 6.
    EXPECT_EQ(focusRing(inside, 14).radius, 14.0);
    scope.setThemePalette(highContrastPalette());
    EXPECT_EQ(focusRing(inside).colour, highContrastPalette().text);
}

TEST(Tokens, TextScaleAndDefaultConfiguration) {
    // A widget with no scope above it gets the default settings.
    QWidget alone;
    EXPECT_EQ(componentSettingsOf(&alone), ComponentSettings{});
    EXPECT_EQ(componentSettingsOf(&alone).fontFamily, QnFontFamily::notoSans);
    EXPECT_EQ(componentSettingsOf(&alone).iconRendering, QnIconRendering::raster);
    EXPECT_FALSE(componentSettingsOf(&alone).preferSmallIcons);

    QnScope scope;
    auto *inside = new QWidget(&scope);
    scope.setThemePalette(standardLightPalette());
    // One text style with what it should give. The styles share one signature, so a function
    // pointer is enough to run them all through the same checks.
    struct Row {
        QnTextStyle (*style)(const QWidget *);
        int px;
        QFont::Weight weight;
        QColor colour;
    };
    const ThemePalette &p = standardLightPalette();
    const Row rows[] = {
        {captionStyle, 12, QFont::Normal, p.secondaryText},
        {buttonLabelStyle, 13, QFont::Medium, p.text},
        {bodyStyle, 14, QFont::Normal, p.text},
        {bodyStrongStyle, 14, QFont::DemiBold, p.text},
        {sectionTitleStyle, 15, QFont::DemiBold, p.text},
        {headingStyle, 16, QFont::DemiBold, p.text},
        {dialogTitleStyle, 17, QFont::DemiBold, p.text},
        {largeTitleStyle, 20, QFont::DemiBold, p.text},
    };
    for (const auto &r : rows) {
        const QnTextStyle s = r.style(inside);
        EXPECT_EQ(s.font.pixelSize(), r.px);
        EXPECT_EQ(s.font.weight(), r.weight);
        EXPECT_EQ(s.colour, r.colour);
        EXPECT_TRUE(s.ellipsis);
    }
}

TEST(Tokens, BaseStylesAreCachedPerFamilyAndWeight) {
    // Fills the entry first, so the repeated call below can be seen to add nothing. Sizes are
    // compared with an earlier reading because other code in the process may already have filled
    // the cache.
    qnBaseFont(QnFontFamily::manrope, 400);
    const int before = qnBaseFontCacheSize();
    qnBaseFont(QnFontFamily::manrope, 400);
    EXPECT_EQ(qnBaseFontCacheSize(), before);
    qnBaseFont(QnFontFamily::manrope, 700);
    const int afterNew = qnBaseFontCacheSize();
    // The new weight adds one entry, or none if it was cached before: a size of 5 may become 6 or
    // stay 5.
    EXPECT_LE(afterNew, before + 1);
    EXPECT_GE(afterNew, before);
    qnBaseFont(QnFontFamily::manrope, 700);
    EXPECT_EQ(qnBaseFontCacheSize(), afterNew);
}

TEST(Tokens, EnumerationTextForms) {
    EXPECT_EQ(dtEnumText(DtDialogSize::small), "DtDialogSize.small");
    EXPECT_EQ(dtEnumText(DtButtonKind::secondary), "DtButtonKind.secondary");
    EXPECT_EQ(dtEnumText(DtGridMove::pageDown), "DtGridMove.pageDown");
    EXPECT_EQ(dtEnumText(DtTextEditingRole::selectAll), "DtTextEditingRole.selectAll");
    EXPECT_EQ(dtDialogWidth(DtDialogSize::small), 400);
    EXPECT_EQ(dtDialogWidth(DtDialogSize::medium), 560);
    EXPECT_EQ(dtDialogWidth(DtDialogSize::large), 880);
}

} // namespace
} // namespace qn
