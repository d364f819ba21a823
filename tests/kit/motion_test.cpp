/*
 * Checks that animated values move gradually only when their widget has been drawn and motion is
 * allowed, and otherwise land on the target at once. The animation tests go through an owner
 * widget: show it, wait for test::drawn, start a change, then read the value before the event loop
 * runs again. That order matters, because an undrawn owner makes a value jump. The later tests
 * cover palette blending, then load the font families and inspect the glyph runs and pixels of an
 * emoji.
 */
#include "component_qn/design_tokens.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"
#include "component_qn/theme_palette.h"
#include "desktop_qn/dt_entrance_animation.h"
#include "desktop_qn/dt_state_animator.h"
#include "tests/support/drawn.h"
#include "tests/support/wait.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Motion, StateTransitionsJumpWithReducedMotionAndOnFinish) {
    for (bool reduced : {false, true}) {
        QnScope scope;
        scope.setMotionReduced(reduced);
        auto *owner = new QWidget(&scope);
        // Declared after the scope, so the animator is destroyed before the scope deletes the
        // owner it refers to.
        DtStateAnimator anim(owner);
        scope.show();
        ASSERT_TRUE(test::drawn(owner));
        anim.sync(DtInteractionState::hovered);
        if (reduced) {
            EXPECT_EQ(anim.hovered(), 1.0);
        } else {
            EXPECT_LT(anim.hovered(), 1.0); // eased over 120 ms, only started
            anim.finish();                  // what a theme change does
            EXPECT_EQ(anim.hovered(), 1.0);
        }
        // The focus ring never fades.
        anim.sync(DtInteractionState::focused);
        EXPECT_EQ(anim.focused(), 1.0);
    }
}

// Nothing to move from: hidden, or shown and not drawn yet (a window's first frame shows
// the state it opens with), or hidden again since it was drawn.
TEST(Motion, ControlsNotOnScreenDoNotAnimate) {
    QWidget owner;
    DtAnimatedValue value(&owner);
    value.animateTo(1.0, 120);
    EXPECT_EQ(value.value(), 1.0);
    // show() alone does not count as drawn: painting waits for the event loop, so this change from
    // 1.0 to 0.0 still lands at once.
    owner.show();
    value.animateTo(0.0, 120);
    EXPECT_EQ(value.value(), 0.0);
    ASSERT_TRUE(test::drawn(&owner));
    value.animateTo(1.0, 120);
    // No events run between the start and this read, so even a slow machine sees a value short of
    // 1.0.
    EXPECT_LT(value.value(), 1.0);
    // Ends at 1.0, so that the later jump to 0.0 is a real change and not a value already there.
    value.finish();
    owner.hide();
    owner.show();
    value.animateTo(0.0, 120);
    EXPECT_EQ(value.value(), 0.0);
}

TEST(Motion, ARetargetedValueRestartsFromTheValueOnScreen) {
    QWidget owner;
    DtAnimatedValue value(&owner);
    owner.show();
    ASSERT_TRUE(test::drawn(&owner));
    value.setEasing(QEasingCurve::Linear);
    value.animateTo(1.0, 5000);
    // Linear over 5000 ms passes 0.05 after about 250 ms, which leaves several seconds before the
    // end on a slow machine.
    ASSERT_TRUE(test::waitUntil([&] { return value.value() > 0.05; }));
    const double onScreen = value.value();
    ASSERT_LT(onScreen, 1.0);

    // Back towards 0 halfway through: no jump to either end, and on from here.
    value.animateTo(0.0, 5000);
    // The target changes at once while the value stays where it was; only later ticks move it.
    EXPECT_EQ(value.target(), 0.0);
    EXPECT_EQ(value.value(), onScreen);
    ASSERT_TRUE(test::waitUntil([&] { return value.value() < onScreen; }));
    EXPECT_GT(value.value(), 0.0);
}

TEST(Motion, EntranceShowsFullProgressOnTheFirstFrameWithReducedMotion) {
    for (bool reduced : {true, false}) {
        QnScope scope;
        scope.setMotionReduced(reduced);
        std::vector<double> seen;
        auto *entrance = new DtEntranceAnimation(
            new QLabel(QStringLiteral("menu")), true,
            [&](QWidget *, double p, const auto &) { seen.push_back(p); }, &scope);
        // Progress is 0.0 before showing in both rounds, so reduced motion takes effect when the
        // scope is shown, not on construction.
        EXPECT_EQ(entrance->progress(), 0.0);
        scope.show();
        // Read straight after show() with no wait: the callback has to run within that call. Its
        // first value decides what the first frame looks like.
        ASSERT_FALSE(seen.empty());
        if (reduced) {
            EXPECT_EQ(seen.front(), 1.0);
            EXPECT_FALSE(entrance->isRunning());
        } else {
            EXPECT_EQ(seen.front(), 0.0);
            EXPECT_TRUE(entrance->isRunning());
        }
    }
    QnScope scope;
    // With false as the second argument the progress is complete without being shown, and no
    // callback is needed. Being declared after its parent scope, this stack object is destroyed
    // first and leaves the scope's children; otherwise the scope would delete it.
    DtEntranceAnimation still(new QLabel(QStringLiteral("x")), false, nullptr, &scope);
    EXPECT_EQ(still.progress(), 1.0);
}

