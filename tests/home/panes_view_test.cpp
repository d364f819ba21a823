#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include "app/editor/editor_page.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/home/calendar_pane.h"
#include "app/home/home_layout.h"
#include "app/home/home_panes.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/month_calendar.h"
#include "app/home/sidebar_view.h"
#include "app/home/timeline_list_view.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/platform_services.h"
#include "app/shell/window_controller.h"
#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_animated_value.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_collapsible_section.h"
#include "desktop_qn/dt_count_badge.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_shortcut_manager.h"
#include "desktop_qn/dt_sidebar_item.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/dt_virtual_list.h"
#include "desktop_qn/keyboard_mode.h"
#include "engine/binary_messenger.h"
#include "tests/home/home_fixture.h"
#include "tests/home/panes_fixture.h"

namespace qn {
namespace {

// The pointer put as the platform puts it: the window gets the move, and QCursor::pos()
// answers the place from then on (the offscreen platform included).
void putPointer(QPoint global) {
    QCursor::setPos(global);
    QApplication::processEvents();
}

void wheelAt(QWidget *viewport, QPoint local, int notches) {
    QWheelEvent event(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    QApplication::processEvents();
}

// --- sidebar split -------------------------------------------------------------------

TEST(SidebarSplit, TheSidebarYieldsToTheContentDownToItsMinimum) {
    struct Case {
        double window, width, visibility, expectWidth, expectShown;
        bool divider, handle;
    };
    const Case cases[] = {
        {1200, 260, 1, 260, 260, true, true}, {742, 260, 1, 260, 260, true, true},
        {700, 260, 1, 218, 218, true, true},  // 42 too much
        {650, 260, 1, 200, 200, true, true},  // stops at the minimum
        {1200, 100, 1, 200, 200, true, true}, // clamped up
        {1200, 900, 1, 480, 480, true, true}, // clamped down
        {700, 260, 0, 260, 0, false, false},  // hidden: nothing to yield
    };
    for (const Case &c : cases) {
        const SidebarSplitGeometry g =
            sidebarSplitGeometry(c.window, c.width, std::nullopt, c.visibility);
        SCOPED_TRACE(testing::Message() << c.window << " " << c.width << " " << c.visibility);
        EXPECT_DOUBLE_EQ(g.width, c.expectWidth);
        EXPECT_DOUBLE_EQ(g.shown, c.expectShown);
        EXPECT_EQ(g.divider, c.divider);
        EXPECT_EQ(g.handle, c.handle);
    }
    // Half way through the slide the handle is not there yet, the divider is.
    const auto half = sidebarSplitGeometry(1200, 260, std::nullopt, 0.5);
    EXPECT_FALSE(half.handle);
    EXPECT_TRUE(half.divider);
    EXPECT_NEAR(half.shown, 130, 20);
}

TEST(SidebarSplit, DraggingClampsCollapsesAndHandsTheWidthOnce) {
    std::vector<double> widths;
    std::vector<bool> visibility;
    // The split takes both views as its own.
    SidebarSplit split(
        new QWidget, new QWidget,
        {[&](double w) { widths.push_back(w); }, [&](bool v) { visibility.push_back(v); }}, 260,
        true);
    split.resize(1200, 800);
    split.dragStart();
    split.dragUpdate(-100); // 160: kept at the minimum
    EXPECT_EQ(split.dragWidth(), 200);
    split.dragUpdate(-10); // 150 < 152: the sidebar goes
    EXPECT_TRUE(split.collapsedByDrag());
    split.dragUpdate(300); // coming back in the same drag changes nothing
    split.dragEnd();
    EXPECT_EQ(visibility, std::vector<bool>{false});
    EXPECT_TRUE(widths.empty());

    split.setInputs(250, true); // a new width drops what the last drag left
    EXPECT_EQ(split.dragWidth(), std::nullopt);
    split.dragStart();
    split.dragUpdate(50);
    split.dragEnd();
    EXPECT_EQ(widths, std::vector<double>{300});
    split.dragStart(); // a drag that never moves hands nothing
    split.dragEnd();
    EXPECT_EQ(widths.size(), 1u);
    split.setInputs(300, true); // the persisted width comes back: the drag width goes
    EXPECT_EQ(split.dragWidth(), std::nullopt);
}

// --- timeline list view --------------------------------------------------------------

struct TimelineViewTest : test::PanesJournal {
    test::TempSettings settings;
    QWidget root;
    std::unique_ptr<HomeLayout> layout;
    std::unique_ptr<TimelineController> timeline;
    TimelineListView *view = nullptr;
    std::vector<std::int64_t> ids; // newest first

    void SetUp() override {
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(400, 600);
        layout = std::make_unique<HomeLayout>(settings.store(), HomeSection::timeline);
    }
    void TearDown() override {
        delete view;
        timeline.reset();
    }
    // 20 days with two entries and then single-entry days: the first page of 60 entries
    // is 100 rows.
    void fill(int entriesCount) {
        QDate day(2026, 3, 9);
        int n = 0;
        std::vector<std::int64_t> made;
        for (int d = 0; n < entriesCount; ++d, day = day.addDays(-1)) {
            const int perDay = d < 20 ? 2 : 1;
            for (int k = 0; k < perDay && n < entriesCount; ++k, ++n)
                made.push_back(
                    addEntry(LocalDateTime(day, QTime(20 - k, 0)), QStringLiteral("e%1").arg(n)));
        }
        ids = made;
    }
    void start() {
        timeline = std::make_unique<TimelineController>(timelineServices());
        timeline->add(TimelineStarted{});
        ASSERT_TRUE(
            test::settle([&] { return timeline->state().status == TimelineListStatus::ready; }));
        view = new TimelineListView(*timeline, *layout, &root);
        view->setGeometry(root.rect());
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        test::settle([] { return false; }, 50);
    }
    const TimelineState &s() const { return timeline->state(); }
};

TEST_F(TimelineViewTest, PagingStartsFifteenRowsBeforeTheEnd) {
    fill(90);
    start();
    ASSERT_EQ(s().rows->size(), 100u);
    ASSERT_TRUE(s().hasMore);
    const int before = view->nextPageRequests();
    const int resets = view->model()->resets();
    view->rowPainted(84);
    test::settle([] { return false; }, 30);
    EXPECT_EQ(view->nextPageRequests(), before);
    EXPECT_EQ(pagesExpected, 0);
    const int reads = pageReads;
    view->rowPainted(85);
    // The store is told in the frame, before the page is asked for after it.
    EXPECT_EQ(pagesExpected, 1);
    EXPECT_EQ(pageReadsWhenExpected, reads);
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 90; }));
    EXPECT_EQ(view->nextPageRequests(), before + 1);
    EXPECT_EQ(pageReads, reads + 1);
    EXPECT_EQ(pagesExpected, 1);
    // The new page is an insertion, not a reset, and the offsets grew only at the tail.
    EXPECT_EQ(view->model()->resets(), resets);
    EXPECT_EQ(view->rowOffsets().size(), s().rows->size());
}

TEST_F(TimelineViewTest, OnlyRowsOnScreenArePainted) {
    fill(60);
    start();
    view->list()->resetPaintedRows();
    view->list()->viewport()->repaint();
    const int visible =
        view->list()->viewport()->height() / int(view->metrics().entryRowHeight) + 3;
    EXPECT_GT(view->list()->paintedRows(), 0);
    EXPECT_LE(view->list()->paintedRows(), visible);
}

TEST_F(TimelineViewTest, RevealingTheFirstEntryOfADayShowsItsHeaderToo) {
    fill(60);
    start();
    // Scroll to the bottom, then open the first entry of the third day.
    QScrollBar *bar = view->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const std::int64_t target = ids[4]; // days 0 and 1 hold ids[0..3]
    layout->openEntry(target);
    int row = -1;
    for (std::size_t r = 0; r < s().rows->size(); ++r)
        if (const auto *e = std::get_if<TimelineEntryRow>((*s().rows)[r].get());
            e && e->entry.entry.id == target)
            row = int(r);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(std::holds_alternative<TimelineDayHeaderRow>(*(*s().rows)[std::size_t(row - 1)]));
    ASSERT_TRUE(test::settle(
        [&] { return bar->value() == int(view->rowOffsets()[std::size_t(row - 1)]); }));
}

