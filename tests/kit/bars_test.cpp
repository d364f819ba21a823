/*
 * Shows the desktop kit's bars, rows, tooltips, hints and panels as live widgets and checks their
 * geometry, their generated text and their reaction to pointer and window events. The layout tests
 * resize and show a widget, then call QTest::qWait(0) so that pending layout work runs before
 * positions are read. The tooltip tests start a tooltip with a hand-made enter event or with
 * showNow() and read the popup back through static functions of DtTooltip. That popup is state
 * shared by all tooltips, so each test that shows one also ends with it hidden.
 */
#include "app/theme/palette_builders.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_bars.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_clip_reveal_panel.h"
#include "desktop_qn/dt_setting_row.h"
#include "desktop_qn/dt_shortcut_hint.h"
#include "desktop_qn/dt_surface.h"
#include "desktop_qn/dt_tap_area.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/shortcut_label.h"
#include "tests/support/wait.h"

#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Toolbar, LeadingViewsGetFourMorePixelsBeforeTheTitle) {
    QnScope scope;
    auto *title = new QLabel(QStringLiteral("Title"));
    auto *a = new DtButton(DtButtonKind::text, QStringLiteral("A"));
    auto *b = new DtButton(DtButtonKind::text, QStringLiteral("B"));
    auto *bar = new DtToolbar(title, {a, b}, {}, &scope);
    bar->resize(400, 44);
    bar->show();
    QTest::qWait(0);
    EXPECT_EQ(bar->sizeHint().height(), 44);
    // The bar pads 8 px on the left and puts 2 px between leading views. The title then gets 2 + 4
    // = 6 px after the last one.
    EXPECT_EQ(a->x(), 8);
    EXPECT_EQ(b->x() - (a->x() + a->width()), 2);
    EXPECT_EQ(title->x() - (b->x() + b->width()), 6);

    auto *bare = new QLabel(QStringLiteral("Bare"));
    // Without leading views the extra 4 px fall away and the title starts at the padding. This bar
    // also has no scope and must still lay itself out.
    DtToolbar plain(bare, {}, {});
    plain.resize(400, 44);
    plain.show();
    QTest::qWait(0);
    EXPECT_EQ(bare->x(), 8);
}

TEST(HeaderBar, EndEntriesKeepWithinSixtyPercentAndOneEntryHasNoSeparator) {
    QnScope scope;
    DtHeaderBar bar({{QStringLiteral("Start")}}, {{QString(300, QLatin1Char('x'))}}, &scope);
    bar.resize(500, 24);
    bar.show();
    QTest::qWait(0);
    // With 16 px taken off, 484 px remain, and 60 percent of that is 290.4, cut to 290. The 300
    // letters of the end entry would need far more.
    EXPECT_LE(bar.endLine()->width(), static_cast<int>(0.6 * (500 - 16)));
    EXPECT_GE(bar.height(), 24);
    // drawnTexts() gives the entry texts as they would be drawn in the given width, so a single
    // entry comes back alone and unshortened.
    const QStringList one = bar.startLine()->drawnTexts(200);
    EXPECT_EQ(one, QStringList{QStringLiteral("Start")});
    // The same characters as two entries must measure wider than as one entry: the difference is
    // the separator between them.
    DtMetaLine line({{QStringLiteral("128 entries")}, {QStringLiteral("12 photos")}},
                    Qt::AlignLeft);
    EXPECT_GT(
        line.sizeHint().width(),
        DtMetaLine({{QStringLiteral("128 entries12 photos")}}, Qt::AlignLeft).sizeHint().width());
    // In a tight room the entries give way with an ellipsis.
    const QStringList tight = line.drawnTexts(60);
    // Both entries survive in 60 px, and either may be the one that is shortened. The size is
    // asserted first because both are indexed next.
    ASSERT_EQ(tight.size(), 2);
    EXPECT_TRUE(tight[0].endsWith(QChar(0x2026)) || tight[1].endsWith(QChar(0x2026)));
}

