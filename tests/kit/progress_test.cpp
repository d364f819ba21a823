/*
 * Exercises progress display from the single bar up to the cancellable dialog, along with
 * percentage texts, shimmer placeholders and a dashed outline. Widgets are mostly put on the
 * fixture's pane and judged by their reported state, by grabbed pixels or by their accessibility
 * nodes. Reduced motion is an application-wide switch that several tests flip while a widget is
 * alive, so they also check that existing widgets follow it.
 */
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_progress_bar.h"
#include "component_qn/qn_shimmer.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_progress_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "l10n_runtime/localization_scope.h"
#include "tests/kit/overlay_support.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace qn {
namespace {

class Progress : public test::OverlayWindow {
protected:
    // Runs even after a failed ASSERT has left a test early, so reduced motion can't leak into the
    // next test.
    void TearDown() override { setAppMotionReduced(false); }
};

TEST_F(Progress, ValuesAreClampedAndNotANumberCountsAsZero) {
    // NaN needs a row of its own because it compares false with everything, so a plain clamp
    // between 0 and 1 may let it through.
    const std::pair<double, double> rows[] = {{-0.5, 0.0}, {0.0, 0.0}, {0.42, 0.42},
                                              {1.0, 1.0},  {7.0, 1.0}, {std::nan(""), 0.0}};
    for (auto [in, out] : rows) {
        QnProgressBar bar(in);
        EXPECT_DOUBLE_EQ(bar.displayedValue(), out) << in;
        // A segment is the filled part as start and end fractions; with a value it starts at 0.
        EXPECT_EQ(bar.segment(), std::make_pair(0.0, out));
    }
    QnProgressBar over(3.0), under(-1.0);
    EXPECT_EQ(over.percentText(), QStringLiteral("100%"));
    EXPECT_EQ(under.percentText(), QStringLiteral("0%"));
    // 0.125 is exact in binary, so 12.5 is a true tie and the result depends on the rounding rule
    // alone.
    QnProgressBar half(0.125);
    EXPECT_EQ(half.percentText(), QStringLiteral("13%")); // halves away from zero
}

TEST_F(Progress, AValueJumpAnimatesWithEaseOutOrJumpsWithReducedMotion) {
    auto *bar = new QnProgressBar(0.2, QString(), pane);
    bar->setGeometry(0, 0, 200, 4);
    bar->show();
    bar->setValue(0.8);
    EXPECT_TRUE(bar->isAnimatingValue());
    // Right after the jump the bar still shows about the old value; the tolerance allows for a
    // little time having passed.
    EXPECT_NEAR(bar->displayedValue(), 0.2, 0.05);
    // Catching a value strictly between the ends proves that the bar passes through them rather
    // than switching at the finish.
    ASSERT_TRUE(test::waitUntil(
        [&] { return bar->displayedValue() > 0.3 && bar->displayedValue() < 0.79; }));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->isAnimatingValue(); }));
    EXPECT_DOUBLE_EQ(bar->displayedValue(), 0.8);
    setAppMotionReduced(true);
    bar->setValue(0.3);
    EXPECT_FALSE(bar->isAnimatingValue());
    EXPECT_DOUBLE_EQ(bar->displayedValue(), 0.3);
    // From indeterminate to a value: shown at once.
    setAppMotionReduced(false);
    // An indeterminate bar has no number to animate from, so the value after it appears without a
    // transition.
    bar->setValue(std::nullopt);
    bar->setValue(0.6);
    EXPECT_FALSE(bar->isAnimatingValue());
    EXPECT_DOUBLE_EQ(bar->displayedValue(), 0.6);
}

TEST_F(Progress, IndeterminateLoopsUnlessMotionIsReduced) {
    auto *bar = new QnProgressBar(std::nullopt, QString(), pane);
    bar->show();
    EXPECT_TRUE(bar->isLooping());
    EXPECT_EQ(QnProgressBar::loopSegment(0.0), std::make_pair(0.0, 0.0));
    EXPECT_EQ(QnProgressBar::loopSegment(1.0), std::make_pair(1.0, 1.0));
    // Halfway through the loop the segment is 0.35 wide and centred: 0.5 − 0.175 = 0.325 and 0.5 +
    // 0.175 = 0.675.
    const auto mid = QnProgressBar::loopSegment(0.5);
    EXPECT_NEAR(mid.first, 0.325, 1e-9);
    EXPECT_NEAR(mid.second, 0.675, 1e-9);
    setAppMotionReduced(true);
    EXPECT_FALSE(bar->isLooping());
    // With reduced motion the bar rests on the mid-loop segment, so it still looks indeterminate
    // without moving.
    EXPECT_EQ(bar->segment(), std::make_pair(0.325, 0.675));
    setAppMotionReduced(false);
    // The bar picks the loop up again by itself when motion returns; no call on it is needed.
    EXPECT_TRUE(bar->isLooping());
    bar->setValue(0.5);
    EXPECT_FALSE(bar->isLooping());
}