// A list made for an entry opened elsewhere (the calendar) may be asked to reveal it
// before it is on screen: the row and its day's header are shown once the list has its size.
TEST_F(TimelineViewTest, AnEntryOpenedBeforeTheListIsShownIsRevealedWithItsHeader) {
    fill(60);
    const std::int64_t target = ids[40]; // the first entry of its day
    layout->openEntry(target);
    timeline = std::make_unique<TimelineController>(timelineServices());
    timeline->add(TimelineStarted{});
    ASSERT_TRUE(
        test::settle([&] { return timeline->state().status == TimelineListStatus::ready; }));
    view = new TimelineListView(*timeline, *layout, &root);
    view->setGeometry(root.rect());
    test::settle([] { return false; }, 50); // the reveal asked for runs while hidden
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    int row = -1;
    for (std::size_t r = 0; r < s().rows->size(); ++r)
        if (const auto *e = std::get_if<TimelineEntryRow>((*s().rows)[r].get());
            e && e->entry.entry.id == target)
            row = int(r);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(std::holds_alternative<TimelineDayHeaderRow>(*(*s().rows)[std::size_t(row - 1)]));
    // The reveal runs once the shown list is laid out.
    test::settle([&] {
        const QRect shown = view->list()->viewport()->rect();
        return shown.contains(view->list()->visualRect(view->model()->index(row - 1))) &&
               shown.contains(view->list()->visualRect(view->model()->index(row)));
    });
    const QRect shown = view->list()->viewport()->rect();
    for (const int r : {row - 1, row}) {
        const QRect rect = view->list()->visualRect(view->model()->index(r));
        EXPECT_TRUE(shown.contains(rect)) << "row " << r << " at " << rect.y() << ".."
                                          << rect.bottom() << ", shown 0.." << shown.bottom();
    }
}

TEST_F(TimelineViewTest, AnOpenRequestBelowTheLoadedPagesWaitsForItsPage) {
    fill(130);
    start();
    const std::int64_t beyond = ids[100];
    layout->openEntry(beyond);
    ASSERT_TRUE(test::settle([&] { return view->pendingScrollEntryId() == beyond; }));
    for (int page = 0; page < 2 && s().indexOfEntry(beyond) < 0; ++page) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    ASSERT_TRUE(test::settle([&] { return !view->pendingScrollEntryId(); }));
    const QScrollBar *bar = view->list()->verticalScrollBar();
    ASSERT_TRUE(test::settle([&] { return bar->value() > 0; }));
}

TEST_F(TimelineViewTest, ArrowDownOnTheLastLoadedEntryOpensTheOneAfterItsPage) {
    fill(70);
    start();
    layout->openEntry(s().entries->back().entry.id);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(view->handleTimelineKey(&down));
    EXPECT_EQ(view->pendingOpenAfterEntryId(), ids[59]);
    ASSERT_TRUE(test::settle([&] { return layout->openEntryId() == ids[60]; }));
    EXPECT_FALSE(view->pendingOpenAfterEntryId());
    // Up on the first entry: handled, nothing moves; Enter without HomeActions is not consumed.
    layout->openEntry(ids[0]);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(view->handleTimelineKey(&up));
    EXPECT_EQ(layout->openEntryId(), ids[0]);
    layout->openEntry(std::nullopt);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(view->handleTimelineKey(&enter));
    EXPECT_TRUE(view->handleTimelineKey(&up)); // nothing open: the first entry
    EXPECT_EQ(layout->openEntryId(), ids[0]);
}

TEST_F(TimelineViewTest, ClearingTheSearchCancelsThePendingQuery) {
    fill(5);
    start();
    auto *field = qobject_cast<QLineEdit *>(view->searchEditor());
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    field->clear();
    test::settle([] { return false; }, 400);
    // "ab" never reached the controller: the empty text went at once and the timer died.
    EXPECT_EQ(s().filter.text, QString());
    EXPECT_EQ(pageReads, 1);
    QTest::keyClicks(field, QStringLiteral("e1"));
    ASSERT_TRUE(test::settle([&] { return s().filter.text == "e1"; }));
}

// A filter change moves the tag menu's check and leaves its options as they were made:
// with thousands of tags, making them again took most of a frame.
TEST_F(TimelineViewTest, AFilterChangeKeepsTheTagMenusOptions) {
    const std::int64_t walk = addTag(QStringLiteral("walk"));
    addTag(QStringLiteral("rain"));
    fill(5);
    start();
    auto *chip = view->findChild<DtSelectField *>(QStringLiteral("timeline-filter-tag"));
    ASSERT_TRUE(chip);
    ASSERT_TRUE(test::settle([&] { return chip->choices().size() == 3; }));
    const DtSelectChoice *options = chip->choices().data();
    const QString anyTag = chip->chosenLabel();
    EntryFilter walks;
    walks.tagId = walk;
    timeline->add(TimelineFilterChanged{walks});
    ASSERT_TRUE(test::settle([&] { return chip->chosenLabel() == QStringLiteral("walk"); }));
    EXPECT_TRUE(chip->isActive());
    EntryFilter moody;
    moody.mood = QnMood::good;
    timeline->add(TimelineFilterChanged{moody});
    ASSERT_TRUE(test::settle([&] { return chip->chosenLabel() == anyTag; }));
    EXPECT_FALSE(chip->isActive());
    EXPECT_EQ(chip->choices().data(), options);
    EXPECT_EQ(chip->choices().size(), 3u);
}

TEST_F(TimelineViewTest, FilterChipsWrapInsteadOfCuttingTheirLabels) {
    fill(5);
    start();
    const QWidget *chips[] = {
        view->findChild<QWidget *>(QStringLiteral("timeline-filter-mood")),
        view->findChild<QWidget *>(QStringLiteral("timeline-filter-tag")),
        view->findChild<QWidget *>(QStringLiteral("timeline-filter-photos")),
    };
    for (const QWidget *chip : chips)
        ASSERT_TRUE(chip);
    auto below = [&](const QWidget *w) { return w->mapTo(view, QPoint(0, w->height())).y(); };
    // The list pane at its narrowest and at a wide width: every label whole, nothing over
    // the list below.
    const auto laidOut = [&](int width) {
        int lowest = 0;
        for (const QWidget *chip : chips) {
            if (chip->width() < chip->sizeHint().width() ||
                chip->mapTo(view, QPoint(chip->width(), 0)).x() > width - 8)
                return false;
            lowest = std::max(lowest, below(chip));
        }
        return view->list()->mapTo(view, QPoint(0, 0)).y() >= lowest;
    };
    for (const int width : {220, 300, 600}) {
        view->setGeometry(0, 0, width, 600);
        // The layout runs on a posted request; what it ends in is checked below.
        test::settle([&] { return laidOut(width); });
        int lowest = 0;
        for (const QWidget *chip : chips) {
            EXPECT_GE(chip->width(), chip->sizeHint().width())
                << qPrintable(chip->objectName()) << " at " << width;
            EXPECT_LE(chip->mapTo(view, QPoint(chip->width(), 0)).x(), width - 8);
            lowest = std::max(lowest, below(chip));
        }
        EXPECT_GE(view->list()->mapTo(view, QPoint(0, 0)).y(), lowest) << "at " << width;
    }
    // With room for all three they share one line.
    EXPECT_EQ(chips[0]->y(), chips[2]->y());
}

TEST(StatusChips, BothTextsStayWholeWhileTheyFit) {
    QWidget root;
    installLocalization(&root, LocaleId{"de", {}});
    StatusChips chips(&root);
    chips.setInputs(2000, std::nullopt, false);
    ASSERT_FALSE(chips.accountText().isEmpty());
    // The list pane's width: room for both, though the note is longer than half.
    chips.resize(330, 32);
    EXPECT_EQ(chips.shownTexts(), std::make_pair(chips.countText(), chips.accountText()));
    // Narrower: the short count keeps its width, the note is cut.
    chips.resize(230, 32);
    const auto [count, account] = chips.shownTexts();
    EXPECT_EQ(count, chips.countText());
    EXPECT_TRUE(account.endsWith(QChar(0x2026))) << qPrintable(account);
}

TEST_F(TimelineViewTest, UserTextsAreShownAsTyped) {
    const auto tag = addTag(QStringLiteral("<b>bold</b> & co"));
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("<i>title</i>"), std::nullopt, {tag});
    start();
    const auto *entry = std::get_if<TimelineEntryRow>(s().rows->at(1).get());
    ASSERT_TRUE(entry);
    const QString label =
        view->model()->data(view->model()->index(1), Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(label.contains("<i>title</i>")) << label.toStdString();
    EXPECT_TRUE(label.contains("<b>bold</b> & co"));

    SidebarTagsController tagsController(sidebarServices());
    tagsController.add(SidebarTagsStarted{});
    ASSERT_TRUE(test::settle([&] { return tagsController.state().loaded; }));
    SidebarView sidebar(tagsController, {}, &root);
    ASSERT_TRUE(test::settle([&] { return sidebar.tagRow(tag) != nullptr; }));
    EXPECT_EQ(sidebar.tagRow(tag)->label(), "<b>bold</b> & co");
}