TEST(SettingRow, ControlBesideFrom440AndBelowUnder) {
    QnScope scope;
    auto *control = new DtButton(DtButtonKind::secondary, QStringLiteral("Choose"));
    auto &row =
        *new DtSettingRow(QStringLiteral("Title"), QStringLiteral("Description"), control, &scope);
    scope.resize(600, 200);
    scope.show();
    // The height depends on the width, so it is asked for the very width being set.
    row.resize(440, row.heightForWidth(440));
    QTest::qWait(0);
    // The switch is inclusive: at 440 px the control still sits beside the text, at 439 px it
    // moves to the left edge under it.
    EXPECT_TRUE(row.isControlBeside());
    EXPECT_GT(control->x(), 200);
    EXPECT_GE(row.height(), 36);
    row.resize(439, row.heightForWidth(439));
    QTest::qWait(0);
    EXPECT_FALSE(row.isControlBeside());
    EXPECT_EQ(control->x(), 0);
    EXPECT_GT(control->y(), 30);
    // The row is 439 px wide here, yet heightForWidth() must answer for the width it is given,
    // stacked for one and side by side for the other.
    EXPECT_GT(row.heightForWidth(439), row.heightForWidth(440));
}

TEST(Tooltip, MessageThenTwoSpacesAndTheShortcutForThePlatform) {
    const ThemePalette &p = standardLightPalette();
    const ShortcutPair pair = primaryPair(Qt::Key_N);
    // The last argument chooses the platform's way of writing the shortcut, so both forms can be
    // checked on one machine.
    const QString mac = DtTooltip::richText(QStringLiteral("New entry"), pair, p, true);
    const QString other = DtTooltip::richText(QStringLiteral("New entry"), pair, p, false);
    // The gap is made of two non-breaking spaces because rich text collapses ordinary spaces into
    // one.
    EXPECT_TRUE(
        mac.contains(QStringLiteral("New entry</span>&nbsp;&nbsp;<span style=\"color:#454545\">")));
    EXPECT_TRUE(mac.contains(QString::fromUtf16(u"⌘N")));
    EXPECT_TRUE(other.contains(QStringLiteral("Ctrl+N")));
    EXPECT_FALSE(
        DtTooltip::richText(QStringLiteral("Plain"), std::nullopt, p, false).contains("nbsp"));
    // Outside text never becomes markup.
    const QString escaped =
        DtTooltip::richText(QStringLiteral("<b>tag</b>"), std::nullopt, p, false);
    // The message goes into rich text, so its angle brackets have to be escaped; otherwise this
    // one would show as a bold "tag" without its brackets.
    EXPECT_TRUE(escaped.contains(QStringLiteral("&lt;b&gt;tag&lt;/b&gt;")));
}

TEST(Tooltip, WaitsForThePointerToRest) {
    QWidget child;
    child.resize(20, 20);
    child.show();
    DtTooltip *tip = DtTooltip::attach(&child, QStringLiteral("Close"));
    EXPECT_EQ(DtTooltip::of(&child), tip);
    EXPECT_FALSE(tip->isWaiting());
    // The event is built by hand and sent straight to the widget, so the test needs no real
    // pointer over it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&child, &enter);
    EXPECT_TRUE(tip->isWaiting());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&child, &leave);
    // Leaving before the wait is over calls the tooltip off.
    EXPECT_FALSE(tip->isWaiting());
    // A widget has one tooltip: attaching again returns the existing object with the new message,
    // so callers may attach repeatedly to change the text.
    EXPECT_EQ(DtTooltip::attach(&child, QStringLiteral("Shut")), tip);
    EXPECT_EQ(tip->message(), "Shut");
}

// A real tooltip is the kit's surface in the control's palette, not Qt's
// stock tooltip, and goes when the pointer leaves.
TEST(Tooltip, ShowsOnTheKitsSurfaceAndHidesOnLeave) {
    QnScope scope;
    scope.setThemePalette(standardDarkPalette());
    scope.resize(100, 60);
    auto *child = new QWidget(&scope);
    child->setGeometry(10, 10, 30, 30);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    DtTooltip *tip =
        DtTooltip::attach(child, QStringLiteral("Close <now>"), primaryPair(Qt::Key_W));
    // Shows the popup at once, without the wait for the pointer to rest.
    tip->showNow();
    QWidget *popup = DtTooltip::shownPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_NE(popup->findChild<DtSurface *>(), nullptr);
    EXPECT_EQ(DtTooltip::shownText(), tip->richText());
    // The popup is a window of its own, so this shows that the dark palette set on the scope has
    // reached the label inside it.
    EXPECT_EQ(themePaletteOf(popup->findChild<QLabel *>()).background,
              standardDarkPalette().background);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(child, &leave);
    // There is no wait before this check: the leave event itself has to take the popup away.
    EXPECT_EQ(DtTooltip::shownPopup(), nullptr);
}

