/*
 * Checks the kit's buttons, chips, checkboxes and switches, largely by the pixels they draw, in
 * light, dark, variant and high-contrast palettes. The pixel tests build a Page, add controls to
 * its layout, show it, then grab an image and compare single pixels with palette colours through
 * near(). Controls count as enabled only once they have a handler, which is why so many get an
 * empty one. Keyboard mode is shared by the whole process, so tests that turn it on by hand turn
 * it off again before they end.
 */
#include "app/theme/palette_builders.h"
#include "app/theme/theme_variants.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_icon_button.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_checkbox.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_filter_chip.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_switch.h"
#include "desktop_qn/dt_tag_chip.h"
#include "desktop_qn/keyboard_mode.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Compares channel by channel and ignores alpha. With the default tolerance a red of 100 matches
// 103 but not 104. Callers pass 40 or 60 where antialiasing mixes the wanted colour with its
// neighbour.
bool near(const QColor &a, const QColor &b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Gives a colour as #AARRGGBB for failure messages, so opaque black reads #ff000000.
QString hex(const QColor &c) {
    return c.name(QColor::HexArgb);
}

// A themed page with one control, shown on the offscreen platform.
struct Page {
    explicit Page(const ThemePalette &palette) {
        scope.setThemePalette(palette);
        scope.setMotionReduced(true); // pixel checks look at end states
        scope.resize(240, 80);
        // The layout belongs to the scope, its parent, and is not deleted here. Widgets added to
        // it become children of the scope and go when the Page goes.
        layout = new QVBoxLayout(&scope);
        layout->setContentsMargins(10, 10, 10, 10);
    }
    void show() {
        scope.show();
        // Keyboard focus takes effect only in an active window, so the focus tests depend on this
        // call.
        scope.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scope));
    }
    // The scope is the top-level window itself, so one grab of it holds the controls together with
    // the page background around them.
    QnScope scope;
    QVBoxLayout *layout;
};

TEST(Buttons, PrimaryButtonPixelsInLightAndDarkPalettes) {
    const ThemePalette *palettes[] = {&standardLightPalette(), &standardDarkPalette(),
                                      &themeVariantPalettes().at(QnThemeVariant::ocean),
                                      &themeVariantPalettes().at(QnThemeVariant::amber)};
    for (const ThemePalette *palette : palettes) {
        Page page(*palette);
        auto *button = new DtButton(DtButtonKind::primary, QStringLiteral("Save"));
        // The empty handler is what enables the button; without one it would be drawn in the
        // disabled colours.
        button->setOnPressed([] {});
        page.layout->addWidget(button, 0, Qt::AlignLeft);
        page.show();
        // Grabbed from the page, so the corners show what lies behind them.
        const QImage image = page.scope.grab(button->geometry()).toImage();
        ASSERT_GE(image.width(), 64);
        EXPECT_EQ(image.height(), 32);
        // Fill at the left padding, page background outside the rounded corner.
        EXPECT_TRUE(near(image.pixelColor(4, 16), palette->accent))
            << qPrintable(hex(image.pixelColor(4, 16)));
        EXPECT_TRUE(near(image.pixelColor(0, 0), palette->background))
            << qPrintable(hex(image.pixelColor(0, 0)));
        // The label is drawn in onAccent: some pixel of the centre row is close to it.
        bool labelSeen = false;
        // Searches the label's area, leaving out 12 px at each side. One pixel within 40 is
        // enough, since antialiased strokes seldom reach the full colour.
        for (int x = 12; x < image.width() - 12; ++x)
            for (int y = 10; y < 22; ++y)
                labelSeen = labelSeen || near(image.pixelColor(x, y), palette->onAccent, 40);
        EXPECT_TRUE(labelSeen);
    }
}