// n tags named "tag " and their number in `digits` digits, each used i % every times,
// and sidebar services that list them as they are.
TagList numberedTags(int n, int digits, int every) {
    TagList list;
    for (int i = 0; i < n; ++i) {
        list.tags.push_back(Tag{i + 1,
                                QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0')),
                                QStringLiteral("tag %1").arg(i, digits, 10, QLatin1Char('0')),
                                {}});
        list.counts[i + 1] = i % every;
    }
    return list;
}
SidebarTagsParts servingTags(TagList list) {
    SidebarTagsParts services;
    services.watchJournal = [](std::function<void()>) { return Subscription(); };
    services.listTags = [list]() -> QCoro::Task<TagList> {
        return [](auto list) -> QCoro::Task<TagList> {
            TagList copy = list;
            co_return copy;
        }(list);
    };
    services.saveTag = [](SaveTagRequest) -> QCoro::Task<SaveTagResult> { co_return {}; };
    services.deleteTag = [](std::int64_t) -> QCoro::Task<bool> { co_return false; };
    return services;
}

// Tags that arrive after the sidebar is shown are drawn in their place in the first frame
// that shows any of them: no frame laid out halfway, with the section squeezed, its
// header moved up and its first row cut.
TEST(SidebarTags, TagsThatArriveAreDrawnLaidOutInTheirFirstFrame) {
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    SidebarTagsController controller(servingTags(numberedTags(200, 3, 7)));
    auto *sidebar = new SidebarView(controller, {}, &root);
    sidebar->setGeometry(0, 0, 260, 700);
    root.resize(260, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto *section = sidebar->findChild<QWidget *>(QStringLiteral("sidebar-tags"));
    ASSERT_TRUE(section);
    auto *header = section->findChild<DtCollapsibleHeader *>();
    auto *list = section->findChild<DtVirtualList *>();
    ASSERT_TRUE(header && list);
    struct Seen {
        int headerY, listHeight, listWanted;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> painted;
    struct OnPaint final : QObject {
        std::function<void()> then;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                then();
            return false;
        }
    } onPaint;
    onPaint.then = [&] {
        if (controller.state().loaded)
            painted.push_back({header->mapTo(sidebar, QPoint(0, 0)).y(), list->height(),
                               list->sizeHint().height()});
    };
    header->installEventFilter(&onPaint);
    controller.add(SidebarTagsStarted{});
    ASSERT_TRUE(test::settle([&] { return !painted.empty(); }));
    test::settle([] { return false; }, 200);
    const Seen last{header->mapTo(sidebar, QPoint(0, 0)).y(), list->height(),
                    list->sizeHint().height()};
    EXPECT_GT(last.listHeight, 0);
    EXPECT_EQ(last.listHeight, last.listWanted);
    for (const Seen &seen : painted)
        EXPECT_EQ(seen, last) << "header at " << seen.headerY << ", list " << seen.listHeight
                              << " of " << seen.listWanted;
}

// 20,000 tags: the sidebar binds rows for what it shows, each with its tag's name, count
// and mark, and a row reached by scrolling takes its own tag.
TEST(SidebarTags, ManyTagsKeepAFewRowWidgetsAndEachRowItsOwnTag) {
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    SidebarTagsController controller(servingTags(numberedTags(20000, 5, 7)));
    std::vector<std::int64_t> chosen;
    SidebarView::Callbacks callbacks;
    callbacks.onTagSelected = [&](std::int64_t id) { chosen.push_back(id); };
    auto *sidebar = new SidebarView(controller, callbacks, &root);
    sidebar->setGeometry(0, 0, 260, 700);
    root.resize(260, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    controller.add(SidebarTagsStarted{});
    ASSERT_TRUE(test::settle([&] { return controller.state().loaded; }));
    ASSERT_TRUE(test::settle([&] { return sidebar->tagRow(1) != nullptr; }));
    const auto rows = [&] { return sidebar->findChildren<DtSidebarItem *>().size(); };
    EXPECT_LE(rows(), 60) << "row widgets for the rows in view, not one per tag";
    ASSERT_TRUE(sidebar->tagRow(1));
    EXPECT_EQ(sidebar->tagRow(1)->label(), QStringLiteral("tag 00000"));
    EXPECT_EQ(sidebar->tagRow(1)->objectName(), QStringLiteral("sidebar-tag-1"));

    // Scrolled to the middle: the rows there show their own tags and counts. The scroll
    // area reaches the row once the list has its full height in it.
    auto *area = sidebar->findChild<QScrollArea *>();
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_TRUE(test::settle([&] {
        const QRect target = sidebar->tagList()->rowRect(12000);
        const int bottom = sidebar->tagList()->mapTo(area->widget(), target.bottomLeft()).y();
        return bar->maximum() + area->viewport()->height() > bottom;
    }));
    sidebar->tagList()->scrollToRow(12000);
    ASSERT_TRUE(test::settle([&] { return sidebar->tagRow(12001) != nullptr; }));
    DtSidebarItem *row = sidebar->tagRow(12001);
    ASSERT_TRUE(row);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(row->label(), QStringLiteral("tag 12000"));
    ASSERT_TRUE(row->badge());
    EXPECT_EQ(row->badge()->count(), 12000 % 7);
    EXPECT_LE(rows(), 60);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(chosen, std::vector<std::int64_t>{12001});
    // The timeline's tag marks its row, and only it.
    sidebar->setInputs(HomeSection::timeline, 12001);
    EXPECT_TRUE(row->isSelected());
    EXPECT_FALSE(sidebar->tagRow(12002)->isSelected());
    delete sidebar;
}

// The tag rows under a still pointer, in a window with the application's rule that gives
// every scrolling area the kit's bar.
TEST(SidebarTags, TheRowUnderAStillPointerIsHoveredAfterEveryScroll) {
    DtScrollbarRule rule;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    SidebarTagsController controller(servingTags(numberedTags(300, 3, 4)));
    std::vector<std::int64_t> chosen;
    SidebarView::Callbacks callbacks;
    callbacks.onTagSelected = [&](std::int64_t id) { chosen.push_back(id); };
    auto *sidebar = new SidebarView(controller, callbacks, &root);
    sidebar->setGeometry(0, 0, 260, 500);
    root.resize(260, 500);
    putPointer(QPoint(1500, 1500));
    root.move(100, 100);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    controller.add(SidebarTagsStarted{});
    ASSERT_TRUE(test::settle([&] { return controller.state().loaded; }));
    ASSERT_TRUE(test::settle([&] { return sidebar->tagRow(1) != nullptr; }));
    auto *area = sidebar->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_TRUE(test::settle([&] { return bar->maximum() > 2000; }));
    QWidget *viewport = area->viewport();
    const QPoint at(130, viewport->height() / 2);
    const auto rowUnder = [&]() -> DtSidebarItem * {
        for (QWidget *w = viewport->childAt(at); w; w = w->parentWidget())
            if (auto *item = qobject_cast<DtSidebarItem *>(w))
                return item;
        return nullptr;
    };
    const auto hoveredRows = [&] {
        std::vector<std::string> labels;
        for (auto *item : sidebar->findChildren<DtSidebarItem *>())
            if (item->isVisible() && item->isHovered())
                labels.push_back(item->label().toStdString());
        return labels;
    };
    putPointer(viewport->mapToGlobal(at));
    ASSERT_TRUE(rowUnder());
    ASSERT_EQ(hoveredRows(), std::vector<std::string>{rowUnder()->label().toStdString()});

    const struct {
        const char *how;
        std::function<void()> scroll;
    } steps[] = {
        {"one notch", [&] { wheelAt(viewport, at, 1); }},
        {"five notches", [&] { wheelAt(viewport, at, 5); }},
        {"back up", [&] { wheelAt(viewport, at, -3); }},
        {"Page Down from a focused row",
         [&] {
             rowUnder()->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
         }},
        {"the bar's value", [&] { bar->setValue(bar->value() + 777); }},
    };
    QString hovered = rowUnder()->label();
    for (const auto &step : steps) {
        const int value = bar->value();
        step.scroll();
        EXPECT_NE(bar->value(), value) << step.how;
        ASSERT_TRUE(rowUnder()) << step.how;
        EXPECT_NE(rowUnder()->label(), hovered) << step.how;
        EXPECT_EQ(hoveredRows(), std::vector<std::string>{rowUnder()->label().toStdString()})
            << step.how;
        hovered = rowUnder()->label();
    }
    // A click chooses the row the hover shows.
    DtSidebarItem *row = rowUnder();
    const std::int64_t id = sidebar->tagList()->indexOfRow(row) + 1;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(viewport, at));
    EXPECT_EQ(chosen, std::vector<std::int64_t>{id});
    delete sidebar;
}

// The rows read their times on the clock the root was given.
TEST_F(TimelineViewTest, RowTimesFollowTheClockOfTheRoot) {
    addEntry(LocalDateTime(2026, 3, 1, 20, 5), QStringLiteral("evening"));
    start();
    auto label = [&] {
        return view->model()->data(view->model()->index(1), Qt::AccessibleTextRole).toString();
    };
    EXPECT_TRUE(label().contains("20:05")) << label().toStdString();
    installTimeFormat(&root, TimeFormat::half);
    EXPECT_TRUE(label().contains("08:05 PM")) << label().toStdString();
    EXPECT_FALSE(label().contains("20:05"));
}

// A row's texts are made once and painted again from what was kept; after a change of the
// clock's format the rows paint as a list made afresh with that format does.
TEST_F(TimelineViewTest, RowsKeepTheirTextsUntilTheClockChanges) {
    addEntry(LocalDateTime(2026, 3, 1, 20, 5), QStringLiteral("evening"));
    start();
    QWidget *rows = view->list()->viewport();
    const QImage full = rows->grab().toImage();
    EXPECT_EQ(rows->grab().toImage(), full);
    installTimeFormat(&root, TimeFormat::half);
    const QImage half = rows->grab().toImage();
    auto *fresh = new TimelineListView(*timeline, *layout, &root);
    fresh->setGeometry(view->geometry());
    fresh->show();
    test::settle([] { return false; }, 50);
    EXPECT_EQ(half, fresh->list()->viewport()->grab().toImage());
    delete fresh;
    installTimeFormat(&root, TimeFormat::full);
    EXPECT_EQ(rows->grab().toImage(), full);
}

// --- home screen ---------------------------------------------------------------------

struct HomeScreenTest : test::PanesJournal {
    test::TempSettings settings;
    QWidget root;
    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    WindowCloseController close{window};
    QtEditorTimers timers;
    struct NoNames final : DeviceNameLookup {
        QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString>) override {
            co_return std::nullopt;
        }
    } names;
    struct NoFiles final : PhotoFileDeleter {
        void deletePhotoFile(const QString &) override {}
    } files;
    Clock wallClock;
    QStringList hooks;
    HomeWindow *home = nullptr;
    std::weak_ptr<EntryEditorController> editorLife;
    std::function<void(HomeWindowParts &)> moreParts;
    std::function<void(HomeScreenParts &)> moreServices;

    // The editor closes after the screen, over this journal: the journal waits for it.
    void TearDown() override {
        delete home;
        home = nullptr;
        test::settle([&] { return editorLife.expired(); });
    }

    void SetUp() override {
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(1200, 800);
    }

    HomeScreenParts services() {
        HomeScreenParts s;
        s.makeTimeline = [this] {
            return std::make_unique<TimelineController>(timelineServices());
        };
        s.makeCalendar = [this] {
            return std::make_unique<CalendarController>(calendarServices());
        };
        s.makeSidebarTags = [this] {
            return std::make_unique<SidebarTagsController>(sidebarServices());
        };
        s.makeEditor = [this] {
            EntryEditorParts e;
            e.clock = &wallClock;
            e.watchEntry = std::make_unique<WatchEntry>(entries);
            auto store = [this] { return now; };
            e.saveEntry = std::make_unique<SaveEntry>(runner, replans, store);
            e.updateEntryMeta =
                std::make_unique<UpdateEntryMeta>(entries, tags, runner, replans, store);
            e.discardEmptyEntry = std::make_unique<DiscardEmptyEntry>(runner, replans);
            e.deleteEntry = std::make_unique<DeleteEntry>(entries, files, replans);
            e.listTags = std::make_unique<ListTags>(tags);
            e.listPrompts = std::make_unique<ListPrompts>(prompts);
            e.photosFolder = [this] { return dir.filePath(QStringLiteral("photos")); };
            e.deviceNames = &names;
            e.timers = &timers;
            return std::make_unique<EntryEditorController>(std::move(e));
        };
        s.makeEditorPage = [](EntryEditorController &editor, QWidget *parent) -> QWidget * {
            return new EditorPage(editor, {}, nullptr, parent);
        };
        s.closeController = &close;
        s.loadEntriesPage = [this](EntryPageRequest r) -> QCoro::Task<EntryPage> {
            return entries.loadEntriesPage(r);
        };
        s.loadEntry = [this](std::int64_t id) -> QCoro::Task<std::optional<EntryWithDetails>> {
            return entries.loadEntryDetails(id);
        };
        return s;
    }

    HomeScreen *build() {
        // The application root's bounds hook comes first.
        close.addFlushHook([this]() -> QCoro::Task<bool> {
            return [](auto *self) -> QCoro::Task<bool> {
                self->hooks << "bounds";
                co_return true;
            }(this);
        });
        HomeScreenParts s = services();
        if (moreServices)
            moreServices(s);
        auto screen = std::make_unique<HomeScreen>(std::move(s));
        HomeWindowParts deps;
        deps.settings = settings.store();
        deps.startSection = HomeSection::timeline;
        screen->fillParts(deps);
        if (moreParts)
            moreParts(deps);
        home = new HomeWindow(std::move(deps), &root);
        home->setGeometry(root.rect());
        HomeScreen *raw = screen.get();
        editorLife = raw->editorLife();
        raw->start(*home);
        home->attachScreen(std::move(screen));
        root.show();
        return raw;
    }
};