TEST_F(Progress, RightToLeftFillsFromTheRightAndHighContrastOutlinesTheTrack) {
    for (bool highContrast : {false, true}) {
        auto *scope = new QnScope(pane);
        ThemePalette palette = currentLightPalette();
        palette.progress = QColor(0, 0, 255);
        palette.progressTrack = QColor(200, 200, 200);
        palette.text = QColor(0, 0, 0);
        palette.highContrast = highContrast;
        scope->setThemePalette(palette);
        auto *bar = new QnProgressBar(0.25, QString(), scope);
        bar->setLayoutDirection(Qt::RightToLeft);
        bar->setGeometry(0, 0, 200, 4);
        scope->setGeometry(0, 0, 200, 4);
        scope->show();
        // A quarter of 200 px is 50, so filling from the right covers x from 150 to 199: 190 lies
        // in the fill and 100 in the bare track. Row 2 stays clear of the outline on row 0. The
        // coordinates assume a device pixel ratio of 1.
        const QImage image = bar->grab().toImage();
        EXPECT_EQ(image.pixelColor(190, 2), QColor(0, 0, 255));
        EXPECT_EQ(image.pixelColor(100, 2), QColor(200, 200, 200));
        // The track's outline in high contrast.
        EXPECT_EQ(image.pixelColor(100, 0) == QColor(0, 0, 0), highContrast);
        // Takes the bar, its child, along, so the next pass starts on an empty pane.
        delete scope;
    }
}