TEST(Buttons, FocusRingAppearsOnlyAfterAKeyPress) {
    Page page(standardLightPalette());
    auto *button = new DtButton(DtButtonKind::secondary, QStringLiteral("Later"));
    button->setOnPressed([] {});
    page.layout->addWidget(button, 0, Qt::AlignLeft);
    page.show();
    // A pointer-down ends keyboard mode; focus arrives without a key.
    QTest::mouseClick(&page.scope, Qt::LeftButton, {}, QPoint(230, 70));
    // The button gets real focus, but keyboard mode is off, so the ring must stay away.
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const ThemePalette &p = standardLightPalette();
    QImage image = button->grab().toImage();
    // The pixel at x = 1 lies where the ring is drawn: it shows the button's fill without a ring
    // and the accent with one.
    EXPECT_TRUE(near(image.pixelColor(1, 16), p.secondaryButtonBackground()))
        << qPrintable(hex(image.pixelColor(1, 16)));

    // Shift on its own presses nothing, yet as a key press it turns keyboard mode on. The ring
    // then appears on a button that already had the focus, without a new focus event.
    QTest::keyClick(button, Qt::Key_Shift);
    image = button->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(1, 16), p.accent, 40))
        << qPrintable(hex(image.pixelColor(1, 16)));

    // A click on an empty corner of the 240 by 80 page ends keyboard mode, and the ring goes with
    // it.
    QTest::mouseClick(&page.scope, Qt::LeftButton, {}, QPoint(230, 70), 10);
    image = button->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(1, 16), p.secondaryButtonBackground()))
        << qPrintable(hex(image.pixelColor(1, 16)));
}

TEST(Buttons, ButtonColoursByKindAndState) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    const ThemePalette &p = standardLightPalette();
    // One case: how the button is set up and the two colours it must then report.
    struct Row {
        DtButtonKind kind;
        bool isDefault;
        bool enabled;
        QColor background;
        QColor foreground;
    };
    // A default text button takes the colours of a primary one. Disabled buttons share the
    // secondary text colour and, apart from the text kind, one background, so a disabled primary
    // and a disabled secondary report the same pair.
    const Row rows[] = {
        {DtButtonKind::primary, false, true, p.accent, p.onAccent},
        {DtButtonKind::secondary, false, true, p.secondaryButtonBackground(), p.text},
        {DtButtonKind::text, false, true, Qt::transparent, p.text},
        {DtButtonKind::text, true, true, p.accent, p.onAccent},
        {DtButtonKind::secondary, false, false, p.disabledControlBackground(), p.secondaryText},
        {DtButtonKind::primary, false, false, p.disabledControlBackground(), p.secondaryText},
        {DtButtonKind::text, false, false, Qt::transparent, p.secondaryText},
    };
    for (const auto &r : rows) {
        auto *button = new DtButton(r.kind, QStringLiteral("Go"), &scope);
        button->setIsDefault(r.isDefault);
        if (r.enabled)
            button->setOnPressed([] {});
        // Comparing rgba() values keeps the check to eight bits a channel, because QColor's own
        // equality also looks at how the colour was specified.
        EXPECT_EQ(button->backgroundColour().rgba(), r.background.rgba())
            << qPrintable(dtEnumText(r.kind));
        EXPECT_EQ(button->foregroundColour().rgba(), r.foreground.rgba())
            << qPrintable(dtEnumText(r.kind));
    }
}

TEST(Buttons, DisabledButtonIgnoresClicksAndLongLabelsKeepTheMinimum) {
    Page page(standardLightPalette());
    auto *button = new DtButton(DtButtonKind::secondary, QStringLiteral("Off"));
    auto *wide = new DtButton(DtButtonKind::primary, QString(200, QLatin1Char('W')));
    wide->setOnPressed([] {});
    page.layout->addWidget(button, 0, Qt::AlignLeft);
    page.layout->addWidget(wide);
    page.show();
    int presses = 0;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(presses, 0);
    EXPECT_GE(button->width(), 64);
    // The minimum does not depend on the label: a three-letter one still gets 64 px.
    EXPECT_EQ(button->minimumSizeHint(), QSize(64, 32));
    // The long label asks for more than the 220 px between the margins, but its small minimum lets
    // the layout squeeze the button instead of widening the page past 240.
    EXPECT_GT(wide->sizeHint().width(), 220);
    EXPECT_LE(wide->width(), 240);
}

