/*
 * Exercises the kit's desktop rows, badges, sidebar parts, resize handle and empty state by
 * building real widgets, sending them pointer and key events, and reading back the colours,
 * geometry, callbacks and accessibility texts that result. The Rows tests share a shown scope with
 * reduced motion, which also supplies the palette the expected tints are compared with. Widgets
 * are given a geometry before they are clicked, since click points and expected positions are in
 * their own coordinates. The menu test at the end works in an overlay window instead and lets it
 * settle after each click before it looks for a layer.
 */
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_collapsible_section.h"
#include "desktop_qn/dt_count_badge.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_resize_handle.h"
#include "desktop_qn/dt_sidebar_card.h"
#include "desktop_qn/dt_sidebar_item.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/keyboard_mode.h"
#include "tests/support/drawn.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

using S = DtInteractionState;

// Each test gets a fresh scope, so what one test sets on it does not reach the next. Widgets made
// with new and parented to the scope are deleted with it; a badge on the stack is destroyed at the
// end of the test body, before the scope, so it is not freed twice.
class Rows : public ::testing::Test {
protected:
    void SetUp() override {
        // Reduced motion lets state changes land on their end value at once, so a test can check
        // them right after the event that caused them.
        scope.setMotionReduced(true);
        scope.resize(320, 400);
        scope.show();
        // A fatal failure here makes gtest skip the test body, so no events are sent to a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    }
    ThemePalette palette() const { return themePaletteOf(&scope); }
    QnScope scope;
};

TEST_F(Rows, RowTintPriorityIsSelectedThenPressedThenHovered) {
    const struct {
        DtInteractionStates states;
        DtTint tint;
    } rows[] = {
        {S::selected | S::pressed | S::hovered, DtTint::selected},
        {S::pressed | S::hovered, DtTint::pressed},
        {S::hovered, DtTint::hover},
        {{}, DtTint::none},
    };
    // Each table row drops the strongest state of the one before, so a swapped priority fails on
    // exactly one step.
    for (const auto &r : rows)
        EXPECT_EQ(dtRowTint(r.states), r.tint);

    // A selected row being pressed shows the selected tint.
    auto *row = new DtListRow(QStringLiteral("Travel"), &scope);
    row->setGeometry(0, 0, 300, 32);
    row->show();
    // The handler does nothing but has to be there for the row to count as tappable: a row without
    // one does not even take focus, as the next test checks.
    row->setOnTap([] {});
    row->setSelected(true);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    // Proves that the press really registered; without this the tint check below would also pass
    // on a row that ignored the mouse.
    EXPECT_TRUE(row->states().testFlag(S::pressed));
    EXPECT_EQ(row->backgroundColour(), selectedTint(palette()));
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
}

TEST_F(Rows, ListRowHeightsAndIconOnTheTitleLine) {
    auto *plain = new DtListRow(QStringLiteral("Plain"), &scope);
    plain->setLeadingIcon(QnIcons::tags);
    EXPECT_EQ(plain->minimumSizeHint().height(), DtListRow::kMinHeight);
    plain->setGeometry(0, 0, 300, 32);
    // The row is 32 high, so an icon centred on a lone title sits at 16.
    EXPECT_DOUBLE_EQ(plain->leadingIconRect().center().y(), 16.0);

    auto *row = new DtListRow(QStringLiteral("Title"), &scope);
    row->setLeadingIcon(QnIcons::tags);
    row->setSubtitle(QStringLiteral("Subtitle"));
    EXPECT_EQ(row->minimumSizeHint().height(), DtListRow::kMinHeightWithSubtitle);
    row->setGeometry(0, 0, 300, 44);
    const double title = QFontMetricsF(bodyStyle(row).font).height();
    const double caption = QFontMetricsF(captionStyle(row).font).height();
    // The two lines form one block centred on 22, half of the 44 high row. The block starts at 22
    // less half of both heights, and the title's centre lies half a title further down. With a
    // title of 20 and a caption of 16 that is 22 - 18 + 10 = 14, above the row's middle. The
    // heights are measured, so the test holds for whatever font is installed.
    const double titleCentre = 22.0 - (title + caption) / 2.0 + title / 2.0;
    EXPECT_NEAR(row->leadingIconRect().center().y(), titleCentre, 0.01);
    EXPECT_LT(row->leadingIconRect().center().y(), 22.0);

    // Larger text: the measured lines grow the row past its floor.
    ComponentSettings settings;
    scope.setComponentSettings(settings);
    auto *big = new DtListRow(QStringLiteral("Title"), &scope);
    big->setSubtitle(QStringLiteral("Subtitle"));
    big->setTrailing({new DtCountBadge(3)});
    // Only a lower bound is checked, because the exact height depends on the measured fonts; the
    // trailing badge must fit with 4 pixels to spare.
    EXPECT_GE(big->minimumSizeHint().height(), DtCountBadge::kHeight + 4);
    EXPECT_EQ(big->focusPolicy(), Qt::NoFocus); // no onTap yet
}

TEST_F(Rows, CountBadgeText) {
    const struct {
        int count;
        // 999 is the last count written out and 1000 the first one capped.
        const char *text;
    } rows[] = {{0, "0"}, {7, "7"}, {999, "999"}, {1000, "999+"}, {123456, "999+"}};
    for (const auto &r : rows)
        EXPECT_EQ(DtCountBadge::badgeText(r.count), QString::fromLatin1(r.text));
    DtCountBadge badge(1000, std::nullopt, &scope);
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("999+"));
    EXPECT_EQ(badge.sizeHint().height(), 24);
    // The badge may grow wider with its text but never narrower than it is high.
    EXPECT_GE(badge.sizeHint().width(), 24);
    // The label replaces the capped text for assistive tools, which can then tell the true count
    // that the badge has no room to show.
    badge.setSemanticLabel(QStringLiteral("1000 entries"));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("1000 entries"));
}