// Before a sign-out, the account's check writes what was typed and lets go of the entry,
// so nothing lands in the journal after it has been counted; the check goes with the
// screen.
TEST_F(HomeScreenTest, TheSignOutCheckWritesTheTypedTextAndLetsGoOfTheEntry) {
    const auto first = addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("first"));
    std::map<int, std::function<QCoro::Task<bool>()>> checks;
    moreServices = [&checks](HomeScreenParts &s) {
        s.addSignOutCheck = [&checks](std::function<QCoro::Task<bool>()> check) {
            const int handle = int(checks.size()) + 1;
            checks[handle] = std::move(check);
            return handle;
        };
        s.removeSignOutCheck = [&checks](int handle) { checks.erase(handle); };
    };
    HomeScreen *screen = build();
    ASSERT_EQ(checks.size(), 1u);
    home->layout().openEntry(first);
    ASSERT_TRUE(test::settle([&] {
        return screen->editor().state().status == EntryEditorStatus::ready &&
               screen->editor().state().requestSerial == home->layout().openRevision();
    }));
    screen->editor().add(EditorTextChanged{QStringLiteral("typed just now"), std::nullopt});
    EXPECT_TRUE(qn::test::waitFor(checks.begin()->second()));
    const auto stored = qn::test::waitFor(entries.loadEntryDetails(first));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->entry.title, QStringLiteral("typed just now"));
    EXPECT_FALSE(home->layout().openEntryId());
    EXPECT_FALSE(screen->editor().hasUnsavedText());

    delete home;
    home = nullptr;
    EXPECT_TRUE(checks.empty());
}

TEST_F(HomeScreenTest, StartsEverythingInOrderAndReleasesItAll) {
    const auto first = addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("first"));
    addTag(QStringLiteral("trips"));
    HomeScreen *screen = build();
    // The three panes' controllers load at once.
    ASSERT_TRUE(test::settle([&] {
        return screen->timeline().state().status == TimelineListStatus::ready &&
               screen->sidebarTags().state().loaded && screen->calendar().state().loadedDay;
    }));
    ASSERT_TRUE(screen->timelineView());
    ASSERT_TRUE(screen->sidebarView());

    // Opening sends the editor a request with the open revision as serial; the editor
    // reports it handled and the layout keeps the entry.
    home->layout().openEntry(first);
    EXPECT_EQ(screen->lastOpenRevision(), home->layout().openRevision());
    ASSERT_TRUE(test::settle([&] {
        return screen->editor().state().status == EntryEditorStatus::ready &&
               screen->editor().state().requestSerial == home->layout().openRevision();
    }));
    EXPECT_EQ(home->layout().openEntryId(), first);

    // Quitting runs the bounds first, then the editor's flush: a hook added after them
    // finds the typed title written.
    ASSERT_TRUE(screen->flushHookId());
    screen->editor().add(EditorTextChanged{QStringLiteral("edited"), std::nullopt});
    const int after = close.addFlushHook([this, first]() -> QCoro::Task<bool> {
        return [](auto *self, auto first) -> QCoro::Task<bool> {
            const auto stored = co_await self->entries.loadEntryDetails(first);
            self->hooks << "after:" + (stored ? stored->entry.title : QString());
            co_return true;
        }(this, first);
    });
    EXPECT_TRUE(qn::test::waitFor(close.canExit()));
    EXPECT_EQ(hooks, (QStringList{"bounds", "after:edited"}));
    close.removeFlushHook(after);

    // A new entry written for the first time: the layout takes its id without a second opening.
    home->layout().requestNewEntry(QDate(2026, 3, 2));
    const int revision = home->layout().openRevision();
    ASSERT_TRUE(test::settle([&] { return screen->editor().state().isNew; }));
    screen->editor().add(EditorTextChanged{QStringLiteral("new title"), QStringLiteral("text")});
    ASSERT_TRUE(qn::test::waitFor(screen->editor().flushEditor()));
    ASSERT_TRUE(test::settle(
        [&] { return home->layout().openEntryId() && *home->layout().openEntryId() != first; }));
    EXPECT_EQ(home->layout().openRevision(), revision);
    EXPECT_EQ(settings.read("desktop_open_entry"), QString::number(*home->layout().openEntryId()));

    // Disposal: the flush hook goes, the editor closes and is let go.
    const auto editorLife = screen->editorLife();
    delete home;
    home = nullptr;
    hooks.clear();
    EXPECT_TRUE(qn::test::waitFor(close.canExit()));
    EXPECT_EQ(hooks, QStringList{"bounds"});
    ASSERT_TRUE(test::settle([&] { return editorLife.expired(); }));
    // A later journal change reaches nobody.
    addEntry(LocalDateTime(2026, 3, 3, 8, 0));
    test::settle([] { return false; }, 50);
}