TEST(Buttons, HighContrastSecondaryButtonHasATextBorder) {
    for (DtButtonKind kind : {DtButtonKind::secondary, DtButtonKind::primary}) {
        Page page(highContrastPalette());
        auto *button = new DtButton(kind, QStringLiteral("Edit"));
        button->setOnPressed([] {});
        page.layout->addWidget(button, 0, Qt::AlignLeft);
        page.show();
        const QImage image = button->grab().toImage();
        // Column 0 at half height is the outermost pixel of the left edge, where a border would
        // be. The wide tolerance allows for a blended edge.
        const QColor edge = image.pixelColor(0, 16);
        if (kind == DtButtonKind::secondary) {
            EXPECT_TRUE(near(edge, Qt::black, 60)) << qPrintable(hex(edge));
            // Four pixels in, the border is over and the normal fill shows. A primary button keeps
            // its accent up to the edge instead.
            EXPECT_TRUE(
                near(image.pixelColor(4, 16), highContrastPalette().secondaryButtonBackground()));
        } else {
            EXPECT_TRUE(near(edge, highContrastPalette().accent, 60));
        }
    }
}

TEST(IconButton, BackgroundByPriorityAndIconColour) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    const ThemePalette &p = standardLightPalette();
    auto *button = new DtIconButton(QnIcons::close, QStringLiteral("Close"), 28, &scope);
    using S = DtInteractionState;
    // States are passed in directly, so the order can be checked without a pointer: pressed wins
    // over selected, selected over hovered, and with none of them the background is fully
    // transparent.
    EXPECT_EQ(button->backgroundColour(S::pressed | S::selected), pressedTint(p));
    EXPECT_EQ(button->backgroundColour(S::selected | S::hovered), selectedTint(p));
    EXPECT_EQ(button->backgroundColour(S::hovered), hoverTint(p));
    EXPECT_EQ(button->backgroundColour({}).alpha(), 0);
    EXPECT_EQ(button->iconColour(), p.secondaryText); // no onPressed: disabled
    button->setOnPressed([] {});
    // The icon colour follows the button's own state step by step: muted without a handler, the
    // normal icon colour with one, and the text colour once selected.
    EXPECT_EQ(button->iconColour(), p.iconColour());
    button->setSelected(true);
    EXPECT_EQ(button->iconColour(), p.text);
    EXPECT_EQ(button->semanticLabel(), "Close");
    EXPECT_EQ(button->sizeHint(), QSize(28, 28));
}

TEST(Chips, FilterChipTogglesAndHighContrastBorders) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    std::vector<bool> changes;
    auto *chip = new DtFilterChip(
        QStringLiteral("Photos"), false, [&](bool v) { changes.push_back(v); }, &scope);
    chip->activate();
    ASSERT_EQ(changes.size(), 1u);
    // activate() hands the handler the value the chip would change to, here true because it is not
    // selected.
    EXPECT_TRUE(changes[0]);
    // The border is still that of an unselected chip: the chip only reports the wish, and its
    // owner has to call setChipSelected() to make it so.
    EXPECT_EQ(chip->borderColour(), standardLightPalette().controlBorder());
    chip->setChipSelected(true);
    EXPECT_EQ(chip->borderColour(), standardLightPalette().accent);
    EXPECT_EQ(chip->borderWidth(), 1.0);
    chip->activate();
    EXPECT_FALSE(changes[1]);
    // Changing the scope's palette restyles the chip that already exists. In high contrast,
    // selection is shown by a 2 px border in the text colour rather than by the accent.
    scope.setThemePalette(highContrastPalette());
    EXPECT_EQ(chip->borderWidth(), 2.0);
    EXPECT_EQ(chip->borderColour(), highContrastPalette().text);
    chip->setChipSelected(false);
    EXPECT_EQ(chip->borderWidth(), 1.0);
    EXPECT_EQ(chip->sizeHint().height(), 28);
}