TEST_F(Rows, SidebarItemHoverSelectedAndBadge) {
    auto *item = new DtSidebarItem(QStringLiteral("Timeline"), QnIcons::timeline, &scope);
    item->setGeometry(0, 0, 240, 33);
    item->show();
    int taps = 0;
    item->setOnTap([&] { ++taps; });
    EXPECT_EQ(item->sizeHint().height(), 33);
    item->setCount(1200);
    item->setCountLabel(QStringLiteral("1200 entries"));
    ASSERT_NE(item->badge(), nullptr);
    EXPECT_EQ(item->badge()->text(), QStringLiteral("999+"));
    EXPECT_EQ(item->badge()->accessibleName(), QStringLiteral("1200 entries"));
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a badge that stops
    // 8 pixels short of a 240 wide item has its right() at 231.
    EXPECT_EQ(item->badge()->geometry().right(), 240 - 8 - 1);

    // Enter and leave events are sent by hand, so the hover checks do not depend on where the real
    // pointer happens to be.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(item, &enter);
    EXPECT_TRUE(item->isHovered());
    EXPECT_EQ(item->backgroundColour(), hoverTint(palette()));
    // The item is still hovered here, so this also checks that the selected tint wins over the
    // hover tint.
    item->setSelected(true);
    EXPECT_EQ(item->backgroundColour(), selectedTint(palette()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    EXPECT_FALSE(item->isHovered());
    item->setSelected(false);
    // With neither state left the colour is fully transparent and whatever lies behind the item
    // shows through.
    EXPECT_EQ(item->backgroundColour().alpha(), 0);

    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_EQ(taps, 1);
    // std::nullopt means that there is no count, and it removes the badge instead of leaving an
    // empty one.
    item->setCount(std::nullopt);
    EXPECT_EQ(item->badge(), nullptr);
}

TEST_F(Rows, DisabledNavItemIgnoresClicksAndTellsItsReason) {
    DtSettingsSection section{QStringLiteral("sync"), QStringLiteral("Sync"), QnIcons::globe, false,
                              QStringLiteral("Sign in first")};
    auto *item = new DtNavItem(section, &scope);
    item->setGeometry(0, 0, 200, 32);
    item->show();
    int taps = 0;
    item->setOnActivate([&] { ++taps; });
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(20, 16));
    // The keyboard is a separate way to activate the item, so being disabled has to block it as
    // well as the mouse.
    QTest::keyClick(item, Qt::Key_Return);
    EXPECT_EQ(taps, 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(item, &enter);
    EXPECT_EQ(item->backgroundColour().alpha(), 0);
    // The reason is given twice, as a tooltip for the pointer and as a description for assistive
    // tools, while the dimmed text and the missing hover tint show that the item is off.
    EXPECT_EQ(item->foregroundColour(), palette().secondaryText);
    ASSERT_NE(DtTooltip::of(item), nullptr);
    EXPECT_EQ(DtTooltip::of(item)->message(), QStringLiteral("Sign in first"));
    EXPECT_EQ(item->accessibleDescription(), QStringLiteral("Sign in first"));

    section.enabled = true;
    // The same item is switched on in place. Its handler set earlier must survive the new section,
    // and the old reason must be cleared from both places.
    item->setSection(section);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(item->foregroundColour(), palette().text);
    // The tooltip object is still expected to exist; only its message is emptied.
    EXPECT_TRUE(DtTooltip::of(item)->message().isEmpty());
    EXPECT_TRUE(item->accessibleDescription().isEmpty());
}

TEST_F(Rows, SidebarCardPassesItsBottomLeftCorner) {
    auto *card =
        new DtSidebarCard(QStringLiteral("Ana"), QStringLiteral("ana@example.org"), &scope);
    card->setGeometry(10, 300, 220, 40);
    card->show();
    // Points are collected in a list, so one check covers both that the tap came once and where it
    // pointed.
    std::vector<QPoint> taps;
    card->setOnCardTap([&](QPoint p) { taps.push_back(p); });
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 20));
    ASSERT_EQ(taps.size(), 1u);
    // The card is 40 high, so (0, 40) is the corner just below its last pixel row. It does not
    // depend on the click at (50, 20), and it is in global coordinates, ready for placing
    // something under the card.
    EXPECT_EQ(taps[0], card->mapToGlobal(QPoint(0, 40)));
    EXPECT_EQ(card->semanticLabel(), QStringLiteral("Ana, ana@example.org"));
    EXPECT_TRUE(card->excludesContentSemantics());
    // Not focused by a click.
    EXPECT_FALSE(card->hasFocus());

    // A card that was never given a geometry answers the origin, so its anchor can be asked for
    // before any layout has run.
    DtSidebarCard unlaid(QStringLiteral("Ana"));
    EXPECT_EQ(unlaid.anchor(), QPoint(0, 0));
}

