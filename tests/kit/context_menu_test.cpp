/*
 * Drives context menus in a test window with synthetic keys, clicks and hover events, and checks
 * the focused row, the open panels, the placement and the actions that run. A test opens a menu
 * with openDtContextMenu at a global position, calls settle(), and then reads the live menu
 * through menu(), which looks at the window's topmost focus layer. Actions of the sample rows
 * append to the shared list chosen, so a test can tell what ran and in what order. Tests about row
 * building call buildMenuRows directly, without opening a menu, and delete the returned widgets
 * themselves.
 */
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_menu_reveal.h"
#include "desktop_qn/dt_shortcut_hint.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/shortcut_label.h"
#include "tests/kit/overlay_support.h"

namespace qn {
namespace {

// Fixture that fixes the two settings the expectations depend on, the platform and the motion,
// before each test and puts them back afterwards.
class ContextMenus : public test::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Pinned to non-Apple so that shortcut texts are the same on each host; the hint test
        // below expects "Ctrl+Shift+N".
        DtInteractive::setApplePlatformOverride(false);
        // With reduced motion a menu is complete at once, so its geometry can be measured right
        // after settle(). The reveal test switches this off for itself.
        setAppMotionReduced(true);
    }
    // Both settings are reached without a window or menu object, so they would carry over into
    // later tests if they stayed set. An empty override hands the platform choice back.
    void TearDown() override {
        setAppMotionReduced(false);
        DtInteractive::setApplePlatformOverride(std::nullopt);
    }

    // One menu with each kind of row the tests need. The order matters: tests take rows()[2] as
    // Mood and expect Open first, Delete last and the disabled Locked between Open and Mood. The
    // actions write to chosen through this, so they may only run while the fixture lives.
    std::vector<DtMenuEntry> sample() {
        std::vector<DtMenuEntry> mood = {
            DtMenuItem{.label = QStringLiteral("Awful"), .action = [this] { chosen << "awful"; }},
            DtMenuItem{.label = QStringLiteral("Good"), .action = [this] { chosen << "good"; }},
            DtMenuItem{.label = QStringLiteral("Great"), .action = [this] { chosen << "great"; }},
        };
        return {
            DtMenuItem{.label = QStringLiteral("Open"),
                       .action = [this] { chosen << "open"; },
                       .shortcut = primaryPair(Qt::Key_O)},
            DtMenuItem{.label = QStringLiteral("Locked"),
                       .disabledReason = QStringLiteral("Coming in a future version")},
            DtSubmenu(QStringLiteral("Mood"), mood),
            DtMenuSeparator{},
            DtMenuItem{.label = QStringLiteral("Delete"), .action = [this] { chosen << "delete"; }},
        };
    }
    // Looked up afresh on each call, so it follows whichever layer is on top now. Without a host
    // the layer is null, and tests rely on a null result here to tell that no menu is open.
    DtContextMenu *menu() const {
        DtOverlayLayer *layer = DtOverlayHost::existing(&window)
                                    ? DtOverlayHost::existing(&window)->topFocusLayer()
                                    : nullptr;
        return DtContextMenu::of(layer);
    }
    // Gives an empty string when the focus is not on a menu row, for example while the panel
    // itself holds it. Comparing with a label therefore also proves that a row has the focus.
    QString focusedLabel() const {
        auto *row = qobject_cast<DtMenuRow *>(QApplication::focusWidget());
        return row ? row->label() : QString();
    }
    QStringList chosen;
};