// A control at the top of a pane shows its tooltip above itself, clear of what
// lies under it.
TEST(Tooltip, AboveTheControlLeavesWhatIsBelowItUncovered) {
    QWidget window;
    // The window starts 200 px down the screen and the control 40 px further, which leaves room
    // above the control for the popup.
    window.setGeometry(100, 200, 400, 300);
    auto *child = new QWidget(&window);
    child->setGeometry(10, 40, 28, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DtTooltip *tip = DtTooltip::attach(child, QStringLiteral("Hide list"));
    tip->setPlacement(DtTooltipPlacement::aboveChild);
    tip->showNow();
    QWidget *popup = DtTooltip::shownPopup();
    ASSERT_NE(popup, nullptr);
    const QRect control(child->mapToGlobal(QPoint(0, 0)), child->size());
    // QRect::bottom() is the last row inside the rectangle, so the popup may reach down to the
    // control's first row but no further.
    EXPECT_LE(popup->geometry().bottom(), control.top());
    EXPECT_EQ(popup->geometry().left(), control.left());
    // The shown popup is shared between tooltips, so it is put away before the next test looks for
    // one.
    popup->hide();
}

// A tooltip does not stay behind where the window was: moving the window it speaks for
// takes it away.
TEST(Tooltip, GoesWhenItsWindowMoves) {
    QWidget window;
    window.setGeometry(100, 200, 400, 300);
    auto *child = new QWidget(&window);
    child->setGeometry(10, 40, 28, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DtTooltip *tip = DtTooltip::attach(child, QStringLiteral("Hide list"));
    tip->showNow();
    ASSERT_NE(DtTooltip::shownPopup(), nullptr);
    window.move(260, 240);
    // The move reaches the tooltip through events, so the popup's end is waited for instead of
    // being checked at once.
    EXPECT_TRUE(test::waitUntil([] { return DtTooltip::shownPopup() == nullptr; }));
    // Shown again, it goes as well when the window changes its size.
    tip->showNow();
    // Makes sure the popup really came back; without it the wait below would succeed at once and
    // show nothing about resizing.
    ASSERT_NE(DtTooltip::shownPopup(), nullptr);
    window.resize(500, 320);
    EXPECT_TRUE(test::waitUntil([] { return DtTooltip::shownPopup() == nullptr; }));
}

TEST(ShortcutHint, TextAndAccessibleLabel) {
    DtShortcutHint hint(primaryPair(Qt::Key_I, true));
    // The expected text comes from shortcutLabel() and not from a literal, so the test holds on
    // each platform.
    EXPECT_EQ(hint.text(), shortcutLabel(primaryPair(Qt::Key_I, true)));
    EXPECT_EQ(hint.accessibleName(), hint.text());
}

TEST(ClipRevealPanel, ShowsTheRightPartAndSwitchesOffWhenHidden) {
    auto *child = new QLabel(QStringLiteral("content"));
    DtClipRevealPanel panel(child, 100, 220, true);
    panel.resize(100, 40);
    panel.show();
    QTest::qWait(0);
    EXPECT_EQ(child->width(), 220);
    // The child keeps its full 220 px in a panel 100 px wide. At x = 100 - 220 = -120 its right
    // edge meets the panel's, and the left 120 px are cut off.
    EXPECT_EQ(child->x(), 100 - 220);
    panel.setRevealed(false);
    // Checked directly after the call: the content stops taking input as soon as hiding begins,
    // whatever the panel still shows.
    EXPECT_FALSE(child->isEnabled());
    EXPECT_TRUE(child->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TapArea, TapAnywhereRunsOnTap) {
    int taps = 0;
    auto *child = new QLabel(QStringLiteral("x"));
    DtTapArea area([&] { ++taps; }, child);
    area.resize(200, 100);
    area.show();
    QTest::qWait(0);
    // The clicks go to the label, not to the area. A plain label leaves mouse events unhandled,
    // and they must still count as taps of the area around it.
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(190, 90), 10);
    EXPECT_EQ(taps, 2);
    // An area without a child takes taps over its own size as well.
    DtTapArea empty([&] { ++taps; });
    empty.resize(50, 50);
    empty.show();
    QTest::mouseClick(&empty, Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(taps, 3);
}

} // namespace
} // namespace qn