TEST_F(Rows, CollapsibleHeaderChevronHintAndChildren) {
    auto *child = new QWidget;
    auto *section = new DtCollapsibleSection(
        QStringLiteral("Tags"), {child},
        DtCollapseTexts{QStringLiteral("Expand"), QStringLiteral("Collapse")}, &scope);
    section->setGeometry(0, 0, 300, 200);
    section->show();
    DtCollapsibleHeader *header = section->header();
    ASSERT_TRUE(test::drawn(header));
    EXPECT_FALSE(section->isCollapsed());
    // The hint names what a click would do next, not the present state: an open section says
    // Collapse and a closed one Expand.
    EXPECT_EQ(header->actionHint(), QStringLiteral("Collapse"));
    EXPECT_DOUBLE_EQ(header->chevronTurn(), 0.0);
    // The same interface is read again after the click, so it has to report the header's current
    // state and not the one it had when it was queried.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Heading);
    EXPECT_TRUE(node->state().expanded);

    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_TRUE(section->isCollapsed());
    EXPECT_FALSE(child->isVisible());
    // Reduced motion: the chevron turns at once, pointing to the end.
    EXPECT_DOUBLE_EQ(header->chevronTurn(), -0.25);
    EXPECT_EQ(header->actionHint(), QStringLiteral("Expand"));
    EXPECT_FALSE(node->state().expanded);
    EXPECT_TRUE(node->state().collapsed);
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("Expand"));

    // With motion the turn takes 120 ms.
    scope.setMotionReduced(false);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 14));
    // The click reopens the section, so the turn runs from -0.25 back to 0. A value still below
    // zero right after the click shows that it is animated and did not jump.
    EXPECT_LT(header->chevronTurn(), 0.0);
    // The comparison is exact, so the animation has to finish on its end value. The limit is far
    // above the 120 ms to leave room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->chevronTurn() == 0.0; }, 2000));
    EXPECT_TRUE(child->isVisible());

    // Without a toggle the header is static.
    DtCollapsibleSection fixed(QStringLiteral("Static"), {}, std::nullopt);
    // Passing no texts is what makes a section fixed: its header offers no toggle and so has no
    // hint to give.
    EXPECT_FALSE(fixed.header()->isToggle());
    EXPECT_TRUE(fixed.header()->actionHint().isEmpty());
}