TEST_F(HomeScreenTest, NextAndPreviousEntryFollowTheTimelineFilter) {
    const auto a = addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("a"), QnMood::good);
    addEntry(LocalDateTime(2026, 3, 2, 8, 0), QStringLiteral("b"), QnMood::bad);
    const auto c = addEntry(LocalDateTime(2026, 3, 3, 8, 0), QStringLiteral("c"), QnMood::good);
    HomeScreen *screen = build();
    ASSERT_TRUE(test::settle([&] { return screen->timeline().state().entries->size() == 3; }));
    qn::test::waitFor(screen->moveToAdjacentEntry(true)); // nothing open: the first loaded entry
    EXPECT_EQ(home->layout().openEntryId(), c);
    screen->timeline().add(
        TimelineFilterChanged{EntryFilter{QString(), QnMood::good, std::nullopt, false}});
    ASSERT_TRUE(test::settle([&] { return screen->timeline().state().entries->size() == 2; }));
    qn::test::waitFor(screen->moveToAdjacentEntry(false));
    EXPECT_EQ(home->layout().openEntryId(), a);            // b has another mood
    qn::test::waitFor(screen->moveToAdjacentEntry(false)); // the oldest: nothing happens
    EXPECT_EQ(home->layout().openEntryId(), a);
}

const DtMenuItem *menuItem(const std::vector<DtMenuEntry> &entries, const QString &label) {
    for (const auto &e : entries) {
        if (const auto *item = std::get_if<DtMenuItem>(&e); item && item->label == label)
            return item;
        if (const auto *sub = std::get_if<DtSubmenu>(&e))
            if (const auto *found = menuItem(sub->children, label))
                return found;
    }
    return nullptr;
}
const DtMenuItem *menuItem(const DtMenuBarMenus &menus, const QString &label) {
    for (const auto &menu : menus)
        if (const auto *found = menuItem(menu.children, label))
            return found;
    return nullptr;
}

// The editor's page is made when it has something to show: an entry, or the invitation to
// write in a journal counted and not empty. A window that opens on the welcome, or before
// the journal is counted, makes it after its first frame, so it costs the start nothing.
TEST_F(HomeScreenTest, TheEditorPageIsMadeWhenItHasSomethingToShowOrAfterTheFirstFrame) {
    enum class Start { emptyJournal, counted, openedAtOnce };
    for (const Start start : {Start::emptyJournal, Start::counted, Start::openedAtOnce}) {
        SCOPED_TRACE(int(start));
        std::optional<std::int64_t> id;
        if (start != Start::emptyJournal)
            id = addEntry(LocalDateTime(2026, 3, 1, 8, 0));
        int made = 0;
        int framesBefore = -1;
        int frames = 0;
        struct Frames final : QObject {
            int *count;
            explicit Frames(int *c)
                : count(c) {}
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } painted(&frames);
        moreServices = [&](HomeScreenParts &s) {
            s.makeEditorPage = [&](EntryEditorController &editor, QWidget *parent) -> QWidget * {
                ++made;
                framesBefore = frames;
                return new EditorPage(editor, {}, nullptr, parent);
            };
        };
        moreParts = [this](HomeWindowParts &deps) {
            deps.countEntries = [this]() -> QCoro::Task<std::int64_t> {
                return entries.countEntries();
            };
        };
        HomeScreen *screen = build();
        // The root shows already from the round before.
        home->show();
        screen->welcomePane()->installEventFilter(&painted);
        screen->editorPane()->installEventFilter(&painted);
        EXPECT_EQ(made, 0);
        switch (start) {
        case Start::emptyJournal:
            // The page may come after the first frame and before the count arrives.
            ASSERT_TRUE(test::settle([&] { return made == 1 && home->entryCount().has_value(); }));
            EXPECT_EQ(home->entryCount(), 0);
            EXPECT_TRUE(screen->welcomePane()->isVisible());
            EXPECT_FALSE(screen->editorPane()->isVisible());
            EXPECT_GE(framesBefore, 1);
            // The welcome's first frame is already the one it keeps: no control eases
            // into the state it opened with.
            for (const DtAnimatedValue *value : home->findChildren<DtAnimatedValue *>())
                EXPECT_EQ(value->value(), value->target())
                    << value->parent()->objectName().toStdString();
            break;
        case Start::counted:
            ASSERT_TRUE(test::settle([&] { return home->entryCount().has_value(); }));
            EXPECT_EQ(made, 1);
            EXPECT_TRUE(screen->editorPane()->isVisible());
            break;
        case Start::openedAtOnce:
            home->layout().openEntry(*id);
            EXPECT_EQ(made, 1);
            ASSERT_TRUE(test::settle(
                [&] { return screen->editor().state().status == EntryEditorStatus::ready; }));
            break;
        }
        // Made once, shown in its pane.
        EXPECT_TRUE(screen->editorPane()->page());
        EXPECT_EQ(screen->editorPane()->page()->parentWidget(), screen->editorPane());
        test::settle([] { return false; }, 30);
        EXPECT_EQ(made, 1);
        TearDown();
        if (id)
            qn::test::waitFor(entries.deleteEntryRows(*id));
    }
}

// The footer's count is on screen from the first frame: what waits for the full frame
// waits for the count too, and a count that fails holds it up no longer.
TEST_F(HomeScreenTest, TheFullFrameWaitsForTheFootersCount) {
    const auto id = addEntry(LocalDateTime(2026, 3, 1, 8, 0));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the count fails" : "the count comes");
        QObject gate;
        moreParts = [&gate, fails](HomeWindowParts &deps) {
            deps.countEntries = [&gate, fails]() -> QCoro::Task<std::int64_t> {
                return [](QObject *gate, bool fails) -> QCoro::Task<std::int64_t> {
                    co_await qCoro(gate, &QObject::objectNameChanged);
                    if (fails)
                        throw std::runtime_error("no count");
                    co_return 1;
                }(&gate, fails);
            };
        };
        HomeScreen *screen = build();
        home->show();
        int drawn = 0;
        screen->whenFullFrameDrawn([&drawn] { ++drawn; });
        // Well before the watch's own deadline, with the list and tags long read.
        test::settle([] { return false; }, 400);
        EXPECT_EQ(drawn, 0);
        EXPECT_FALSE(screen->startViewRead());
        gate.setObjectName(QStringLiteral("counted"));
        EXPECT_TRUE(test::settle([&drawn] { return drawn == 1; }, 1000));
        EXPECT_EQ(home->entryCount(), fails ? std::nullopt : std::optional<std::int64_t>(1));
        TearDown();
    }
    qn::test::waitFor(entries.deleteEntryRows(id));
}