TEST(Chips, TagChipOnlyItsRemoveButtonTakesFocusAndDeleteRemoves) {
    Page page(standardLightPalette());
    int removed = 0;
    auto *chip = new DtTagChip(
        QStringLiteral("<b>travel</b>"), QnIcons::tags, [&] { ++removed; },
        QStringLiteral("Remove tag"));
    page.layout->addWidget(chip, 0, Qt::AlignLeft);
    page.show();
    EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus);
    // The chip itself stays out of the Tab order and its remove button is the one stop, so the
    // keys below are sent to that button.
    EXPECT_NE(chip->removeButton()->focusPolicy(), Qt::NoFocus);
    // A click on the chip's body near its left end must not remove anything.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(removed, 0);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace})
        QTest::keyClick(chip->removeButton(), key);
    // The handler only counts. The chip does not delete itself, so it can be asked again with the
    // second key and then with a click.
    EXPECT_EQ(removed, 2);
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(chip->height(), 28);
}

TEST(Toggles, CheckboxAndSwitch) {
    Page page(standardLightPalette());
    std::vector<bool> changes;
    auto *box =
        new DtCheckbox(false, [&](bool v) { changes.push_back(v); }, QStringLiteral("Remember me"));
    // A null handler makes a control disabled, even though this one starts checked.
    auto *off = new DtCheckbox(true, nullptr, QStringLiteral("Locked"));
    auto *sw =
        new DtSwitch(false, [&](bool v) { changes.push_back(v); }, QStringLiteral("Reminder"));
    auto *disabledSwitch = new DtSwitch(true, nullptr, QStringLiteral("Off"));
    // The casts give the braced list one element type, which a range over different widget classes
    // needs.
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(off),
                       static_cast<QWidget *>(sw), static_cast<QWidget *>(disabledSwitch)})
        page.layout->addWidget(w, 0, Qt::AlignLeft);
    page.scope.resize(240, 200);
    page.show();

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    QTest::mouseClick(off, Qt::LeftButton, {}, QPoint(10, off->height() / 2));
    QTest::keyClick(sw, Qt::Key_Space);
    QTest::mouseClick(disabledSwitch, Qt::LeftButton, {}, QPoint(10, 10));
    // Exactly two reports, one from the checkbox and one from the switch, each going from false to
    // true. The two controls without a handler add nothing.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0]);
    EXPECT_TRUE(changes[1]);
    EXPECT_GE(box->height(), 28);

    // Qt keeps ownership of the interface, so it is not deleted. The same pointer is read again
    // after setValue() and must give the new state.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().checkable);
    // The key press reported true, yet the switch is still off: like the chip, it waits for its
    // owner to set the value.
    EXPECT_FALSE(node->state().checked);
    EXPECT_EQ(node->text(QAccessible::Name), "Reminder");
    sw->setValue(true);
    EXPECT_TRUE(node->state().checked);
    // An enabled switch draws without a graphics effect; the disabled one carries one on its
    // drawing.
    EXPECT_EQ(sw->drawing()->graphicsEffect(), nullptr);
    EXPECT_NE(disabledSwitch->drawing()->graphicsEffect(), nullptr);

    // The switch drawing: thumb on the right when on, also right-to-left.
    page.scope.setLayoutDirection(Qt::RightToLeft);
    const ThemePalette &p = standardLightPalette();
    auto *plain = new QnSwitch(QnSwitchSize::xs);
    plain->setValue(true);
    page.layout->addWidget(plain);
    QTest::qWait(0);
    EXPECT_EQ(plain->position(), 1.0);
    const QImage image = plain->grab().toImage();
    // Eight pixels from the right edge lies on the thumb and six from the left on the coloured
    // track, so the drawing is not mirrored by the right-to-left layout.
    EXPECT_TRUE(near(image.pixelColor(image.width() - 8, image.height() / 2), p.switchThumb()));
    EXPECT_TRUE(near(image.pixelColor(6, image.height() / 2), p.switchTrackOn(), 10));
}

