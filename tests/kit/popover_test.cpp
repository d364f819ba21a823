/*
 * Checks where a popover's panel lands and what the awaiting caller gets back. A table feeds plain
 * rectangles to dtPopoverRect, so the placement rules are tested without opening a window. Two
 * fixture tests then open real popovers from a coroutine that suspends in showDtPopover. Meanwhile
 * the test drives the window, ends the popover with a value or with a press outside, and waits
 * until the coroutine has stored its answer.
 */
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_popover.h"
#include "tests/kit/overlay_support.h"

namespace qn {
namespace {

// Area 1000 × 700, width 300, max height 480 unless a row says otherwise.
TEST(PopoverPlacement, BelowAboveAndClampedAtEachEdge) {
    // Rectangles read x, y, width, height. In the first row the anchor ends at 100 + 30 = 130, so
    // the panel starts 4 px lower, at 134.
    struct Row {
        const char *name;
        QRect anchor;
        QSize area;
        double width;
        double maxHeight;
        int contentHeight;
        QRect expected;
    };
    const QSize area(1000, 700);
    // The sides keep an 8 px margin too: the "right edge" panel starts at 1000 − 8 − 300 = 692. A
    // 250 px window leaves 250 − 16 = 234 of width, and a 10 px one gives 0 rather than a negative
    // width.
    const Row rows[] = {
        {"below", {100, 100, 80, 30}, area, 300, 480, 200, {100, 134, 300, 200}},
        // Near the bottom with room above: the panel's bottom 4 px above the anchor.
        {"above", {100, 600, 80, 30}, area, 300, 480, 200, {100, 396, 300, 200}},
        // Room on neither side: below, clamped to end 8 px above the bottom.
        {"neither, clamped", {100, 300, 80, 30}, area, 300, 480, 400, {100, 292, 300, 400}},
        // Taller than the window allows: the height shrinks to H − 16 and starts at 8.
        {"taller than the window",
         {100, 300, 80, 30},
         {1000, 300},
         300,
         480,
         900,
         {100, 8, 300, 284}},
        {"right edge", {950, 100, 40, 30}, area, 300, 480, 100, {692, 134, 300, 100}},
        {"left of 8", {2, 100, 40, 30}, area, 300, 480, 100, {8, 134, 300, 100}},
        {"top edge, above impossible", {100, 2, 40, 30}, area, 300, 480, 100, {100, 36, 300, 100}},
        {"narrow window", {10, 100, 40, 30}, {250, 700}, 300, 480, 100, {8, 134, 234, 100}},
        {"no width at all", {10, 100, 40, 30}, {10, 700}, 300, 480, 100, {8, 134, 0, 100}},
        // Neither fits: below, pulled up to end 8 px above the bottom.
        {"max height", {100, 100, 80, 30}, area, 360, 560, 900, {100, 132, 360, 560}},
        {"low window default max",
         {100, 10, 80, 30},
         {1000, 400},
         300,
         480,
         900,
         {100, 8, 300, 384}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dtPopoverRect(row.anchor, row.area, row.width, row.maxHeight, row.contentHeight),
                  row.expected);
    }
}

class Popovers : public test::OverlayWindow {};

// Content with a known height hint, which the panel's expected height rests on. The hinted width
// of 100 loses to the width option: the first popover below is 320 wide.
class FixedContent : public QWidget {
public:
    explicit FixedContent(int h)
        : m_h(h) {}
    QSize sizeHint() const override { return {100, m_h}; }
    int m_h;
};

TEST_F(Popovers, OpensNextToTheAnchorAndAnswersWithTheContentsValue) {
    setAppMotionReduced(true);
    auto *anchor = new DtButton(DtButtonKind::secondary, QStringLiteral("Mood"), pane);
    anchor->setGeometry(100, 620, 80, 32);
    anchor->show();
    QPointer<QWidget> built;
    // The outer optional tells whether the coroutine has finished, the inner one whether the
    // popover closed with a value.
    std::optional<std::optional<QVariant>> answer;
    // The inner lambda captures nothing and takes pointers as parameters: a coroutine's frame
    // keeps its parameters across the suspension, while captures would die with the temporary
    // lambda.
    auto run = [&answer, &anchor, &built]() -> QCoro::Task<> {
        return [](auto *answer, auto *anchor, auto *built) -> QCoro::Task<> {
            *answer = co_await showDtPopover(
                *anchor, QRect((*anchor)->mapToGlobal(QPoint(0, 0)), (*anchor)->size()),
                [&](QWidget *context) {
                    auto *content = new FixedContent(200);
                    *built = content;
                    // The builder's context carries the caller's palette.
                    EXPECT_EQ(themePaletteOf(context), themePaletteOf(*anchor));
                    return content;
                },
                {.semanticLabel = QStringLiteral("Mood"), .width = 320});
        }(&answer, &anchor, &built);
    };
    // The returned task is dropped. A QCoro task starts at once, so this call already opens the
    // popover.
    run();
    settle();
    ASSERT_TRUE(built);
    auto *frame = qobject_cast<DtPopoverFrame *>(host()->topFocusLayer()->content());
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->animates());
    EXPECT_EQ(frame->accessibleName(), QStringLiteral("Mood"));
    // No room below: above, 4 px over the anchor.
    EXPECT_EQ(frame->panelGeometry(), QRect(100, 620 - 4 - 200, 320, 200));
    // The window shrinks under the anchor: the panel stays inside it.
    window.resize(1000, 500);
    settle();
    // Neither side has room now, so the panel ends 8 px above the new bottom edge, with its top at
    // 292.
    EXPECT_EQ(frame->panelGeometry(), QRect(100, 500 - 8 - 200, 320, 200));
    // The popover is found from the content widget the builder returned; the frame isn't needed to
    // close it.
    closeDtPopover(built, QStringLiteral("great"));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QVariant>(QStringLiteral("great")));
    // The setting is shared by the whole application, and the next test expects a popover that
    // animates.
    setAppMotionReduced(false);
}

TEST_F(Popovers, APressOutsideDismissesWithoutAValueAndReachesNothingBeneath) {
    int taps = 0;
    auto *beneath = new DtButton(DtButtonKind::secondary, QStringLiteral("Beneath"), pane);
    beneath->setGeometry(700, 600, 100, 32);
    beneath->setOnPressed([&] { ++taps; });
    beneath->show();
    std::optional<std::optional<QVariant>> answer;
    auto run = [this, &answer]() -> QCoro::Task<> {
        return [](auto *self, auto *answer) -> QCoro::Task<> {
            *answer = co_await showDtPopover(
                self->pane, QRect(self->pane->mapToGlobal(QPoint(50, 50)), QSize(40, 20)),
                [](QWidget *) { return new FixedContent(100); }, {});
        }(this, &answer);
    };
    run();
    settle();
    auto *frame = qobject_cast<DtPopoverFrame *>(host()->topFocusLayer()->content());
    EXPECT_TRUE(frame->animates());
    // The press waits until the panel is fully revealed, so it doesn't land in the middle of the
    // opening animation.
    ASSERT_TRUE(test::waitUntil([&] { return frame->reveal() >= 1.0; }));
    DtOverlayLayer *layer = host()->topFocusLayer();
    EXPECT_EQ(layer->barrierColour().alpha(), 0);
    // The point falls inside the button's rectangle, 700 to 799 by 600 to 631. A press that leaked
    // through the transparent barrier would raise taps.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(720, 610));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    // The coroutine has finished, so this compares the inner optional: dismissed, with no value.
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(taps, 0);
}

} // namespace
} // namespace qn
