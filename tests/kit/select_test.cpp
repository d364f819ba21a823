#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_menu_reveal.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_virtual_list.h"
#include "tests/kit/overlay_support.h"

#include <QAccessible>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace qn {
namespace {

enum class Mode { light, dark, system };

class Select : public test::OverlayWindow {
protected:
    DtSelect<Mode> *make(std::optional<Mode> value, bool enabled = true) {
        auto *select = new DtSelect<Mode>(pane);
        select->setOptions({{Mode::light, QStringLiteral("Light")},
                            {Mode::dark, QStringLiteral("Dark"), QnIcons::globe},
                            {Mode::system, QStringLiteral("System")}});
        select->setValue(value);
        select->setSelectSemanticLabel(QStringLiteral("Theme"));
        if (enabled)
            select->setOnChanged([this, select](const Mode &m) {
                changes.push_back(m);
                select->setValue(m);
            });
        select->setGeometry(40, 40, 200, 32);
        select->show();
        return select;
    }
    DtContextMenu *menuOf(DtSelectField *select) const {
        return select->menuLayer() ? DtContextMenu::of(select->menuLayer()) : nullptr;
    }
    std::vector<Mode> changes;
};

TEST_F(Select, ChoosingAnOptionCallsOnChangedAndCloses) {
    auto *select = make(Mode::dark);
    EXPECT_EQ(select->chosenLabel(), QStringLiteral("Dark"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(select);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Theme"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("Dark"));

    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    DtContextMenu *menu = menuOf(select);
    ASSERT_NE(menu, nullptr);
    // Below the field, as wide as it with short options, the chosen option focused
    // and checked.
    const DtMenuPanel *panel = menu->rootPanel();
    EXPECT_EQ(panel->surfaceRect().width(), select->width());
    const QPoint surfaceTop = panel->mapToGlobal(panel->surfaceRect().topLeft());
    EXPECT_EQ(surfaceTop.y(), select->mapToGlobal(QPoint(0, select->height())).y() + 2);
    auto *chosenRow = qobject_cast<DtMenuRow *>(panel->rows()[1]);
    EXPECT_TRUE(chosenRow->hasFocus());
    EXPECT_EQ(chosenRow->item()->checked, true);
    EXPECT_EQ(qobject_cast<DtMenuRow *>(panel->rows()[0])->item()->checked, false);

    key(Qt::Key_Down);
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(changes, (std::vector<Mode>{Mode::system}));
    EXPECT_FALSE(select->isMenuOpen());
    EXPECT_EQ(select->chosenLabel(), QStringLiteral("System"));
}

// Another value of the same options moves the check without making the choices again, and
// tells the accessibility tree; a value that no option has leaves none chosen.
TEST_F(Select, AnotherValueKeepsTheChoicesAndMovesTheCheck) {
    auto *select = make(Mode::dark);
    const DtSelectChoice *choices = select->choices().data();
    select->setValue(Mode::system);
    EXPECT_EQ(select->choices().data(), choices);
    EXPECT_EQ(select->chosenIndex(), std::optional<int>(2));
    EXPECT_EQ(select->chosenLabel(), QStringLiteral("System"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(select);
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("System"));
    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    const DtMenuPanel *panel = menuOf(select)->rootPanel();
    EXPECT_EQ(qobject_cast<DtMenuRow *>(panel->rows()[2])->item()->checked, true);
    EXPECT_EQ(qobject_cast<DtMenuRow *>(panel->rows()[1])->item()->checked, false);
    key(Qt::Key_Escape);
    settle();
    select->setValue(std::nullopt);
    EXPECT_EQ(select->chosenIndex(), std::nullopt);
    EXPECT_EQ(select->chosenLabel(), QString());
    // New options are chosen from again.
    select->setValue(Mode::light);
    select->setOptions(
        {{Mode::system, QStringLiteral("System")}, {Mode::light, QStringLiteral("Light")}});
    EXPECT_EQ(select->chosenIndex(), std::optional<int>(1));
}

TEST_F(Select, NoMatchShowsAnEmptyLabelAndFocusesTheFirstOption) {
    auto *select = make(std::nullopt);
    EXPECT_TRUE(select->chosenLabel().isEmpty());
    EXPECT_EQ(select->labelColour(), themePaletteOf(select).secondaryText);
    select->setFocus();
    key(Qt::Key_Return);
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    auto *first = qobject_cast<DtMenuRow *>(menuOf(select)->rootPanel()->rows()[0]);
    EXPECT_TRUE(first->hasFocus());
    select->menuLayer()->dismiss();
}

TEST_F(Select, ActivatingTheOpenFieldClosesWithoutAChange) {
    auto *select = make(Mode::light);
    select->toggleSelectMenu();
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    select->toggleSelectMenu();
    settle();
    EXPECT_FALSE(select->isMenuOpen());
    // By the pointer: the press that closes the menu does not open it again.
    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    settle();
    EXPECT_FALSE(select->isMenuOpen());
    EXPECT_TRUE(changes.empty());
}

TEST_F(Select, WithoutOnChangedTheFieldIsDisabled) {
    auto *select = make(Mode::light, false);
    EXPECT_TRUE(select->states().testFlag(DtInteractionState::disabled));
    EXPECT_EQ(select->fillColour(), themePaletteOf(select).disabledControlBackground());
    EXPECT_EQ(select->labelColour(), themePaletteOf(select).secondaryText);
    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    QTest::keyClick(select, Qt::Key_Return);
    settle();
    EXPECT_FALSE(select->isMenuOpen());
    EXPECT_EQ(select->focusPolicy(), Qt::NoFocus);
}

TEST_F(Select, TheLastOfFiveOptionsFadesInOverTheLastFortyPercent) {
    EXPECT_DOUBLE_EQ(menuRevealItemOpacity(4, 5, 0.6), 0.0);
    EXPECT_GT(menuRevealItemOpacity(4, 5, 0.8), 0.0);
    EXPECT_LT(menuRevealItemOpacity(4, 5, 0.8), 1.0);
    EXPECT_DOUBLE_EQ(menuRevealItemOpacity(4, 5, 1.0), 1.0);
    EXPECT_GT(menuRevealItemOpacity(0, 5, 0.2), menuRevealItemOpacity(4, 5, 0.2));

    // Every opening plays the reveal from the start.
    auto *select = make(Mode::light);
    for (int i = 0; i < 2; ++i) {
        select->toggleSelectMenu();
        settle();
        ASSERT_TRUE(select->isMenuOpen());
        EXPECT_LT(menuOf(select)->rootPanel()->reveal(), 1.0);
        select->toggleSelectMenu();
        settle();
    }
}

// Whether some pixel of the image inside box is close to colour.
bool drawsColourIn(const QImage &image, const QRect &box, const QColor &colour) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 &&
                std::abs(c.green() - colour.green()) < 24 &&
                std::abs(c.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
}

// The options' icons show in the open menu, in their own colour, beside the check mark of
// the chosen one, which moves to the row's end; an option without an icon keeps its slot.
TEST_F(Select, OptionIconsShowInTheMenuInTheirColourWithTheCheckAtTheEnd) {
    const QColor red(0xD6, 0x45, 0x45);
    auto *select = new DtSelect<int>(pane);
    select->setOptions({{0, QStringLiteral("Any")},
                        {1, QStringLiteral("Awful"), QnIcons::globe, red},
                        {2, QStringLiteral("Okay"), QnIcons::tags}});
    select->setValue(1);
    select->setOnChanged([](const int &) {});
    select->setGeometry(40, 40, 200, 32);
    select->show();
    select->toggleSelectMenu();
    settle();
    ASSERT_TRUE(select->isMenuOpen());
    DtMenuPanel *panel = menuOf(select)->rootPanel();
    auto *chosen = qobject_cast<DtMenuRow *>(panel->rows()[1]);
    auto *other = qobject_cast<DtMenuRow *>(panel->rows()[2]);
    ASSERT_TRUE(chosen && other);
    EXPECT_EQ(chosen->item()->icon, QnIcons::globe);
    EXPECT_TRUE(chosen->hasTrailingCheck());
    EXPECT_TRUE(qobject_cast<DtMenuRow *>(panel->rows()[0])->hasLeadingSlot());
    ASSERT_TRUE(test::waitUntil([&] { return panel->reveal() >= 1.0; }));
    const QImage shot = chosen->grab().toImage();
    const int dpr = static_cast<int>(shot.devicePixelRatio());
    const QRect leading(12 * dpr, 0, 16 * dpr, shot.height());
    EXPECT_TRUE(drawsColourIn(shot, leading, red));
    EXPECT_FALSE(drawsColourIn(other->grab().toImage(), leading, red));
    select->menuLayer()->dismiss();
    settle();
    // The field shows the chosen option's icon in its colour too.
    const QImage field = select->grab().toImage();
    EXPECT_TRUE(drawsColourIn(field, QRect(10 * dpr, 0, 16 * dpr, field.height()), red));
}

// A filter applied through the field looks as a selected filter chip does.
TEST_F(Select, AnActiveFieldHasTheSelectedChipsBorderAndFill) {
    auto *select = make(Mode::dark);
    const ThemePalette palette = themePaletteOf(select);
    const QColor restFill = select->fillColour();
    EXPECT_EQ(select->borderColour(), palette.controlBorder());
    select->setActive(true);
    EXPECT_EQ(select->borderColour(), palette.accent);
    EXPECT_NE(select->fillColour(), restFill);
    select->setActive(false);
    EXPECT_EQ(select->fillColour(), restFill);
}

// A select of thousands of options: its menu keeps inside the window, scrolls, and has row
// widgets only for the rows in view, while the keys and choosing reach every option.
TEST_F(Select, AMenuOfManyOptionsScrollsWithAFewRowWidgets) {
    auto *select = new DtSelect<int>(pane);
    std::vector<DtSelectOption<int>> options;
    for (int i = 0; i < 5000; ++i)
        options.push_back({i, QStringLiteral("Option %1").arg(i, 4, 10, QLatin1Char('0'))});
    options.push_back({5000, QStringLiteral("A rather longer option at the very end")});
    select->setOptions(std::move(options));
    select->setValue(2500);
    std::vector<int> chosen;
    select->setOnChanged([&](const int &v) { chosen.push_back(v); });
    select->setGeometry(40, 40, 200, 32);
    select->show();
    select->toggleSelectMenu();
    settle();
    DtMenuPanel *panel = menuOf(select)->rootPanel();
    ASSERT_TRUE(panel->isVirtual());
    EXPECT_EQ(panel->rowCount(), 5001);
    EXPECT_LE(panel->findChildren<DtMenuRow *>().size(), 50);
    // Inside the window, as wide as its widest option needs (the surface once revealed).
    const int m = DtMenuPanel::kShadowMargin;
    const QRect surface(panel->mapTo(&window, QPoint(m, m)), panel->size() - QSize(2 * m, 2 * m));
    EXPECT_TRUE(window.rect().contains(surface));
    const QFontMetricsF metrics(bodyStyle(panel).font);
    EXPECT_GE(surface.width(),
              metrics.horizontalAdvance(QStringLiteral("A rather longer option at the very end")) +
                  40);
    // The chosen option has the focus, brought into view, and checked.
    auto *focused = qobject_cast<DtMenuRow *>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->label(), QStringLiteral("Option 2500"));
    EXPECT_EQ(focused->item()->checked, true);
    EXPECT_TRUE(surface.contains(QRect(focused->mapTo(&window, QPoint(0, 0)), focused->size())));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(qobject_cast<DtMenuRow *>(QApplication::focusWidget())->label(),
              QStringLiteral("Option 2502"));
    key(Qt::Key_End);
    focused = qobject_cast<DtMenuRow *>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->label(), QStringLiteral("A rather longer option at the very end"));
    EXPECT_EQ(focused->item()->checked, false);
    EXPECT_TRUE(surface.contains(QRect(focused->mapTo(&window, QPoint(0, 0)), focused->size())));
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(chosen, std::vector<int>{4999});
    EXPECT_FALSE(select->isMenuOpen());
}

// Many options with icons, as the tag filter has: the check's place at the end of every
// row is in the menu's width, so no label is cut away to make room for it.
TEST_F(Select, AMenuOfManyOptionsWithIconsLeavesEveryLabelItsRoom) {
    auto *select = new DtSelect<int>(pane);
    std::vector<DtSelectOption<int>> options{{0, QStringLiteral("Any tag")}};
    for (int i = 1; i <= 120; ++i)
        options.push_back(
            {i, QStringLiteral("Tag %1").arg(i, 3, 10, QLatin1Char('0')), QnIcons::tags});
    select->setOptions(std::move(options));
    select->setValue(0);
    select->setOnChanged([](const int &) {});
    // As narrow as the timeline's chip: the menu is as wide as its rows need.
    select->setGeometry(40, 40, 80, 32);
    select->show();
    select->toggleSelectMenu();
    settle();
    DtMenuPanel *panel = menuOf(select)->rootPanel();
    ASSERT_TRUE(panel->isVirtual());
    const auto rows = panel->findChildren<DtMenuRow *>();
    ASSERT_GT(rows.size(), 2);
    for (const DtMenuRow *row : rows) {
        if (!row->isVisible())
            continue;
        EXPECT_GE(row->width(), row->sizeHint().width()) << row->label().toStdString();
        if (row->item()->icon)
            EXPECT_TRUE(row->hasTrailingCheck()) << row->label().toStdString();
    }
}

} // namespace
} // namespace qn