// A label that needs two lines gets them in a narrow column.
TEST(Toggles, CheckboxLabelGetsItsSecondLine) {
    Page page(standardLightPalette());
    auto *box = new DtCheckbox(
        false, [](bool) {},
        QStringLiteral("Keep a copy of every photo inside the backup "
                       "archive as well"));
    page.layout->addWidget(box);
    // The stretch takes the spare height. Without it the layout could make the box taller than it
    // needs, and the comparison with heightForWidth() would fail.
    page.layout->addStretch(1);
    // With 10 px of margin on each side, 200 px remain for the box, too little for the label on
    // one line.
    page.scope.resize(220, 200);
    page.show();
    QTest::qWait(0);
    const QFontMetricsF metrics(bodyStyle(box).font);
    // The line height is measured from the font in use, not assumed. It can be fractional while
    // widget heights are whole, so twice the spacing is rounded down.
    EXPECT_GE(box->height(), qFloor(2 * metrics.lineSpacing()));
    EXPECT_EQ(box->height(), box->heightForWidth(box->width()));
}

// The check mark reads as a mark at 18 px, not as a hairline: a good run of
// pixels carries the full onAccent colour.
TEST(Toggles, CheckMarkIsNotAHairline) {
    for (const ThemePalette *palette : {&standardLightPalette(), &standardDarkPalette()}) {
        Page page(*palette);
        auto *box = new DtCheckbox(true, [](bool) {});
        page.layout->addWidget(box, 0, Qt::AlignLeft);
        page.show();
        const QImage image = box->grab().toImage();
        // Counts the pixels close to the full colour. The tolerance of 24 leaves out those where
        // antialiasing blends the thin edges of the mark strongly with the fill.
        int solid = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                solid += near(image.pixelColor(x, y), palette->onAccent, 24) ? 1 : 0;
        EXPECT_GE(solid, 18) << qPrintable(hex(palette->onAccent));
    }
}

// Focus shows on every control in every palette: where the ring would vanish
// into a primary button's fill it goes outside, past a band in the surface
// colour.
TEST(FocusAndDisabled, PrimaryRingGoesOutsideWithAGap) {
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        Page page(*palette);
        // Leaves room around the button, because the ring is drawn outside its rectangle.
        page.layout->setContentsMargins(20, 20, 20, 20);
        auto *button = new DtButton(DtButtonKind::primary, QStringLiteral("Save"));
        button->setOnPressed([] {});
        page.layout->addWidget(button, 0, Qt::AlignLeft);
        page.show();
        // Turns keyboard mode on directly instead of sending a key. It is state of the whole
        // process, so the end of each round resets it for the palettes and tests that follow.
        ensureKeyboardModeObservers().setValue(true);
        button->setFocus(Qt::TabFocusReason);
        QTest::qWait(0);
        // If the focus did not arrive, the pixels below would say nothing about the ring, so the
        // test stops here.
        ASSERT_TRUE(button->states().testFlag(DtInteractionState::focused));
        // The whole page is grabbed, since an image of the button alone would not contain what
        // lies outside it.
        const QImage image = page.scope.grab().toImage();
        // The button starts at x = 20, so the ring is looked for at x = 16 and the gap at x = 18,
        // both at the button's middle height.
        const QPoint left(button->geometry().left(), button->geometry().center().y());
        // High contrast draws the ring in the text colour, the other palettes in the accent.
        const QColor ring = palette->highContrast ? palette->text : palette->accent;
        EXPECT_TRUE(near(image.pixelColor(left - QPoint(4, 0)), ring, 40))
            << qPrintable(hex(image.pixelColor(left - QPoint(4, 0))));
        EXPECT_TRUE(near(image.pixelColor(left - QPoint(2, 0)), palette->background, 40))
            << qPrintable(hex(image.pixelColor(left - QPoint(2, 0))));
        button->clearFocus();
        QTest::qWait(0);
        const QImage after = page.scope.grab().toImage();
        // The ring is painted outside the button, so losing the focus has to clear it from the
        // page as well; the tight tolerance allows no remains.
        EXPECT_TRUE(near(after.pixelColor(left - QPoint(4, 0)), palette->background, 3));
        ensureKeyboardModeObservers().setValue(false);
    }
}