TEST_F(Rows, ResizeHandleReportsMovesAndEndsOnceWhenCancelled) {
    int starts = 0;
    int ends = 0;
    std::vector<double> moves;
    auto *handle = new DtResizeHandle(
        {[&] { ++starts; }, [&](double dx) { moves.push_back(dx); }, [&] { ++ends; }},
        QStringLiteral("Resize panel"), &scope);
    handle->setGeometry(100, 0, 6, 300);
    handle->show();
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(handle->accessibleName(), QStringLiteral("Resize panel"));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 50));
    // Each move reports the step since the previous position, not the distance from the press: x
    // goes 3, 13, 8, giving 10 and then -5, where a total would give 5. The change in y plays no
    // part.
    QTest::mouseMove(handle, QPoint(13, 50));
    QTest::mouseMove(handle, QPoint(8, 60));
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves[0], 10.0);
    EXPECT_DOUBLE_EQ(moves[1], -5.0);
    // A drag can end by cancel, by hiding the handle or by release. The first one reports the end
    // and the later ones must stay silent, so a caller can pair each start with one end.
    handle->cancelDrag();
    handle->cancelDrag();
    handle->hide();
    EXPECT_EQ(ends, 1);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 60));
    EXPECT_EQ(ends, 1);
}

TEST_F(Rows, EmptyStateWithTitleOnly) {
    DtEmptyState bare(QStringLiteral("No entries yet"));
    EXPECT_NE(bare.titleView(), nullptr);
    // Parts that were not passed in are not created at all, so their views are null and not merely
    // hidden.
    EXPECT_EQ(bare.messageView(), nullptr);
    EXPECT_EQ(bare.iconView(), nullptr);
    EXPECT_TRUE(bare.actions().empty());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(bare.titleView());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Heading);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("No entries yet"));

    DtEmptyState full(QStringLiteral("Nothing found"), QStringLiteral("Try other words."),
                      QnIcons::search, {new QWidget, new QWidget});
    EXPECT_NE(full.messageView(), nullptr);
    EXPECT_NE(full.iconView(), nullptr);
    EXPECT_EQ(full.actions().size(), 2u);
}

// The texts take the pane's width (up to the most the state allows), instead of
// wrapping in a column as narrow as their shortest line.
TEST_F(Rows, EmptyStateTextsTakeThePanesWidth) {
    const QString title = QStringLiteral("Nothing written on this day");
    // The widths try a narrow and a wide pane; the cap on the state's width is applied when the
    // expected value is worked out.
    for (int paneWidth : {340, 600}) {
        SCOPED_TRACE(paneWidth);
        QWidget pane;
        auto *column = new QVBoxLayout(&pane);
        // Without this the layout's default margins would take part of the pane and the expected
        // width would be too large.
        column->setContentsMargins(0, 0, 0, 0);
        auto *empty = new DtEmptyState(title, QStringLiteral("Write something about it."),
                                       std::nullopt, {new QWidget});
        column->addWidget(empty);
        pane.resize(paneWidth, 500);
        pane.show();
        // Lets the pending layout run, so the sizes read below are the final ones.
        QApplication::processEvents();
        // The state keeps 24 pixels free on both sides. If the cap does not bite, a 340 wide pane
        // leaves 340 - 48 = 292 for the texts.
        const int expected = std::min(paneWidth, DtEmptyState::kMaxWidth) - 2 * 24;
        EXPECT_EQ(empty->titleView()->width(), expected);
        EXPECT_EQ(empty->messageView()->width(), expected);
        const QFontMetrics metrics(empty->titleView()->font());
        EXPECT_LT(empty->titleView()->height(), 2 * metrics.lineSpacing()) << "one line";
        // Centred in the pane.
        const QRect box(empty->titleView()->mapTo(&pane, QPoint(0, 0)), empty->titleView()->size());
        // One pixel of tolerance covers the rounding of QRect::center() in whole pixels.
        EXPECT_NEAR(box.center().x(), paneWidth / 2, 1);
        // The pane can still be made narrower.
        EXPECT_LT(empty->minimumSizeHint().width(), 200);
    }
}

} // namespace
} // namespace qn