TEST_F(HomeScreenTest, TheEditorTakesTheTextScaleAtStartAndOnEveryChange) {
    settings.put("desktop_editor_text_scale", "1.30");
    EditorPage *page = nullptr;
    moreServices = [&page](HomeScreenParts &s) {
        s.makeEditorPage = [&page](EntryEditorController &editor, QWidget *parent) -> QWidget * {
            page = new EditorPage(editor, {}, nullptr, parent);
            return page;
        };
    };
    build();
    // With nothing open and the journal not counted, the page follows the first frame.
    ASSERT_TRUE(test::settle([&] { return page != nullptr; }));
    const int body = bodyStyle(page).font.pixelSize();
    auto textSize = [&] { return page->textField()->font().pixelSize(); };
    EXPECT_EQ(textSize(), int(std::lround(body * 1.3)));
    EXPECT_EQ(page->titleField()->font().pixelSize(), int(std::lround(22 * 1.3)));
    home->layout().stepEditorTextScale(+1);
    EXPECT_EQ(textSize(), int(std::lround(body * 1.4)));
    home->layout().stepEditorTextScale(0);
    EXPECT_EQ(textSize(), body);
    home->layout().stepEditorTextScale(-1);
    EXPECT_EQ(textSize(), int(std::lround(body * 0.9)));
}

