/*
 * Checks four helpers of the home panes: long date texts, list row heights, an entry's context
 * menu, and the divider that resizes the list pane. Each test builds its own widgets and hands in
 * lambdas that record what the helper calls, so no state passes from one test to the next. The
 * menu test goes from a widget with no home actions to one whose parent provides them. The divider
 * test sends press, move and release to the handle and reads back what the callbacks received.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "app/home/home_pane_services.h"
#include "tests/home/home_fixture.h"

namespace qn {
namespace {

TEST(PaneServices, LongDatesCapitalisedWithTheYearOnlyOutsideTheReferenceYear) {
    const QDate reference(2025, 6, 10);
    EXPECT_EQ(formatLongDate(QDate(2025, 3, 3), reference, "en"), "Monday, March 3");
    EXPECT_EQ(formatLongDate(QDate(2024, 3, 3), reference, "en"), "Sunday, March 3, 2024");
    // Languages that write weekdays in lower case still start with a capital.
    for (const char *locale : {"de", "fr", "es", "pt_BR", "ru", "eo", "pl", "uk"}) {
        const QString text = formatLongDate(QDate(2025, 3, 3), reference, locale);
        ASSERT_FALSE(text.isEmpty()) << locale;
        EXPECT_EQ(text.front(), text.front().toUpper()) << locale << " " << text.toStdString();
        EXPECT_FALSE(text.contains("2025")) << locale;
        EXPECT_TRUE(formatLongDate(QDate(2023, 3, 3), reference, locale).contains("2023"))
            << locale;
    }
    // An empty text has no first character to raise, so it must come back empty.
    EXPECT_EQ(capitalizeFirst(""), "");
    EXPECT_EQ(capitalizeFirst(QString::fromUtf8("édition")), QString::fromUtf8("Édition"));
}

TEST(PaneServices, RowHeightsGrowWithTheTextScaleAndStayWhole) {
    QWidget context;
    const ListRowMetrics normal = dayListMetrics(&context, 1.0);
    const ListRowMetrics large = dayListMetrics(&context, 1.6);
    // 16 + 2 * 12 = 40, and the row must be strictly taller than that even at scale 1.0.
    EXPECT_GT(normal.entryRowHeight, 16 + 2 * 12);
    EXPECT_GT(large.entryRowHeight, normal.entryRowHeight);
    EXPECT_GT(large.dayHeaderHeight, normal.dayHeaderHeight);
    for (double h : {normal.entryRowHeight, normal.dayHeaderHeight, large.entryRowHeight,
                     large.dayHeaderHeight})
        EXPECT_EQ(h, std::floor(h));
}

class Provider : public QWidget, public HomeActionsProvider {
public:
    HomeActions actions;
    // Hands out the member itself, not a copy, so the test can compare addresses with what
    // readHomeActions finds.
    const HomeActions &homeActions() const override { return actions; }
};

TEST(PaneServices, EntryContextMenuNeedsTheHomeWindowForItsActions) {
    test::EnglishTexts t;
    int opened = 0;
    QWidget outside;
    auto items = entryContextMenu(&outside, *t.app, 7, [&] { ++opened; });
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<DtMenuSeparator>(items[1]));
    // These references point into items and are dead once it is assigned again below; the second
    // half therefore fetches its entries anew.
    const auto &open = std::get<DtMenuItem>(items[0]);
    const auto &copy = std::get<DtMenuItem>(items[2]);
    const auto &remove = std::get<DtMenuItem>(items[3]);
    EXPECT_EQ(open.label, "Open");
    EXPECT_EQ(copy.label, "Copy as text");
    EXPECT_EQ(remove.label, QString::fromUtf8("Delete entry…"));
    open.action();
    EXPECT_EQ(opened, 1);
    // Without home actions the two entries stay in the menu with an empty function; calling one
    // would throw std::bad_function_call.
    EXPECT_FALSE(static_cast<bool>(copy.action));
    EXPECT_FALSE(static_cast<bool>(remove.action));
    EXPECT_EQ(copy.disabledReason, "Coming in a future version");

    Provider home;
    // A child of the provider, not the provider itself: the lookup has to reach the actions
    // through the parent.
    auto *row = new QWidget(&home);
    QStringList ran;
    home.actions.copyEntry = [&](QWidget *, std::int64_t id) {
        ran << "copy " + QString::number(id);
    };
    home.actions.requestDeleteEntry = [&](QWidget *, std::int64_t id) {
        ran << "delete " + QString::number(id);
    };
    items = entryContextMenu(row, *t.app, 7, [] {});
    std::get<DtMenuItem>(items[2]).action();
    std::get<DtMenuItem>(items[3]).action();
    EXPECT_EQ(ran, (QStringList{"copy 7", "delete 7"}));
    EXPECT_EQ(readHomeActions(row), &home.actions);
    EXPECT_EQ(readHomeActions(&outside), nullptr);
}

TEST(PaneServices, DividerDragClampsAndWritesOnRelease) {
    test::TempSettings settings;
    double width = 340;
    std::vector<double> asked;
    int ends = 0;
    ListPaneDivider divider([&] { return width; },
                            [&](double w) {
                                // Records the width before the clamp, so the test sees what the
                                // divider asked for as well as what was kept.
                                asked.push_back(w);
                                width = std::clamp(w, 300.0, 440.0);
                            },
                            [&] { ++ends; }, "Resize panel");
    divider.resize(8, 400);
    divider.show();
    QWidget *handle = divider.handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    // From x = 4 to x = -86 is 90 to the left: 340 - 90 = 250 is asked for, and the callback
    // clamps it to 300.
    QMouseEvent move(QEvent::MouseMove, QPointF(-86, 100), handle->mapToGlobal(QPointF(-86, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-86, 100));
    // The release at the same place asks for no further width; it only reports the end of the
    // drag.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked.front(), 250);
    EXPECT_DOUBLE_EQ(width, 300);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(divider.objectName(), "list-divider");
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(handle->accessibleName(), "Resize panel");
}

} // namespace
} // namespace qn