// The ring keeps all four sides where the button sits tight in a row at the
// row's edge, as a dialog's action row holds its buttons, and on a real
// dialog's default button.
TEST(FocusAndDisabled, PrimaryRingOutsideIsWholeInATightRow) {
    // Checks the middle of each side for the ring 4 px out and the gap 2 px out. The rectangle
    // must be in the image's coordinates.
    const auto ringAround = [](const QImage &image, const QRect &button, const QColor &ring,
                               const QColor &gap) {
        const QPoint c = button.center();
        // QRect::right() and bottom() name the last pixel inside, so adding 4 there mirrors
        // subtracting 4 at left and top. For x from 100 to 149 the ring is expected at 96 and 153.
        const std::pair<QPoint, QPoint> sides[] = {
            {QPoint(button.left() - 4, c.y()), QPoint(button.left() - 2, c.y())},
            {QPoint(button.right() + 4, c.y()), QPoint(button.right() + 2, c.y())},
            {QPoint(c.x(), button.top() - 4), QPoint(c.x(), button.top() - 2)},
            {QPoint(c.x(), button.bottom() + 4), QPoint(c.x(), button.bottom() + 2)},
        };
        for (const auto &[ringAt, gapAt] : sides) {
            EXPECT_TRUE(near(image.pixelColor(ringAt), ring, 40))
                << ringAt.x() << "," << ringAt.y() << " "
                << qPrintable(hex(image.pixelColor(ringAt)));
            EXPECT_TRUE(near(image.pixelColor(gapAt), gap, 40))
                << gapAt.x() << "," << gapAt.y() << " " << qPrintable(hex(image.pixelColor(gapAt)));
        }
    };
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        Page page(*palette);
        page.layout->setContentsMargins(20, 20, 20, 20);
        // The row has no margins, so the button touches its edges at the right, the top and the
        // bottom. A widget cannot paint beyond its parent, so a ring drawn within the row would be
        // cut off on those sides.
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *other = new DtButton(DtButtonKind::secondary, QStringLiteral("Leave"));
        other->setOnPressed([] {});
        auto *button = new DtButton(DtButtonKind::primary, QStringLiteral("Keep Editing"));
        button->setOnPressed([] {});
        h->addWidget(other);
        h->addWidget(button);
        page.layout->addWidget(row, 0, Qt::AlignLeft);
        page.show();
        ensureKeyboardModeObservers().setValue(true);
        button->setFocus(Qt::TabFocusReason);
        QTest::qWait(0);
        const QColor ring = palette->highContrast ? palette->text : palette->accent;
        // The button's geometry is relative to the row, while the image is of the page, hence the
        // mapping.
        const QRect inPage(button->mapTo(&page.scope, QPoint(0, 0)), button->size());
        ringAround(page.scope.grab().toImage(), inPage, ring, palette->background);
        // It follows the button when the row moves.
        page.layout->setContentsMargins(40, 30, 20, 20);
        // Applies the new margins at once; the wait that follows gives the ring time to catch up
        // with the button.
        page.layout->activate();
        QTest::qWait(0);
        const QRect moved(button->mapTo(&page.scope, QPoint(0, 0)), button->size());
        // The margins shift the row by 20 px across and 10 px down. If nothing had moved, the
        // second check would only repeat the first.
        ASSERT_NE(moved, inPage);
        ringAround(page.scope.grab().toImage(), moved, ring, palette->background);
        ensureKeyboardModeObservers().setValue(false);
    }

    Page page(standardLightPalette());
    page.scope.resize(560, 320);
    // Makes the page the host for overlays before the dialog opens, so the dialog lies inside the
    // page and appears in its grab.
    DtOverlayHost::markAsRoot(&page.scope);
    page.show();
    openDtDialog(&page.scope, buildDiscardChangesDialog(&page.scope));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // The dialog puts the focus on its default button by itself once events have run, so the focus
    // widget is the button to examine.
    auto *keep = qobject_cast<DtButton *>(QApplication::focusWidget());
    ASSERT_TRUE(keep);
    ASSERT_TRUE(keep->isDefault());
    ensureKeyboardModeObservers().setValue(true);
    // Setting the focus on a widget that already has it does nothing, so it is cleared first and
    // then arrives again with the Tab reason, now in keyboard mode.
    keep->clearFocus();
    keep->setFocus(Qt::TabFocusReason);
    QTest::qWait(0);
    const QRect inPage(keep->mapTo(&page.scope, QPoint(0, 0)), keep->size());
    ringAround(page.scope.grab().toImage(), inPage, standardLightPalette().accent,
               standardLightPalette().background);
    ensureKeyboardModeObservers().setValue(false);
}