TEST_F(HomeScreenTest, AnOpenedEntryBringsItsCommandsToTheKeysAndTheMenus) {
    DtInteractive::setApplePlatformOverride(false);
    const auto id = addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("first"));
    moreParts = [this](HomeWindowParts &deps) {
        deps.loadEntry = [this] { return std::make_unique<LoadEntry>(entries); };
        deps.deleteEntry = [this] {
            return std::make_unique<DeleteEntry>(entries, files, replans);
        };
    };
    HomeScreen *screen = build();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    ASSERT_TRUE(test::settle(
        [&] { return screen->timeline().state().status == TimelineListStatus::ready; }));
    auto bound = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        const QKeyEvent press(QEvent::KeyPress, key, mods);
        const DtShortcutBinding *binding = home->shortcutManager()->match(&press);
        return binding && binding->action;
    };
    auto enabled = [&](const QString &label) {
        const DtMenuItem *item = menuItem(home->menuBarHost()->shownMenus(), label);
        return item && item->action;
    };
    EXPECT_FALSE(bound(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_FALSE(enabled(QStringLiteral("Delete entry…")));

    // The entry opens after the layout has already told the frame: its readiness alone
    // has to bring the commands.
    home->layout().openEntry(id);
    ASSERT_TRUE(test::settle([&] {
        return screen->editor().state().status == EntryEditorStatus::ready &&
               screen->editor().state().requestSerial == home->layout().openRevision();
    }));
    // The commands follow the editor's readiness alone: nothing else moves the layout
    // meanwhile, however long a loaded machine takes to get there.
    ASSERT_TRUE(test::settle([&] { return bound(Qt::Key_Delete, Qt::NoModifier); }));
    EXPECT_TRUE(bound(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_TRUE(bound(Qt::Key_Equal, Qt::ControlModifier));
    EXPECT_TRUE(enabled(QStringLiteral("Delete entry…")));
    EXPECT_TRUE(enabled(QStringLiteral("Copy as text")));
    EXPECT_TRUE(enabled(QStringLiteral("Okay")));

    // The mood keys reach the open entry.
    home->focusArea()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(home->focusArea(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(test::settle([&] {
        const auto &draft = screen->editor().state().draft;
        return draft && draft->mood == QnMood::okay;
    }));
    // Copy with no text focused copies the entry as text.
    QGuiApplication::clipboard()->clear();
    const DtMenuItem *copy = menuItem(home->menuBarHost()->shownMenus(), QStringLiteral("Copy"));
    ASSERT_TRUE(copy && copy->action);
    copy->action();
    EXPECT_TRUE(test::settle(
        [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("first")); }));

    // Deleting asks first: Delete is a plain button, then Cancel, the default holding
    // the focus, and Enter keeps the entry.
    const DtMenuItem *remove =
        menuItem(home->menuBarHost()->shownMenus(), QStringLiteral("Delete entry…"));
    ASSERT_TRUE(remove && remove->action);
    remove->action();
    DtOverlayHost *overlays = DtOverlayHost::existing(DtOverlayHost::rootOf(home));
    DtDialog *dialog = nullptr;
    ASSERT_TRUE(test::settle([&] {
        DtOverlayLayer *top = overlays ? overlays->topFocusLayer() : nullptr;
        dialog = top ? qobject_cast<DtDialog *>(top->content()) : nullptr;
        return dialog && dialog->isAncestorOf(QApplication::focusWidget());
    }));
    ASSERT_EQ(dialog->actionButtons().size(), 2u);
    // The frame hands the focus on once it is shown.
    EXPECT_TRUE(
        test::settle([&] { return QApplication::focusWidget() == dialog->actionButtons()[1]; }));
    EXPECT_TRUE(dialog->actionButtons()[1]->isDefault());
    EXPECT_EQ(dialog->actionButtons()[0]->effectiveKind(), DtButtonKind::secondary);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::settle([&] { return !overlays->topFocusLayer(); }));
    EXPECT_TRUE(test::waitFor(entries.loadEntryDetails(id)).has_value());
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

// The backup commands read the journal as soon as they run: text typed just before is
// written first, as before every command that leaves the entry.
// With no entry open a list that has the keyboard's focus is ringed as a whole; after
// a click it shows nothing.
TEST_F(HomeScreenTest, AFocusedListWithNoRowOpenShowsItsRingForTheKeyboardOnly) {
    addEntry(LocalDateTime(2026, 3, 10, 9, 0), QStringLiteral("morning"));
    addEntry(LocalDateTime(2026, 3, 10, 12, 0), QStringLiteral("noon"));
    HomeScreen *screen = build();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    const auto looks = [&](QWidget *list, bool keyboard) {
        ensureKeyboardModeObservers().setValue(keyboard);
        home->focusArea()->setFocus(Qt::OtherFocusReason);
        const QImage before = list->grab().toImage();
        list->setFocus(keyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
        return list->grab().toImage() != before;
    };
    ASSERT_TRUE(test::settle([&] {
        return screen->timelineView() && screen->timelineView()->list()->isVisible() &&
               screen->timeline().state().entries->size() == 2;
    }));
    ASSERT_FALSE(home->layout().openEntryId());
    EXPECT_TRUE(looks(screen->timelineView()->list(), true));
    EXPECT_FALSE(looks(screen->timelineView()->list(), false));

    home->showSection(HomeSection::calendar);
    ASSERT_TRUE(test::settle([&] {
        const CalendarState &c = screen->calendar().state();
        return screen->calendarPane() && screen->calendarPane()->dayList()->isVisible() &&
               c.loadedDay == c.selectedDay && c.dayEntries->size() == 2;
    }));
    EXPECT_TRUE(looks(screen->calendarPane()->dayList(), true));
    EXPECT_FALSE(looks(screen->calendarPane()->dayList(), false));
}

TEST_F(HomeScreenTest, TheBackupCommandsFindTheTextJustTypedWritten) {
    const auto id = addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("first"));
    QStringList seen;
    moreParts = [this, id, &seen](HomeWindowParts &deps) {
        const auto readTitle = [this, id, &seen](QString command) -> HomeCommand {
            return [this, id, &seen, command] {
                [](EntryRepository *entries, std::int64_t id, QStringList *seen,
                   QString command) -> QCoro::Task<> {
                    const auto stored = co_await entries->loadEntryDetails(id);
                    *seen << command + QLatin1Char(':') +
                                 (stored ? stored->entry.title : QString());
                }(&entries, id, &seen, command);
            };
        };
        deps.services.exportBackup = readTitle(QStringLiteral("export"));
        deps.services.importBackup = readTitle(QStringLiteral("import"));
        deps.importBackupFile = [readTitle](const std::vector<DtDroppedFile> &) {
            readTitle(QStringLiteral("drop"))();
        };
    };
    HomeScreen *screen = build();
    home->layout().openEntry(id);
    ASSERT_TRUE(test::settle([&] {
        return screen->editor().state().status == EntryEditorStatus::ready &&
               screen->editor().state().requestSerial == home->layout().openRevision();
    }));
    const std::pair<QString, QString> commands[] = {
        {QStringLiteral("Export backup…"), QStringLiteral("export")},
        {QStringLiteral("Import backup…"), QStringLiteral("import")},
    };
    for (const auto &[label, command] : commands) {
        const QString typed = QStringLiteral("typed before ") + command;
        screen->editor().add(EditorTextChanged{typed, std::nullopt});
        const DtMenuItem *item = menuItem(home->menuBarHost()->shownMenus(), label);
        ASSERT_TRUE(item && item->action) << label.toStdString();
        const qsizetype before = seen.size();
        item->action();
        ASSERT_TRUE(test::settle([&] { return seen.size() > before; }));
        EXPECT_EQ(seen.last(), command + QLatin1Char(':') + typed);
    }
    // A backup dropped on the window is read after the text too.
    const QString typed = QStringLiteral("typed before the drop");
    screen->editor().add(EditorTextChanged{typed, std::nullopt});
    const qsizetype before = seen.size();
    EXPECT_EQ(home->routeDroppedFiles({DtDroppedFile{QStringLiteral("/tmp/backup.zip")}}),
              DropRoute::backup);
    ASSERT_TRUE(test::settle([&] { return seen.size() > before; }));
    EXPECT_EQ(seen.last(), QStringLiteral("drop:") + typed);
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// A calendar with nothing stored and its clock at the moment given.
CalendarParts quietCalendar(QDateTime now) {
    CalendarParts parts;
    parts.now = [now] { return now; };
    parts.monthMoods =
        [](QString, QString) -> QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> {
        co_return {};
    };
    parts.entriesOfDay =
        [](QString, std::vector<std::int64_t>) -> QCoro::Task<std::vector<EntryWithDetails>> {
        co_return {};
    };
    return parts;
}

TEST_F(TimelineViewTest, AWriteElsewhereKeepsTheRowsOnScreenAndTheSelection) {
    fill(60);
    start();
    QScrollBar *bar = view->list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const auto top = view->rowAtOffset(bar->value());
    ASSERT_TRUE(top);
    std::int64_t anchor = 0;
    double delta = 0;
    for (int r = *top;; ++r)
        if (const auto *e = std::get_if<TimelineEntryRow>(view->model()->rowAt(r))) {
            anchor = e->entry.entry.id;
            delta = view->rowOffsets()[std::size_t(r)] - bar->value();
            break;
        }
    auto rowOf = [&](std::int64_t id) {
        for (std::size_t r = 0; r < s().rows->size(); ++r)
            if (const auto *e = std::get_if<TimelineEntryRow>((*s().rows)[r].get());
                e && e->entry.entry.id == id)
                return int(r);
        return -1;
    };
    auto offsetOf = [&](std::int64_t id) {
        const int r = rowOf(id);
        return r < 0 ? -1e9 : view->rowOffsets()[std::size_t(r)] - bar->value();
    };
    layout->openEntry(anchor);
    // The reveal may move it fully into view.
    ASSERT_TRUE(test::settle([&] {
        return view->list()->viewport()->rect().contains(
            view->list()->visualRect(view->model()->index(rowOf(anchor))));
    }));
    delta = offsetOf(anchor);
    const int resets = view->model()->resets();
    // Two entries arrive on a new day above everything (sync, another window), told as
    // changes that name none: the list is read anew.
    changesNameNoEntries = true;
    addEntry(LocalDateTime(2026, 3, 10, 7, 0), QStringLiteral("from elsewhere"));
    addEntry(LocalDateTime(2026, 3, 10, 8, 0), QStringLiteral("and another"));
    ASSERT_TRUE(test::settle(
        [&] { return s().entries->size() == 62 && view->model()->resets() > resets; }));
    test::settle([&] { return std::abs(offsetOf(anchor) - delta) <= 1.0; });
    EXPECT_NEAR(offsetOf(anchor), delta, 1.0);
    EXPECT_EQ(layout->openEntryId(), anchor);
}

TEST_F(TimelineViewTest, TheRowUnderAStillPointerIsHoveredAfterEveryScrollAndChangeOfRows) {
    fill(60);
    start();
    TimelineRowsView *list = view->list();
    QWidget *viewport = list->viewport();
    const QPoint at(viewport->width() / 2, 170);
    putPointer(viewport->mapToGlobal(at));
    ASSERT_GT(list->indexAt(at).row(), 0);
    ASSERT_EQ(list->hoveredRow(), list->indexAt(at).row()) << "the pointer's first row";

    QScrollBar *bar = list->verticalScrollBar();
    const struct {
        const char *how;
        std::function<void()> change;
    } steps[] = {
        {"one notch", [&] { wheelAt(viewport, at, 1); }},
        {"four notches", [&] { wheelAt(viewport, at, 4); }},
        {"back up", [&] { wheelAt(viewport, at, -2); }},
        {"the bar's value", [&] { bar->setValue(bar->value() + 333); }},
        // The keyboard: Down opens the first entry and scrolls back up to it.
        {"Down",
         [&] {
             list->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(list, Qt::Key_Down);
             ASSERT_TRUE(test::settle([&] { return bar->value() == 0; }));
         }},
        // An entry on a new day above every row: the rows under the pointer move down by a
        // day's header and an entry without a scroll (their index mostly moves as much).
        {"rows put in above",
         [&] {
             const std::size_t rows = s().rows->size();
             addEntry(LocalDateTime(2026, 3, 10, 9, 0), QStringLiteral("new above"));
             ASSERT_TRUE(test::settle([&] { return s().rows->size() == rows + 2; }));
             test::settle([] { return false; }, 30);
         }},
    };
    int hovered = list->hoveredRow();
    for (const auto &step : steps) {
        step.change();
        const int under = list->indexAt(at).row();
        ASSERT_GE(under, 0) << step.how;
        if (step.how != std::string_view("rows put in above"))
            EXPECT_NE(under, hovered) << step.how << ": no other row came under the pointer";
        EXPECT_EQ(list->hoveredRow(), under) << step.how;
        hovered = list->hoveredRow();
    }
    // A click opens the row the hover shows.
    const auto *row = std::get_if<TimelineEntryRow>(view->model()->rowAt(list->indexAt(at).row()));
    ASSERT_TRUE(row);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(layout->openEntryId(), row->entry.entry.id);
}

TEST(MonthCalendarView, CellsSwipesAndDirection) {
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    std::vector<QDate> selected, months;
    MonthCalendar calendar(
        {[&](QDate d) { selected.push_back(d); }, [&](QDate m) { months.push_back(m); }, {}},
        &root);
    calendar.resize(320, 400);
    MonthCalendarInputs in;
    in.month = QDate(2026, 3, 1);
    in.selectedDay = QDate(2026, 3, 10);
    in.today = QDate(2026, 3, 10);
    in.lastSelectableDay = in.today;
    in.moodColours[QDate(2026, 3, 4)] = {{Qt::red}, {Qt::green}, {Qt::blue}, {Qt::yellow}};
    in.moodColours[QDate(2026, 3, 5)] = {};
    calendar.setInputs(in);
    root.show();
    auto cell = [&](QDate d) -> MonthDayCell * {
        for (MonthDayCell *c : calendar.grid()->cells())
            if (c->day() == d)
                return c;
        return nullptr;
    };
    ASSERT_TRUE(cell(QDate(2026, 3, 11)));
    EXPECT_FALSE(cell(QDate(2026, 3, 11))->isDayEnabled()); // tomorrow
    EXPECT_TRUE(cell(QDate(2026, 3, 11))->isDimmed());
    EXPECT_EQ(cell(QDate(2026, 3, 4))->dots().size(), 3u);
    EXPECT_EQ(cell(QDate(2026, 3, 5))->dots().size(), 1u); // the neutral dot
    EXPECT_FALSE(calendar.stepAllowed(1));
    EXPECT_FALSE(calendar.nextButton()->isEnabled());
    EXPECT_TRUE(calendar.nextButton()->states().testFlag(DtInteractionState::disabled));
    EXPECT_FALSE(calendar.previousButton()->states().testFlag(DtInteractionState::disabled));
    EXPECT_FALSE(calendar.todayButton()->isVisibleTo(&root));

    // A later day is disabled and says why; the days up to today are not.
    EXPECT_FALSE(cell(QDate(2026, 3, 11))->isEnabled());
    const auto tip = [&](QDate d) {
        const DtTooltip *t = DtTooltip::of(cell(d));
        return t ? t->message() : QString();
    };
    EXPECT_EQ(tip(QDate(2026, 3, 11)), QStringLiteral("This day hasn't come yet."));
    EXPECT_TRUE(cell(QDate(2026, 3, 10))->isEnabled());
    EXPECT_TRUE(tip(QDate(2026, 3, 10)).isEmpty());

    // A tap on tomorrow does nothing, also when pressed on the cell itself; a day of the
    // next month is never reported.
    QWidget *grid = calendar.grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, cell(QDate(2026, 3, 11))->geometry().center());
    QTest::mouseClick(cell(QDate(2026, 3, 11)), Qt::LeftButton);
    EXPECT_TRUE(selected.empty());
    QTest::mouseClick(grid, Qt::LeftButton, {}, cell(QDate(2026, 3, 2))->geometry().center());
    EXPECT_EQ(selected, std::vector<QDate>{QDate(2026, 3, 2)});

    // Swipes: 35 px change nothing, 36 px to the right go back a month.
    const QPoint from = cell(QDate(2026, 3, 9))->geometry().center();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, from + QPoint(35, 0));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, from + QPoint(35, 0));
    EXPECT_TRUE(months.empty());
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, from + QPoint(36, 0));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, from + QPoint(36, 0));
    EXPECT_EQ(months, std::vector<QDate>{QDate(2026, 2, 1)});
    // A swipe that starts on a later, disabled day still reaches the grid.
    months.clear();
    const QPoint later = cell(QDate(2026, 3, 12))->geometry().center();
    MonthDayCell *laterCell = cell(QDate(2026, 3, 12));
    QTest::mousePress(laterCell, Qt::LeftButton, {}, laterCell->rect().center());
    QTest::mouseMove(grid, later + QPoint(100, 0));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, later + QPoint(100, 0));
    EXPECT_EQ(months, std::vector<QDate>{QDate(2026, 2, 1)});

    in.month = QDate(2026, 2, 1);
    in.selectedDay = QDate(2026, 2, 1);
    calendar.setInputs(in);
    EXPECT_FALSE(calendar.forward());
    EXPECT_TRUE(calendar.todayButton()->isVisibleTo(&root));
    EXPECT_EQ(calendar.grid()->objectName(), "qn-month-calendar-2026-2");
    in.month = QDate(2026, 3, 1);
    calendar.setInputs(in);
    EXPECT_TRUE(calendar.forward());
}