TEST_F(ContextMenus, KeyboardWalksTheRowsIntoASubmenuAndBack) {
    DtOverlayLayer *layer = openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(layer);
    settle();
    // The panel holds the focus until an arrow key; disabled rows are skipped.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DtContextMenu"));
    // From the panel, the first Down goes to the first row rather than past it.
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Open"));
    // Locked lies between Open and Mood, so one press moves two places in the list.
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Mood"));
    key(Qt::Key_End);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Delete"));
    key(Qt::Key_Down); // no wrap
    EXPECT_EQ(focusedLabel(), QStringLiteral("Delete"));
    key(Qt::Key_Home);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Open"));
    key(Qt::Key_Down);
    // Right on a submenu row opens the submenu and moves the focus to its first row, which
    // hovering does not do.
    key(Qt::Key_Right);
    // The count includes the root panel, so 2 means one open submenu.
    ASSERT_EQ(menu()->panels().size(), 2u);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Awful"));
    // The row that opened the submenu stays highlighted while it is open.
    auto *moodRow = qobject_cast<DtMenuRow *>(menu()->rootPanel()->rows()[2]);
    EXPECT_TRUE(moodRow->isHighlighted());
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Good"));
    // Left closes one level and goes back to the row that opened it.
    key(Qt::Key_Left);
    EXPECT_EQ(menu()->panels().size(), 1u);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Mood"));
    EXPECT_FALSE(moodRow->isSubmenuOpen());
    // Return on a submenu row opens it, just as Right does, and runs no action.
    key(Qt::Key_Return);
    ASSERT_EQ(menu()->panels().size(), 2u);
    key(Qt::Key_End);
    // Escape closes one level, then the menu.
    key(Qt::Key_Escape);
    // The first Escape took only the submenu, so the layer must still be open with the focus back
    // on Mood.
    EXPECT_TRUE(layer->isOpen());
    EXPECT_EQ(focusedLabel(), QStringLiteral("Mood"));
    // Opens the submenu a third time, goes to Great and chooses it. A choice closes all levels at
    // once, unlike Left and Escape.
    key(Qt::Key_Right);
    key(Qt::Key_End);
    key(Qt::Key_Return);
    settle();
    EXPECT_FALSE(layer->isOpen());
    // Exactly one entry: the walking, and the Return that opened Mood, must not have run anything.
    EXPECT_EQ(chosen, QStringList{"great"});
    EXPECT_EQ(QApplication::focusWidget(), pane);
}

TEST_F(ContextMenus, KeysTheMenuDoesNotUseGoToTheMenuBar) {
    // Keys in the order in which the menu hands them on, so both the set and the sequence are
    // checked.
    QList<int> passed;
    DtOverlayLayer *layer = openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)),
                                              {.onUnhandledKey = [&](QKeyEvent *e) {
                                                  passed << e->key();
                                                  return true;
                                              }});
    settle();
    // The row decides who gets Right: on Open there is no submenu to open, so the key is passed
    // on, while on Mood the menu uses it. Left is passed on only when no submenu is left to close.
    key(Qt::Key_Down);  // Open
    key(Qt::Key_Right); // an item: the bar's
    key(Qt::Key_Left);  // the top level: the bar's
    key(Qt::Key_Down);
    key(Qt::Key_Right); // Mood opens its submenu: the menu's own
    key(Qt::Key_Left);  // closes it: the menu's own
    // Of the six presses only the second and third arrive. The Down keys and the pair that opens
    // and closes Mood stay with the menu.
    EXPECT_EQ(passed, (QList<int>{Qt::Key_Right, Qt::Key_Left}));
    // Handing a key on does not close the menu by itself.
    EXPECT_TRUE(layer->isOpen());
    layer->dismiss();
}

TEST_F(ContextMenus, ASelectsMenuIsAsWideAsItsFieldAndFocusesTheChosenRow) {
    std::vector<DtMenuEntry> options = {
        DtMenuItem{.label = "Light", .action = [] {}, .checked = false},
        DtMenuItem{.label = "Dark", .action = [] {}, .checked = true}};
    // focusedRow counts from 0, so 1 is Dark. Rows are otherwise at least 300 wide, as the leading
    // slot test shows; rowMinWidth 0 lifts that, and minWidth 180 then decides the width.
    DtOverlayLayer *layer = openDtContextMenu(pane, options, pane->mapToGlobal(QPoint(50, 50)),
                                              {.focusedRow = 1, .minWidth = 180, .rowMinWidth = 0});
    settle();
    EXPECT_EQ(menu()->rootPanel()->surfaceRect().width(), 180);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Dark"));
    layer->dismiss();
}