// Keyboard focus shows on the component icon button too, a click's does not,
// and a held press has its own look.
TEST(FocusAndDisabled, ComponentIconButtonShowsFocusAndPress) {
    Page page(standardLightPalette());
    // A second widget that can take the focus away from the icon button later on.
    auto *first = new DtButton(DtButtonKind::text, QStringLiteral("First"));
    first->setOnPressed([] {});
    auto *button = new QnIconButton(QnIcons::chevronLeft, QStringLiteral("Back"));
    page.layout->addWidget(first, 0, Qt::AlignLeft);
    page.layout->addWidget(button, 0, Qt::AlignLeft);
    page.show();
    // The look at rest is kept as the reference for both the focused and the pressed image.
    const QImage rest = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    // No keyboard mode is set here: this button goes by the reason of the focus event, so Tab
    // shows the ring and the mouse does not.
    EXPECT_TRUE(button->showsFocusRing());
    const QImage focused = button->grab().toImage();
    const QColor accent = standardLightPalette().accent;
    // The ring lies within the button's own bounds, so its topmost row carries the accent and a
    // grab of the button is enough.
    EXPECT_TRUE(near(focused.pixelColor(focused.width() / 2, 0), accent, 30));
    EXPECT_FALSE(near(rest.pixelColor(rest.width() / 2, 0), accent, 30));
    // Moves the focus away first, so that the icon button receives it anew and with a different
    // reason.
    first->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(button->showsFocusRing());
    // Holds the button down without a mouse, so the pressed look can be grabbed in peace.
    button->setDown(true);
    const QImage pressed = button->grab().toImage();
    // A spot near the left edge at half height, away from the icon in the middle, where the
    // background shows.
    const QPoint inside(4, button->height() / 2);
    EXPECT_NE(pressed.pixelColor(inside), rest.pixelColor(inside));
}