// A root that offers the home actions, as the home window does.
struct ActionsRoot final : QWidget, HomeActionsProvider {
    HomeActions actions;
    const HomeActions &homeActions() const override { return actions; }
};

TEST(CalendarPaneTaps, ADoublePressOnADayStartsAnEntryOnIt) {
    test::TempSettings settings;
    ActionsRoot root;
    std::vector<std::optional<QDate>> asked;
    root.actions.newEntry = [&](std::optional<QDate> day) { asked.push_back(day); };
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(400, 700);
    HomeLayout layout(settings.store(), HomeSection::calendar);
    CalendarParts services = quietCalendar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    CalendarController controller(std::move(services));
    controller.add(CalendarStarted{});
    auto *pane = new CalendarPane(controller, layout, &root);
    pane->setGeometry(root.rect());
    root.show();
    ASSERT_TRUE(test::settle([&] {
        for (MonthDayCell *c : pane->calendar()->grid()->cells())
            if (c->day() == QDate(2026, 3, 4))
                return true;
        return false;
    }));
    auto centreOf = [&](QDate d) {
        for (MonthDayCell *c : pane->calendar()->grid()->cells())
            if (c->day() == d)
                return c->geometry().center();
        return QPoint();
    };
    // What the window system delivers for a double click: the second press
    // comes as a double-click event.
    auto send = [&](QEvent::Type type, QPoint at) {
        QWidget *grid = pane->calendar()->grid();
        QMouseEvent e(type, at, grid->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    };
    const QPoint at = centreOf(QDate(2026, 3, 4));
    send(QEvent::MouseButtonPress, at);
    send(QEvent::MouseButtonRelease, at);
    send(QEvent::MouseButtonDblClick, at);
    send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(asked, (std::vector<std::optional<QDate>>{QDate(2026, 3, 4)}));
    ASSERT_TRUE(test::settle([&] { return controller.state().selectedDay == QDate(2026, 3, 4); }));
}

// The calendar's keyboard ring keeps clear of the last row's mood dots.
TEST(CalendarPaneRing, KeepsClearOfTheLastRowsDots) {
    test::TempSettings settings;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(400, 700);
    HomeLayout layout(settings.store(), HomeSection::calendar);
    CalendarParts services = quietCalendar(QDateTime(QDate(2026, 3, 31), QTime(12, 0)));
    services.monthMoods =
        [](QString, QString) -> QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> {
        co_return {{QStringLiteral("2026-03-30"), {QnMood::good, QnMood::bad, QnMood::great}}};
    };
    CalendarController controller(std::move(services));
    controller.add(CalendarStarted{});
    auto *pane = new CalendarPane(controller, layout, &root);
    pane->setGeometry(root.rect());
    root.show();
    MonthDayCell *dotted = nullptr;
    ASSERT_TRUE(test::settle([&] {
        for (MonthDayCell *c : pane->calendar()->grid()->cells())
            if (c->day() == QDate(2026, 3, 30) && !c->moodColours().empty())
                dotted = c;
        return dotted != nullptr;
    }));
    int lastRowTop = 0;
    for (MonthDayCell *c : pane->calendar()->grid()->cells())
        lastRowTop = std::max(lastRowTop, c->y());
    ASSERT_EQ(dotted->y(), lastRowTop) << "the day lies in the last row";
    const QRect dots(dotted->mapTo(pane, dotted->dotsRect().topLeft()), dotted->dotsRect().size());
    const QRectF ring = pane->gridRingRect();
    const double ringInside = ring.bottom() - focusRing(pane).width;
    EXPECT_GE(ringInside - (dots.top() + dots.height()), 2.0);
}

// The day's heading is whole whenever the pane has room for it, also when it was set
// while the pane was still narrow, and is cut with an ellipsis only at a width that
// cannot hold it.
TEST(CalendarPaneHeading, ShowsTheWholeDayWhereItFits) {
    test::TempSettings settings;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(120, 700);
    HomeLayout layout(settings.store(), HomeSection::calendar);
    CalendarParts services = quietCalendar(QDateTime(QDate(2026, 9, 30), QTime(12, 0)));
    CalendarController controller(std::move(services));
    controller.add(CalendarStarted{});
    auto *pane = new CalendarPane(controller, layout, &root);
    pane->setGeometry(root.rect());
    root.show();
    QLabel *title = pane->dayTitle();
    ASSERT_TRUE(test::settle([&] { return !title->accessibleName().isEmpty(); }));
    const QString whole = title->accessibleName();
    EXPECT_TRUE(whole.contains(QStringLiteral("September"))) << whole.toStdString();
    const auto fitsItsBox = [&] {
        return QFontMetrics(title->font()).horizontalAdvance(title->text()) <=
               title->contentsRect().width();
    };
    EXPECT_NE(title->text(), whole) << "120 px cannot hold it";
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(fitsItsBox());
    for (const QString &family :
         {QStringLiteral("NotoSans"), QStringLiteral("IBMPlexSans"), QStringLiteral("Manrope")}) {
        SCOPED_TRACE(family.toStdString());
        QFont font = title->font();
        font.setFamily(family);
        title->setFont(font);
        root.resize(340, 700);
        pane->setGeometry(root.rect());
        QCoreApplication::processEvents();
        EXPECT_EQ(title->text(), whole);
        EXPECT_TRUE(fitsItsBox());
        root.resize(120, 700);
        pane->setGeometry(root.rect());
        QCoreApplication::processEvents();
        EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
        EXPECT_TRUE(fitsItsBox());
    }
    EXPECT_LE(title->minimumSizeHint().width(), 24) << "the heading never holds the pane wide";
}

TEST(CalendarPaneTaps, TwoClicksWithin300MsWriteOnTheDay) {
    test::TempSettings settings;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    HomeLayout layout(settings.store(), HomeSection::calendar);
    CalendarParts services = quietCalendar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    CalendarController controller(std::move(services));
    CalendarPane pane(controller, layout, &root);
    // No HomeActions above: a double click asks for nothing but still selects.
    pane.daySelected(QDate(2026, 3, 3), 1'000'000);
    pane.daySelected(QDate(2026, 3, 3), 1'299'000);
    ASSERT_TRUE(test::settle([&] { return controller.state().selectedDay == QDate(2026, 3, 3); }));
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QKeyEvent ctrlPageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_FALSE(pane.handlePaneKey(&ctrlPageUp));
    EXPECT_TRUE(pane.handlePaneKey(&pageUp));
    ASSERT_TRUE(test::settle([&] { return controller.state().month == QDate(2026, 2, 1); }));
    EXPECT_EQ(controller.state().selectedDay, QDate(2026, 2, 3));
}

// The welcome's two buttons stand apart, the kit's gap between them, so they read as
// two controls.
TEST(WelcomePaneLook, TheButtonsStandApart) {
    QWidget root;
    root.resize(900, 600);
    auto *column = new QVBoxLayout(&root);
    auto *pane = new WelcomePane([] {}, [] {}, &root);
    column->addWidget(pane);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QWidget *write = pane->findChild<QWidget *>(QStringLiteral("empty-write"));
    QWidget *signIn = pane->signInButton();
    ASSERT_TRUE(write && signIn);
    EXPECT_EQ(write->geometry().center().y(), signIn->geometry().center().y());
    EXPECT_GE(signIn->geometry().left() - write->geometry().right() - 1, 8);
}

} // namespace
} // namespace qn