TEST_F(ContextMenus, SeparatorsAreCleanedAndProvidedItemsLeftOut) {
    const std::vector<DtMenuEntry> entries = {DtMenuSeparator{},
                                              DtMenuItem{.label = "A", .action = [] {}},
                                              DtMenuSeparator{},
                                              DtMenuSeparator{},
                                              DtProvidedMenuItem{DtProvidedMenuItemType::services},
                                              DtMenuItem{.label = "B", .action = [] {}},
                                              DtMenuSeparator{}};
    // Traced through: the leading separator goes, A stays, the two separators become one divider,
    // the provided item gives no row, B stays and the trailing separator goes. That leaves A,
    // divider, B.
    const auto rows = buildMenuRows(pane, entries);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(qobject_cast<DtMenuRow *>(rows[0]));
    EXPECT_TRUE(qobject_cast<DtMenuDivider *>(rows[1]));
    EXPECT_EQ(rows[1]->sizeHint().height(), 9);
    EXPECT_EQ(qobject_cast<DtMenuRow *>(rows[2])->label(), "B");
    // These rows never go into a panel, so the test deletes them.
    for (QWidget *r : rows)
        delete r;
    // Separators with nothing to separate leave an empty list, not a single divider.
    EXPECT_TRUE(buildMenuRows(pane, {DtMenuSeparator{}, DtMenuSeparator{}}).empty());
}