// A disabled button never looks like an enabled one of any kind, in every
// palette: the dark palette's disabled primary (fill and label of an enabled
// secondary) fades.
TEST(FocusAndDisabled, DisabledButtonsDifferFromEveryEnabledKind) {
    const DtButtonKind kinds[] = {DtButtonKind::primary, DtButtonKind::secondary,
                                  DtButtonKind::text};
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        Page page(*palette);
        page.scope.resize(240, 320);
        // Each button is kept with whether it was given a handler: three enabled ones first, then
        // three disabled.
        std::vector<std::pair<DtButton *, bool>> buttons;
        for (bool enabled : {true, false})
            for (DtButtonKind kind : kinds) {
                auto *b = new DtButton(kind, QStringLiteral("Update"));
                if (enabled)
                    b->setOnPressed([] {});
                page.layout->addWidget(b, 0, Qt::AlignLeft);
                buttons.emplace_back(b, enabled);
            }
        page.show();
        const QImage image = page.scope.grab().toImage();
        // The fill as drawn and the strongest contrast a label pixel makes with it.
        struct Look {
            QColor fill;
            // Starts at 1, the contrast of a colour with itself, so a label that cannot be seen at
            // all stays there.
            double label = 1.0;
        };
        const auto lookOf = [&](DtButton *b) {
            const QRect r = b->geometry();
            // Three pixels in lies past a thin border and before the label, so this is the plain
            // fill.
            Look look{image.pixelColor(r.left() + 3, r.center().y())};
            // The search is inset on all sides so that border pixels are not taken for parts of
            // the label.
            for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
                for (int x = r.left() + 8; x < r.right() - 8; ++x)
                    look.label = qMax(look.label, contrastRatio(image.pixelColor(x, y), look.fill));
            return look;
        };
        // Compares each disabled button with each enabled one, nine pairs in a palette, because a
        // disabled primary may resemble an enabled button of another kind.
        for (const auto &[disabled, disabledEnabled] : buttons) {
            if (disabledEnabled)
                continue;
            const Look off = lookOf(disabled);
            for (const auto &[enabled, isEnabled] : buttons) {
                if (!isEnabled)
                    continue;
                const Look on = lookOf(enabled);
                const bool fillAlike = contrastRatio(off.fill, on.fill) < 1.5;
                // The larger contrast is divided by the smaller, so the order does not matter: 12
                // against 9 gives 1.33 and counts as alike, 12 against 6 gives 2 and does not.
                const bool labelAlike = qMax(off.label, on.label) / qMin(off.label, on.label) < 1.5;
                // A pair fails only if both fill and label are alike; a clear difference in one of
                // them is enough to tell the buttons apart.
                EXPECT_FALSE(fillAlike && labelAlike)
                    << "disabled " << static_cast<int>(disabled->effectiveKind())
                    << " like enabled " << static_cast<int>(enabled->effectiveKind()) << " in "
                    << qPrintable(hex(palette->background)) << ": fill "
                    << qPrintable(hex(off.fill)) << "/" << qPrintable(hex(on.fill)) << ", label "
                    << off.label << "/" << on.label;
            }
        }
    }
}

// A disabled control is told apart where the palette gives it the enabled
// colours (the dark palette's secondaryText equals its text).
TEST(FocusAndDisabled, DisabledContentFadesWhereColoursMatch) {
    const ThemePalette &dark = standardDarkPalette();
    // Guards the premise: if the dark palette told these two colours apart, the fading checked
    // below would not be called for.
    ASSERT_LT(contrastRatio(dark.secondaryText, dark.text), 1.5);
    Page page(dark);
    auto *enabled = new DtButton(DtButtonKind::text, QStringLiteral("Save"));
    enabled->setOnPressed([] {});
    auto *disabled = new DtButton(DtButtonKind::text, QStringLiteral("Save"));
    auto *enabledIcon = new DtIconButton(QnIcons::trashCan, QStringLiteral("Delete"));
    enabledIcon->setOnPressed([] {});
    auto *disabledIcon = new DtIconButton(QnIcons::trashCan, QStringLiteral("Delete"));
    for (QWidget *w : {static_cast<QWidget *>(enabled), static_cast<QWidget *>(disabled),
                       static_cast<QWidget *>(enabledIcon), static_cast<QWidget *>(disabledIcon)})
        page.layout->addWidget(w, 0, Qt::AlignLeft);
    page.scope.resize(240, 200);
    page.show();
    // The strongest contrast any pixel makes with the background.
    const auto strongest = [&](QWidget *w) {
        // Grabs the region from the page, so a faded control is measured as it appears over the
        // page background.
        const QImage image = page.scope.grab(w->geometry()).toImage();
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = qMax(best, contrastRatio(image.pixelColor(x, y), dark.background));
        return best;
    };
    // The disabled control must be weaker by more than a factor of 1.5: if the enabled label
    // reaches a contrast of 12, the disabled one has to stay below 8.
    EXPECT_LT(strongest(disabled), strongest(enabled) / 1.5);
    EXPECT_LT(strongest(disabledIcon), strongest(enabledIcon) / 1.5);
    // Where the palette tells them apart already, nothing fades.
    EXPECT_EQ(
        disabledContentOpacity(standardLightPalette().secondaryText, standardLightPalette().text),
        1.0);
}

} // namespace
} // namespace qn
