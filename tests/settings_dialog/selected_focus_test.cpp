/*
 * Checks how settings and reminder controls look by rendering them into images or asking them for
 * their border. The focus tests put a control in a shown window, turn the keyboard mode on and
 * then give it the focus. The label and flag tests grab a widget without showing a window, scan
 * the image for dark or saturated pixels and compare the distances between them. The keyboard mode
 * is set through a free function and not through the window, so the tests that turn it on turn it
 * off again at their end.
 */
#include "app/features/reminders/reminder_section.h"
#include "app/features/settings/home_section.h"
#include "app/features/settings/made_in_line.h"
#include "app/features/settings/palette_preview_tile.h"
#include "app/theme/palette_builders.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_filter_chip.h"
#include "desktop_qn/keyboard_mode.h"

#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Compares channel by channel and leaves alpha out: with a tolerance of 3, a red of 250 matches
// 247 but not 246.
bool near(const QColor &a, const QColor &b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

struct Case {
    const char *name;
    // Returns a control without a parent; the column's layout hands it to the column, and so the
    // scope destroys it.
    std::function<DtInteractive *()> make;
    // The outlined box inside the control.
    std::function<QRect(const QWidget *)> box = [](const QWidget *w) { return w->rect(); };
};

// A chosen chip, card or tile with the keyboard focus shows a ring outside
// it, past a gap, where its own fill or border has the ring's colour; without
// the focus nothing is drawn there.
TEST(SelectedFocus, AChosenControlWithFocusShowsItsRingOutside) {
    const Case cases[] = {
        {"reminder day chip", [] { return new ReminderDayChip(QStringLiteral("Sun")); }},
        {"filter chip",
         [] { return new DtFilterChip(QStringLiteral("Photos"), true, [](bool) {}); }},
        {"start screen card",
         [] {
             return new HomeOptionCard(QnIcons::calendar, QStringLiteral("Calendar"),
                                       QStringLiteral("A month with each day"));
         }},
        {"palette tile",
         [] { return new PalettePreviewTile(standardDarkPalette(), QStringLiteral("Standard")); },
         [](const QWidget *) {
             // The ring is measured from the tile's card, not from the rectangle of the whole
             // widget.
             return QRect(0, 0, PalettePreviewTile::kWidth, PalettePreviewTile::kCardHeight);
         }},
    };
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            QnScope scope;
            scope.setThemePalette(*palette);
            scope.setMotionReduced(true);
            scope.resize(360, 200);
            auto *layout = new QVBoxLayout(&scope);
            // Leaves room for the ring: the box starts at row 20, so the points tested lie at rows
            // 16 and 18, outside the control and its column. A ring clipped to either would not be
            // seen there.
            layout->setContentsMargins(20, 20, 20, 20);
            // A tight column, as the settings sections hold their controls.
            auto *column = new QWidget;
            auto *inner = new QVBoxLayout(column);
            inner->setContentsMargins(0, 0, 0, 0);
            DtInteractive *control = c.make();
            control->setOnTap([] {});
            control->setSelected(true);
            inner->addWidget(control);
            layout->addWidget(column, 0, Qt::AlignLeft | Qt::AlignTop);
            scope.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

            // Moves the box from the control's coordinates to the scope's, as the grabbed image is
            // of the scope.
            const QRect box = c.box(control).translated(control->mapTo(&scope, QPoint(0, 0)));
            const QPoint ringAt(box.center().x(), box.top() - 4);
            const QPoint gapAt(box.center().x(), box.top() - 2);
            // A high-contrast palette rings in its text colour, the others in their accent.
            const QColor ring = palette->highContrast ? palette->text : palette->accent;
            EXPECT_TRUE(near(scope.grab().toImage().pixelColor(ringAt), palette->background, 3));

            // The mode goes on before the focus moves, and the zero wait lets pending events run
            // before the state is read and the picture taken.
            ensureKeyboardModeObservers().setValue(true);
            control->setFocus(Qt::TabFocusReason);
            QTest::qWait(0);
            ASSERT_TRUE(control->states().testFlag(DtInteractionState::focused));
            const QImage focused = scope.grab().toImage();
            // A tolerance of 40 instead of 3 lets a pixel partly blended with its neighbours pass.
            // The gap point, two pixels nearer the box, must still read as background, which tells
            // a separate ring from a thicker border.
            EXPECT_TRUE(near(focused.pixelColor(ringAt), ring, 40))
                << qPrintable(focused.pixelColor(ringAt).name());
            EXPECT_TRUE(near(focused.pixelColor(gapAt), palette->background, 40))
                << qPrintable(focused.pixelColor(gapAt).name());
            ensureKeyboardModeObservers().setValue(false);
        }
    }
}