TEST(Palette, InterpolatingWithSomethingElseKeepsTheStart) {
    ThemePalette from;
    from.text = Qt::black;
    // A QVariant holding an int is no palette, so the start comes back whole, even at 0.7, where a
    // real target would already have passed on its flag.
    EXPECT_EQ(ThemePalette::lerp(from, QVariant(42), 0.7), from);
    ThemePalette to;
    to.text = Qt::white;
    to.highContrast = true;
    EXPECT_TRUE(ThemePalette::lerp(from, QVariant::fromValue(to), 0.7).highContrast);
}

TEST(Fonts, EachFamilyLoadsItsFourWeightsFromTheResources) {
    for (auto family : {QnFontFamily::notoSans, QnFontFamily::ibmPlexSans, QnFontFamily::manrope}) {
        const QStringList paths = qnFontResourcePaths(family);
        ASSERT_EQ(paths.size(), 4);
        for (const QString &path : paths)
            EXPECT_TRUE(path.startsWith(":/component_qn/assets/fonts/")) << qPrintable(path);
        // Loading comes before the database lookups below, which can only find the family once it
        // is registered.
        EXPECT_TRUE(loadQnFontFamily(family)) << qPrintable(qnFontFamilyName(family));
        const QString name = qnFontDatabaseFamily(family);
        EXPECT_TRUE(QFontDatabase::hasFamily(name)) << qPrintable(name);
        // A lower bound, since styles of the same family from another source would add to the
        // count.
        EXPECT_GE(QFontDatabase::styles(name).size(), 4) << qPrintable(name);
    }
    EXPECT_EQ(qnFontResourcePaths(QnFontFamily::ibmPlexSans).first(),
              ":/component_qn/assets/fonts/IBMPlexSans-Regular.woff2");
    EXPECT_EQ(qnFontLicencePaths().size(), 3);
}

// Emoji come from the colour emoji font at the text's size, a skin-tone sequence as one
// picture, in every family of the kit's text styles.
TEST(Fonts, EmojiAreDrawnInColourAtTheTextsSize) {
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
        << "the set-up installs fonts-noto-color-emoji";
    for (auto family : {QnFontFamily::notoSans, QnFontFamily::ibmPlexSans, QnFontFamily::manrope}) {
        ASSERT_TRUE(loadQnFontFamily(family));
        QFont font = qnBaseFont(family, 400);
        font.setPixelSize(14);
        const std::string name = qnFontFamilyName(family).toStdString();

        // The thumb with its skin tone: one glyph of the colour font.
        QTextLayout layout(QStringLiteral("Hi \U0001F44D\U0001F3FD"), font);
        // A QTextLayout has glyph runs only for lines created between beginLayout() and
        // endLayout().
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList runs;
        int emojiGlyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            runs << run.rawFont().familyName();
            if (run.rawFont().familyName() == QLatin1String("Noto Color Emoji"))
                emojiGlyphs += int(run.glyphIndexes().size());
        }
        // Both lists are sorted because run order is not under test. Comparing the joined names
        // also catches an extra run from a third font.
        runs.sort();
        QStringList expected{qnFontDatabaseFamily(family), QStringLiteral("Noto Color Emoji")};
        expected.sort();
        EXPECT_EQ(runs.join(", ").toStdString(), expected.join(", ").toStdString())
            << name << ": the text in its own family, the emoji in colour";
        EXPECT_EQ(emojiGlyphs, 1) << name << ": thumb and skin tone in one picture";

        // Drawn, it is in colour and about as tall as the text.
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; on plain white, whatever differs counts as ink.
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(8, 32, QStringLiteral("\U0001F44D"));
        p.end();
        // These starts make an empty drawing fail: with no ink the height below is -1 - 48 + 1 =
        // -48.
        int coloured = 0, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c != Qt::white) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
                // Adds 1 for a strongly coloured, bright pixel. Black and grey have saturation 0,
                // so a monochrome emoji counts nothing.
                coloured += c.hsvSaturation() > 100 && c.value() > 100;
            }
        }
        EXPECT_GT(coloured, 30) << name;
        // Rows are inclusive, so ink from row 20 to row 33 is 14 high. The bounds of 11 and 22
        // leave room around the 14 px font size.
        EXPECT_GE(bottom - top + 1, 11) << name << ": not drawn small";
        EXPECT_LE(bottom - top + 1, 22) << name;
    }
}

} // namespace
} // namespace qn