TEST_F(ContextMenus, TheLeadingSlotIsDecidedPerLevel) {
    struct Row {
        const char *name;
        std::vector<DtMenuEntry> entries;
        // The expected value holds for each row of the level, also for those without a mark or
        // icon of their own, so that the labels line up.
        bool slot;
    };
    std::vector<DtMenuEntry> withIcon = {DtMenuItem{.label = "x", .icon = QnIcons::info}};
    // An item with checked set to false is a checkable one that is off and needs room for its
    // mark; an item that leaves checked unset asks for none. So in "one unchecked" row a gives row
    // b a slot as well.
    const Row rows[] = {
        {"plain", {DtMenuItem{.label = "a"}, DtMenuItem{.label = "b"}}, false},
        {"one unchecked",
         {DtMenuItem{.label = "a", .checked = false}, DtMenuItem{.label = "b"}},
         true},
        {"one icon",
         {DtMenuItem{.label = "a"}, DtMenuItem{.label = "b", .icon = QnIcons::info}},
         true},
        // An icon one level down does not count here.
        {"icon in a submenu", {DtMenuItem{.label = "a"}, DtSubmenu("s", withIcon)}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (QWidget *w : buildMenuRows(pane, row.entries)) {
            auto *menuRow = qobject_cast<DtMenuRow *>(w);
            ASSERT_TRUE(menuRow);
            EXPECT_EQ(menuRow->hasLeadingSlot(), row.slot);
            // The default minimum width applies even to one-letter labels like these.
            EXPECT_GE(menuRow->sizeHint().width(), 300);
            EXPECT_EQ(menuRow->sizeHint().height(), 28);
            // The loop walks a list of pointers, so deleting the widget does not disturb the
            // iteration.
            delete w;
        }
    }
}

TEST_F(ContextMenus, DisabledRowsShowTheirReasonAndShortcutsTheirHint) {
    // The action decides whether a row is enabled. The first item has one, so its reason is
    // ignored; the second has none, so its row is disabled and shows the reason as a tooltip.
    std::vector<DtMenuEntry> entries = {
        DtMenuItem{.label = "Enabled",
                   .action = [] {},
                   .shortcut = primaryPair(Qt::Key_N, true),
                   .disabledReason = QStringLiteral("never shown")},
        DtMenuItem{.label = "Disabled", .disabledReason = QStringLiteral("Locked")}};
    const auto rows = buildMenuRows(pane, entries);
    auto *enabled = qobject_cast<DtMenuRow *>(rows[0]);
    auto *disabled = qobject_cast<DtMenuRow *>(rows[1]);
    EXPECT_EQ(DtTooltip::of(enabled), nullptr);
    ASSERT_TRUE(DtTooltip::of(disabled));
    EXPECT_EQ(DtTooltip::of(disabled)->message(), QStringLiteral("Locked"));
    EXPECT_FALSE(disabled->isEnabledRow());
    // Without a focus policy the row cannot be focused by Tab or a click either, which matches the
    // arrow keys passing over it.
    EXPECT_EQ(disabled->focusPolicy(), Qt::NoFocus);
    auto *hint = qobject_cast<DtShortcutHint *>(enabled->shortcutHint());
    ASSERT_TRUE(hint);
    // The second argument of primaryPair adds Shift; the primary modifier is Ctrl because the
    // fixture pins the platform.
    EXPECT_EQ(hint->text(), QStringLiteral("Ctrl+Shift+N"));
    for (QWidget *r : rows)
        delete r;
}

TEST_F(ContextMenus, ThePanelStaysInsideTheWindowAtEachEdge) {
    struct Row {
        const char *name;
        QPoint at;
    };
    // The points are in the pane's coordinates and are compared below with window coordinates,
    // which works because both have the same origin. Each point but the first leaves too little
    // room on at least one side, or lies outside the window.
    const Row rows[] = {{"middle", {400, 300}},
                        {"right edge", {990, 300}},
                        {"bottom edge", {400, 680}},
                        {"corner", {999, 699}},
                        {"outside left", {-50, -50}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DtOverlayLayer *layer = openDtContextMenu(pane, sample(), pane->mapToGlobal(row.at));
        settle();
        DtMenuPanel *panel = menu()->rootPanel();
        // The panel widget is larger than what it shows, since it has a margin for the shadow. The
        // visible surface is measured instead, moved into window coordinates.
        const QRect surface(panel->mapTo(&window, panel->surfaceRect().topLeft()),
                            panel->surfaceRect().size());
        EXPECT_GE(surface.left(), 8);
        EXPECT_GE(surface.top(), 8);
        // QRect::right() is the last pixel inside, so 1 is added to get the edge: a surface at 400
        // that is 300 wide has right() 699 and its edge at 700. The menu keeps 8 pixels from each
        // side.
        EXPECT_LE(surface.right() + 1, window.width() - 8);
        EXPECT_LE(surface.bottom() + 1, window.height() - 8);
        if (row.at == QPoint(400, 300))
            EXPECT_EQ(surface.topLeft(), row.at);
        if (row.at == QPoint(990, 300)) // flipped to the pointer's left
            EXPECT_EQ(surface.right() + 1, 990);
        if (row.at == QPoint(400, 680)) // flipped above the pointer
            EXPECT_EQ(surface.bottom() + 1, 680);
        // A submenu near the right edge opens on the left of its parent.
        auto *mood = qobject_cast<DtMenuRow *>(panel->rows()[2]);
        // Opened by a direct call, which returns the panel to measure.
        DtMenuPanel *sub = menu()->openSubmenu(mood, true);
        const QRect subSurface(sub->mapTo(&window, sub->surfaceRect().topLeft()),
                               sub->surfaceRect().size());
        EXPECT_LE(subSurface.right() + 1, window.width() - 8);
        // The left bound matters too, because a submenu put on the left of its parent could run
        // out on that side.
        EXPECT_GE(subSurface.left(), 8);
        // Beside its parent: on the right when it fits, else on the left.
        if (surface.right() + 1 + subSurface.width() <= window.width() - 8)
            EXPECT_EQ(subSurface.left(), surface.right() + 1);
        else
            EXPECT_EQ(subSurface.right() + 1, surface.left());
        // Closed before the next point, so that menu() finds the new menu and not this one.
        layer->dismiss();
        settle();
    }
}

TEST_F(ContextMenus, PressingTheOpenerClosesTheMenuAndItsClickDoesNotReopenIt) {
    int opened = 0;
    auto *card = new DtButton(DtButtonKind::secondary, QStringLiteral("Account"), pane);
    card->setGeometry(20, 20, 200, 40);
    card->show();
    card->setOnPressed([&] {
        // Only calls that return a layer are counted; a callback that runs but gets no menu leaves
        // the count alone. The point (0, 40) is the card's lower left corner, as the card is 40
        // high.
        if (openDtContextMenu(card, sample(), card->mapToGlobal(QPoint(0, 40))))
            ++opened;
    });
    const QPoint mid = card->rect().center();
    QTest::mouseClick(card, Qt::LeftButton, {}, mid);
    settle();
    EXPECT_EQ(opened, 1);
    // The next click only tests closing if a menu is open now, so the test stops here otherwise.
    ASSERT_TRUE(menu());
    // The press closes the menu; the click it starts opens nothing.
    QTest::mouseClick(card, Qt::LeftButton, {}, mid);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(menu());
    // The next click opens it again.
    QTest::mouseClick(card, Qt::LeftButton, {}, mid);
    settle();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(menu());
}

TEST_F(ContextMenus, ASecondaryPressElsewhereClosesAndOpensTheOtherMenu) {
    auto *rowA = new DtInteractive(pane);
    auto *rowB = new DtInteractive(pane);
    rowA->setGeometry(0, 400, 300, 30);
    rowB->setGeometry(600, 100, 300, 30);
    rowA->show();
    rowB->show();
    // Guarded pointers, because a closed layer may be deleted while events are processed. Below, a
    // null pointer and a closed layer both count as closed.
    QPointer<DtOverlayLayer> a, b;
    rowA->setOnContextRequest([&](QPoint at) { a = openDtContextMenu(rowA, sample(), at); });
    rowB->setOnContextRequest([&](QPoint at) { b = openDtContextMenu(rowB, sample(), at); });
    QTest::mousePress(rowA, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(rowA, Qt::RightButton, {}, QPoint(10, 10));
    settle();
    ASSERT_TRUE(a && a->isOpen());
    // A single press does two things: it closes A's menu and still reaches rowB, which asks for
    // its own. No extra click is needed in between.
    QTest::mousePress(rowB, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(rowB, Qt::RightButton, {}, QPoint(10, 10));
    settle();
    EXPECT_TRUE(!a || !a->isOpen());
    ASSERT_TRUE(b && b->isOpen());
    b->dismiss();
}

TEST_F(ContextMenus, ChoosingClosesFirstThenRunsAndFocusGoesBack) {
    auto *opener = new DtButton(DtButtonKind::secondary, QStringLiteral("Opener"), pane);
    opener->setOnPressed([] {});
    opener->show();
    opener->setFocus(Qt::TabFocusReason);
    // Starts true, so the check below fails both when the action never runs and when it runs with
    // the menu still open.
    bool openWhileRunning = true;
    // Declared before the entries because the action refers to it. It is read only when the row is
    // clicked, after openDtContextMenu has filled it in.
    DtOverlayLayer *layer = nullptr;
    std::vector<DtMenuEntry> entries = {
        DtMenuItem{.label = "Run", .action = [&] { openWhileRunning = layer->isOpen(); }}};
    layer = openDtContextMenu(opener, entries, opener->mapToGlobal(QPoint(0, 0)));
    settle();
    auto *row = qobject_cast<DtMenuRow *>(menu()->rootPanel()->rows()[0]);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    EXPECT_FALSE(openWhileRunning);
    EXPECT_EQ(QApplication::focusWidget(), opener);
}

TEST_F(ContextMenus, HoverOpensSubmenusAndMovesTheHighlight) {
    openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    settle();
    auto rows = menu()->rootPanel()->rows();
    auto hover = [](QWidget *w) {
        // The enter event is sent straight to the row, with its local, scene and global positions,
        // so the test does not depend on where the real pointer is.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    };
    // Hovering opens the submenu but leaves the focus on Mood, whereas the Right key would move it
    // to Awful.
    hover(rows[2]);
    EXPECT_EQ(menu()->panels().size(), 2u);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Mood"));
    // Hovering another row of the parent closes the submenu again and takes the focus along.
    hover(rows[0]);
    EXPECT_EQ(menu()->panels().size(), 1u);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Open"));
    EXPECT_TRUE(qobject_cast<DtMenuRow *>(rows[0])->isHighlighted());
}

TEST_F(ContextMenus, TheRevealGrowsAndFadesInUnlessMotionIsReduced) {
    // Reduced motion (the fixture's): complete at once.
    openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    settle();
    EXPECT_EQ(menu()->rootPanel()->reveal(), 1.0);
    EXPECT_FALSE(menu()->rootPanel()->isRevealRunning());
    key(Qt::Key_Escape);
    settle();
    // Has to change before the menu opens, since the reveal is already running when the call
    // returns.
    setAppMotionReduced(false);
    openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    // Read without settle() in between, so that the reveal is still near its start.
    DtMenuPanel *panel = menu()->rootPanel();
    EXPECT_TRUE(panel->isRevealRunning());
    EXPECT_LT(panel->reveal(), 0.5);
    // The full surface is the size hint less the shadow margin above and below; while the reveal
    // runs the surface is shorter than that.
    EXPECT_LT(panel->surfaceRect().height(),
              panel->sizeHint().height() - 2 * DtMenuPanel::kShadowMargin);
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isRevealRunning(); }));
    EXPECT_EQ(panel->reveal(), 1.0);

    // The curves themselves.
    EXPECT_EQ(menuRevealHeightFactor(0.0), 0.0);
    EXPECT_EQ(menuRevealHeightFactor(1.0), 1.0);
    EXPECT_GT(menuRevealHeightFactor(0.3), 0.6); // fast start, slow end
    // The arguments are the row's index, the number of rows and the progress. Rows fade in one
    // after another: of five, the first is fully visible at 0.4, before the last has begun.
    EXPECT_EQ(menuRevealItemOpacity(0, 5, 0.0), 0.0);
    EXPECT_EQ(menuRevealItemOpacity(4, 5, 0.6), 0.0); // the last row starts at 0.6
    EXPECT_GT(menuRevealItemOpacity(4, 5, 0.8), 0.0);
    EXPECT_EQ(menuRevealItemOpacity(0, 5, 0.4), 1.0);
    // A menu with a single row has nothing to stagger, and the row keeps the timing of a first
    // row.
    EXPECT_EQ(menuRevealItemOpacity(0, 1, 0.4), 1.0);
    // Progress 0.1 gives 0.3, three times as much; at that pace 0.5 would give 1.5, so the factor
    // is capped at 1. The comparison allows for rounding, since 0.1 times 3 is not exactly 0.3 in
    // floating point.
    EXPECT_DOUBLE_EQ(menuRevealStyleFactor(0.1), 0.3);
    EXPECT_EQ(menuRevealStyleFactor(0.5), 1.0);
}

TEST_F(ContextMenus, OutsidePressesCloseTheMenuAndStillReachTheirTarget) {
    int taps = 0;
    auto *other = new DtButton(DtButtonKind::secondary, QStringLiteral("Other"), pane);
    other->setGeometry(600, 600, 100, 32);
    other->setOnPressed([&] { ++taps; });
    other->show();
    DtOverlayLayer *layer = openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    settle();
    // Unlike a press on the menu's own opener, this click is not swallowed: it closes the menu and
    // also counts as a tap on the button.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_FALSE(layer->isOpen());
    EXPECT_EQ(taps, 1);
}

TEST_F(ContextMenus, AResizedWindowClosesTheMenu) {
    // Guarded because the layer may be gone by the time it is checked; either outcome means the
    // menu closed.
    QPointer<DtOverlayLayer> layer =
        openDtContextMenu(pane, sample(), pane->mapToGlobal(QPoint(100, 100)));
    settle();
    window.resize(800, 600);
    settle();
    EXPECT_TRUE(!layer || !layer->isOpen());
}

} // namespace
} // namespace qn