// Focus and choice are told apart on a card and a tile: the focus alone does
// not draw the chosen border.
TEST(SelectedFocus, FocusAloneDoesNotLookChosen) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    scope.setMotionReduced(true);
    auto *layout = new QVBoxLayout(&scope);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *tile = new PalettePreviewTile(standardDarkPalette(), QStringLiteral("Standard"));
    tile->setOnTap([] {});
    layout->addWidget(tile);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    const QColor rest = tile->borderColour();
    ensureKeyboardModeObservers().setValue(true);
    tile->setFocus(Qt::TabFocusReason);
    QTest::qWait(0);
    EXPECT_EQ(tile->borderColour(), rest);
    EXPECT_EQ(tile->borderWidth(), 1.0);
    tile->setSelected(true);
    // The accent is that of the scope's light palette, not of the dark palette the tile previews.
    EXPECT_EQ(tile->borderColour(), standardLightPalette().accent);
    ensureKeyboardModeObservers().setValue(false);
}

// An unchosen day chip's label sits in the middle of the chip, in every language
// (the one-character Japanese labels showed it most), not beside an empty check.
TEST(DayChipLook, AnUnchosenLabelIsCentred) {
    for (const char *label : {"Sun", "日", "Mi."}) {
        SCOPED_TRACE(label);
        QnScope scope;
        scope.setThemePalette(standardLightPalette());
        auto *chip = new ReminderDayChip(QString::fromUtf8(label), &scope);
        chip->setOnTap([] {});
        chip->resize(chip->sizeHint());
        const QImage image = chip->grab().toImage();
        // The starting values are crossed over: a label without dark pixels leaves `last` at -1,
        // below `first`, and the assertion after the loop ends the test.
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 4; y < image.height() - 4; ++y)
                // The label's ink, darker than the chip's light border.
                if (qGray(image.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, first);
        // Compares the free columns on both sides. In an image 40 wide with ink from 10 to 27, 10
        // are free on the left and 40 - 1 - 27 = 12 on the right; the difference of 2 still
        // passes.
        EXPECT_LE(std::abs(first - (image.width() - 1 - last)), 2)
            << first << " from the left, " << image.width() - 1 - last << " from the right";
    }
}

// The made-in line's flag sits in the sentence like a word: as tall as the text's
// capitals, with no wide gaps, and the full stop right after it.
TEST(MadeInLook, TheFlagSitsInTheSentence) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    auto *line =
        new MadeInLine(QStringLiteral("Quillnest is made in \U0001F1E7\U0001F1F7."), &scope);
    line->resize(420, line->sizeHint().height());
    const QImage image = line->grab().toImage();
    int flagLeft = image.width(), flagRight = -1, flagTop = image.height(), flagBottom = -1;
    std::vector<bool> ink(static_cast<std::size_t>(image.width()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strong colour marks the flag and is tested first, so a dark but coloured pixel does
            // not count as text. What is dark and greyish marks its column as ink.
            if (c.hsvSaturation() > 100) {
                flagLeft = std::min(flagLeft, x);
                flagRight = std::max(flagRight, x);
                flagTop = std::min(flagTop, y);
                flagBottom = std::max(flagBottom, y);
            } else if (qGray(c.rgb()) < 140) {
                ink[static_cast<std::size_t>(x)] = true;
            }
        }
    ASSERT_GE(flagRight, flagLeft);
    // Walks right from the flag to the first column with text, the full stop, or to the image's
    // width if there is none.
    int afterFlag = flagRight + 1;
    while (afterFlag < image.width() && !ink[static_cast<std::size_t>(afterFlag)])
        ++afterFlag;
    // The same to the left, ending at the last letter before the flag or at -1.
    int beforeFlag = flagLeft - 1;
    while (beforeFlag >= 0 && !ink[static_cast<std::size_t>(beforeFlag)])
        --beforeFlag;
    const QFontMetricsF m(dtTextStyle(line, 12).font);
    EXPECT_LE(afterFlag - flagRight, 3) << "the full stop stands off the flag";
    // With a space 3.4 wide the limit is 4 + 3 = 7 columns.
    EXPECT_LE(flagLeft - beforeFlag, std::ceil(m.horizontalAdvance(u' ')) + 3)
        << "more than a space before the flag";
    // The top and bottom rows both belong to the flag, hence the + 1: rows 10 to 18 make 9, enough
    // for a cap height of 9.6 rounded down.
    EXPECT_GE(flagBottom - flagTop + 1, std::floor(m.capHeight()));
}

} // namespace
} // namespace qn