#include "component_qn/qn_shimmer.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_skeleton_list.h"
#include "tests/kit/overlay_support.h"

namespace qn {
namespace {

class RowMenus : public test::OverlayWindow {};

TEST_F(RowMenus, EntriesOpenTheContextMenuAndAnEmptyListNone) {
    auto *row = new DtListRow(QStringLiteral("Travel"), pane);
    row->setGeometry(10, 10, 300, 32);
    row->show();
    row->setMenuEntries({});
    EXPECT_FALSE(row->hasOnContextRequest());
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(20, 10));
    // Settling before a check that nothing opened gives a menu that opens late the chance to show
    // up and fail the test.
    settle();
    EXPECT_EQ(host()->topFocusLayer(), nullptr);

    int renamed = 0;
    row->setMenuEntries(
        {DtMenuItem{.label = QStringLiteral("Rename"), .action = [&] { ++renamed; }}});
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(20, 10));
    settle();
    DtOverlayLayer *layer = host()->topFocusLayer();
    ASSERT_NE(layer, nullptr);
    DtContextMenu *menu = DtContextMenu::of(layer);
    ASSERT_NE(menu, nullptr);
    auto *item = qobject_cast<DtMenuRow *>(menu->rootPanel()->rows()[0]);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settle();
    EXPECT_EQ(renamed, 1);

    auto *side = new DtSidebarItem(QStringLiteral("travel"), QnIcons::tags, pane);
    side->setMenuEntries({DtMenuItem{.label = QStringLiteral("Rename")}});
    EXPECT_TRUE(side->hasOnContextRequest());
    // An empty list after a filled one must take the handler away again, not leave one that would
    // open an empty menu.
    side->setMenuEntries({});
    EXPECT_FALSE(side->hasOnContextRequest());
}

TEST(SkeletonList, BarFractionsCycleUnderOneScope) {
    DtSkeletonList list(8, QStringLiteral("Loading"));
    list.resize(300, 8 * 28);
    list.show();
    // The pattern has six steps and then starts over, so bars 6 and 7 repeat 0.72 and 0.5.
    const double expected[] = {0.72, 0.5, 0.86, 0.6, 0.4, 0.78, 0.72, 0.5};
    // The room comes to 260 pixels, so the first bar is 187.2 rounded to 187 and the third 223.6
    // rounded to 224.
    const int room = 300 - 8 - 8 - 16 - 8;
    // Fatal on purpose: the loop below indexes the bars and must not run past a shorter list.
    ASSERT_EQ(list.bars().size(), 8u);
    for (int j = 0; j < 8; ++j) {
        EXPECT_DOUBLE_EQ(DtSkeletonList::barFraction(j), expected[j]);
        EXPECT_EQ(list.bars()[j]->width(), qRound(room * expected[j])) << j;
        EXPECT_EQ(list.bars()[j]->height(), 10);
        // All bars find the same shimmer scope, so they are driven from one place.
        EXPECT_EQ(QnShimmerScope::of(list.bars()[j]), list.scope());
    }
    EXPECT_EQ(list.sizeHint().height(), 8 * 28);
    EXPECT_EQ(list.scope()->label(), QStringLiteral("Loading"));
}

} // namespace
} // namespace qn
