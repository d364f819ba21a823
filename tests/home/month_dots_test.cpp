#include <QImage>
#include <gtest/gtest.h>

#include "app/home/calendar_pane.h"
#include "app/home/month_calendar.h"
#include "app/home/timeline_pieces.h"
#include "app/theme/theme_variants.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

namespace qn {
namespace {

constexpr QnMood kMoods[] = {QnMood::awful, QnMood::bad, QnMood::okay, QnMood::good, QnMood::great};

TEST(MonthDots, EachMoodHasItsColourAndGreatIsARing) {
    for (bool dark : {false, true})
        for (QnMood mood : kMoods) {
            const MonthDayDot dot = moodDot(mood, dark);
            EXPECT_EQ(dot.colour, moodColour(mood, dark));
            EXPECT_EQ(dot.form,
                      mood == QnMood::great ? MonthDayDotForm::ring : MonthDayDotForm::filled)
                << static_cast<int>(mood);
        }
}

// The pixels of one colour in an image: their bounding box, and how many pixels
// inside it are not of that colour.
struct Blot {
    QRect box;
    int holes = 0;
};

Blot blotOf(const QImage &image, const QColor &colour) {
    const auto near = [&](QPoint at) {
        const QColor c = image.pixelColor(at);
        return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                   std::abs(c.blue() - colour.blue()) <
               60;
    };
    Blot blot;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near({x, y}))
                blot.box |= QRect(x, y, 1, 1);
    // Only the box's inner part: the corners of a circle are never covered.
    for (int y = blot.box.top() + 1; y < blot.box.bottom(); ++y)
        for (int x = blot.box.left() + 1; x < blot.box.right(); ++x)
            blot.holes += near({x, y}) ? 0 : 1;
    return blot;
}

// Good and great have close colours of one lightness: in every palette their dots
// are as large as the dot token and great's alone has a hole.
TEST(MonthDots, GoodAndGreatAreToldApartInEveryPalette) {
    const struct {
        const char *name;
        bool dark, highContrast;
    } palettes[] = {{"light", false, false}, {"dark", true, false}, {"high contrast", false, true}};
    for (const auto &p : palettes) {
        QnScope scope;
        const ThemePalette palette = themePaletteForBrightness(
            p.dark, QnThemeVariant::standard, QnThemeVariant::standard, p.highContrast);
        scope.setThemePalette(palette);
        // The pane's background behind the cell, which paints none of its own.
        QPalette fill = scope.palette();
        fill.setColor(QPalette::Window, palette.background);
        scope.setPalette(fill);
        scope.setAutoFillBackground(true);
        scope.resize(48, MonthDayCell::kRowHeight);
        MonthDayCell cell(&scope);
        cell.setGeometry(0, 0, 48, MonthDayCell::kRowHeight);
        const bool dark = palette.isDark();
        cell.setDay(QDate(2026, 3, 4), false, false, false, true,
                    {moodDot(QnMood::good, dark), moodDot(QnMood::great, dark)}, true,
                    QStringLiteral("4 March"));
        const QImage image = cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Blot good = blotOf(image, moodColour(QnMood::good, dark));
        const Blot great = blotOf(image, moodColour(QnMood::great, dark));
        for (const Blot *b : {&good, &great}) {
            EXPECT_EQ(b->box.width(), tokens::kDotSize) << p.name;
            EXPECT_EQ(b->box.height(), tokens::kDotSize) << p.name;
        }
        EXPECT_EQ(good.holes, 0) << p.name;
        EXPECT_GT(great.holes, 0) << p.name;
        EXPECT_FALSE(good.box.intersects(great.box)) << p.name;
    }
}

} // namespace
} // namespace qn