TEST_F(Progress, AccessibilityTellsLoadingFromAPercentage) {
    QnProgressBar loading(std::nullopt, QStringLiteral("Export"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&loading);
    EXPECT_EQ(a->role(), QAccessible::Animation);
    EXPECT_TRUE(a->state().busy);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Export"));
    // With no percentage to report there is no value interface at all, rather than one that
    // answers 0.
    EXPECT_EQ(a->valueInterface(), nullptr);
    QnProgressBar done(0.42, QStringLiteral("Export"));
    QAccessibleInterface *b = QAccessible::queryAccessibleInterface(&done);
    EXPECT_EQ(b->role(), QAccessible::ProgressBar);
    EXPECT_EQ(b->text(QAccessible::Value), QStringLiteral("42%"));
    ASSERT_TRUE(b->valueInterface());
    // The interface counts in whole percents from 0 to 100, not in the bar's own 0 to 1.
    EXPECT_EQ(b->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(b->valueInterface()->maximumValue().toInt(), 100);
    EXPECT_EQ(b->valueInterface()->currentValue().toInt(), 42);
}

TEST_F(Progress, TheDialogCancelsOnceAndShowsCancelling) {
    ProgressDialogModel model;
    model.setStatus(QStringLiteral("Writing photos"));
    model.setValue(0.5);
    int cancels = 0;
    DtOverlayLayer *layer =
        openDtProgressDialog(pane, &model, QStringLiteral("Export"), [&] { ++cancels; });
    settle();
    auto *body = qobject_cast<DtProgressDialogBody *>(layer->content());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->width(), 400);
    EXPECT_EQ(body->closeButton(), nullptr);
    EXPECT_EQ(body->statusText()->text(), QStringLiteral("Writing photos"));
    EXPECT_EQ(body->statusText()->role(), DtTextBlock::Role::live);
    EXPECT_EQ(body->percentText()->text(), QStringLiteral("50%"));
    // An ASSERT, because the lines below index the first button.
    ASSERT_EQ(body->actionButtons().size(), 1u);
    EXPECT_EQ(body->actionButtons()[0]->label(), QStringLiteral("Cancel"));
    // Escape cancels rather than closing; a barrier press does nothing.
    key(Qt::Key_Escape);
    EXPECT_TRUE(layer->isOpen());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(model.cancelRequested());
    EXPECT_EQ(body->actionButtons()[0]->label(), QStringLiteral("Cancelling…"));
    // Without a tap handler the button can't ask for a second cancel while the first is under way.
    EXPECT_FALSE(body->actionButtons()[0]->hasOnTap());
    // Three more ways in, a direct call, Escape and a barrier press, must leave the count at 1 and
    // the dialog open.
    body->cancel();
    key(Qt::Key_Escape);
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(layer->isOpen());
    // The model drives the body; indeterminate hides the percentage.
    model.setValue(std::nullopt);
    EXPECT_FALSE(body->percentText()->isVisibleTo(body));
    EXPECT_FALSE(body->progressBar()->value().has_value());
    // The dialog works from the address of a local model, so it is closed before the model goes
    // out of scope.
    layer->close({});
}

TEST_F(Progress, WithoutACancelCallbackThereIsNoAction) {
    ProgressDialogModel model;
    DtOverlayLayer *layer = openDtProgressDialog(pane, &model, QStringLiteral("Import"), nullptr);
    auto *body = qobject_cast<DtProgressDialogBody *>(layer->content());
    EXPECT_TRUE(body->actionButtons().empty());
    // With nothing to cancel, Escape has no effect and the dialog stays until the caller closes
    // it.
    key(Qt::Key_Escape);
    EXPECT_TRUE(layer->isOpen());
    layer->close({});
}

TEST_F(Progress, PercentagesFollowTheLocaleOrTheCatalogue) {
    QWidget plain;
    EXPECT_EQ(dtPercentText(&plain, 0.5), QStringLiteral("50%"));
    // The text follows the bar's rules: NaN counts as 0 and values above 1 stop at 100%.
    EXPECT_EQ(dtPercentText(&plain, std::nan("")), QStringLiteral("0%"));
    EXPECT_EQ(dtPercentText(&plain, 1.7), QStringLiteral("100%"));
    QWidget german;
    // The scope is attached to one widget, so the plain widget above keeps its own format.
    auto scope = std::make_shared<LocalizationScope>(LocaleId{"de", ""});
    scope->set(lookupComponentQnLocalizations(LocaleId{"de", ""}));
    LocalizationScope::install(&german, scope);
    // ICU's German percent pattern puts a no-break space before the sign.
    EXPECT_EQ(dtPercentText(&german, 0.5), QStringLiteral("50\u00A0%"));
}

TEST_F(Progress, PlaceholdersOutsideAScopeAreFlatAndInsideOneShareTheBand) {
    QnSkeleton loose(40.0, 10.0);
    loose.resize(40, 10);
    // With no scope around it there is no phase to follow, and the placeholder paints one flat
    // grey.
    EXPECT_EQ(loose.grab().toImage().pixelColor(20, 5), QColor(0xE0, 0xE0, 0xE0));

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *a = new QnSkeleton(100.0, 10.0);
    auto *b = new QnSkeleton(std::nullopt, 10.0);
    layout->addWidget(a);
    layout->addWidget(b);
    auto *scope = new QnShimmerScope(row, QStringLiteral("Loading"), pane);
    scope->setGeometry(0, 0, 400, 10);
    scope->show();
    settle();
    EXPECT_TRUE(scope->isAnimating());
    EXPECT_EQ(b->width(), 300); // no width: all the room there is
    // One band across the scope: at t = 0.5 its highlight is at the scope's centre.
    scope->setPhase(0.5);
    // The result is in the placeholder's own coordinates. The second one starts at x = 100 in the
    // 400 px scope, so a left edge of -100 is the scope's x = 0, which is 200 px before the
    // highlight.
    EXPECT_DOUBLE_EQ(QnSkeleton::bandLeft(400, 100, 0.5), -100);
    const QImage img = b->grab().toImage();
    const QColor highlight = scope->highlightColour();
    EXPECT_EQ(img.pixelColor(100, 5), highlight); // x = 200 in the scope
    // x = 290 here is 390 in the scope, close to the band's end, where the colour has faded back
    // to the base.
    EXPECT_EQ(img.pixelColor(290, 5), scope->baseColour());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(scope);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Loading"));
    // The placeholders are hidden from assistive technology, which meets one node named "Loading".
    EXPECT_EQ(node->childCount(), 0);
    setAppMotionReduced(true);
    EXPECT_FALSE(scope->isAnimating());
    // Reduced motion drops even the phase set by hand, so the pixel that showed the highlight
    // turns to the base colour.
    EXPECT_EQ(scope->phase(), std::nullopt);
    EXPECT_EQ(b->grab().toImage().pixelColor(100, 5), scope->baseColour());
}

TEST(DashedOutline, FillsInsetAndDashesTheEdge) {
    QImage image(100, 60, QImage::Format_ARGB32);
    // A new QImage has undefined contents; white also makes the untouched margin recognisable.
    image.fill(Qt::white);
    QPainter p(&image);
    const DashedOutlinePainter painter{QColor(255, 0, 0), QColor(0, 255, 0)};
    painter.paint(p, QSizeF(100, 60));
    // Painting has to end before the pixels are read.
    p.end();
    EXPECT_EQ(image.pixelColor(50, 30), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(0, 30), QColor(Qt::white)); // inset by 2
    // Along the top edge (y = 2) dashes and gaps alternate.
    int red = 0, other = 0;
    // Counts 70 pixels, keeping clear of the corners. The limits of 30 and 15 are loose, so
    // antialiased dash ends don't decide the result.
    for (int x = 15; x < 85; ++x)
        (image.pixelColor(x, 2).red() > 200 && image.pixelColor(x, 2).green() < 80 ? red : other)++;
    EXPECT_GT(red, 30);
    EXPECT_GT(other, 15);
    // A change of the fill alone calls for a repaint; equal colours don't.
    EXPECT_TRUE(painter.shouldRepaint({QColor(255, 0, 0), QColor(0, 0, 255)}));
    EXPECT_FALSE(painter.shouldRepaint(painter));
}

} // namespace
} // namespace qn
