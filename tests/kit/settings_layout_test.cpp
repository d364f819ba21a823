/*
 * Drives the settings layout and the dialog around it with simulated key presses and clicks, then
 * reads back focus, scroll position, size and what the callbacks reported. The layout tests share
 * a fixture that puts a line edit ahead of the layout, so that Tab can enter the section list from
 * outside. Its callbacks just record: activating a row does not change the current section, which
 * the tests move with setSelectedId. The dialog tests run in the overlay window instead and follow
 * a dialog from opening to the answer its opener receives.
 */
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_settings_layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

// The dialog is 48 less than the window in each direction, but at most 880 by 600 and never
// negative. So 800 by 600 gives 752 by 552, 1000 by 700 would give 952 by 652 and is capped in
// both directions, and 40 by 30 ends at zero.
TEST(SettingsDialogSize, LimitedByTheWindow) {
    const struct {
        QSize window;
        QSize dialog;
    } rows[] = {
        {{1000, 700}, {880, 600}}, {{800, 600}, {752, 552}}, {{1920, 1200}, {880, 600}},
        {{900, 640}, {852, 592}},  {{40, 30}, {0, 0}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(dtSettingsDialogSize(r.window), r.dialog) << r.window.width();
}

// A window with a line edit above the layout. Adding both to the column makes them children of the
// window, which deletes them, so no test deletes them itself.
class SettingsLayout : public ::testing::Test {
protected:
    void SetUp() override {
        auto *column = new QVBoxLayout(&window);
        before = new QLineEdit;
        column->addWidget(before);
        layout = new DtSettingsLayout({QStringLiteral("Settings"),
                                       [this](const QString &id) { selects.push_back(id); },
                                       [this] { ++closes; }, QStringLiteral("Close"), 220});
        column->addWidget(layout);
        // One disabled section lies between enabled ones and another comes last, so the arrow keys
        // have a row to jump over and End has to stop before the last row.
        layout->setSections({
            {QStringLiteral("general"), QStringLiteral("General"), QnIcons::settings2, true, {}},
            {QStringLiteral("account"), QStringLiteral("Account"), QnIcons::person, false,
             QStringLiteral("Sign in first")},
            {QStringLiteral("journal"), QStringLiteral("Journal"), QnIcons::notes, true, {}},
            {QStringLiteral("backup"), QStringLiteral("Backup"), QnIcons::exportData, true, {}},
            {QStringLiteral("about"), QStringLiteral("About"), QnIcons::info, false, {}},
        });
        window.resize(880, 600);
        window.show();
        window.activateWindow();
        // Without an active window QApplication::focusWidget() stays null and every focus check
        // would fail for the wrong reason. A fatal failure here also keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Rows are named "DtSettingsLayout " followed by the section id. With no focus this returns an
    // empty string, so a comparison fails instead of reading through a null pointer.
    QString focusedId() const {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName() : QString();
    }
    QWidget window;
    QLineEdit *before = nullptr;
    DtSettingsLayout *layout = nullptr;
    std::vector<QString> selects;
    int closes = 0;
};

// The section list is a single Tab stop, and that stop follows the current section.
TEST_F(SettingsLayout, TabEntersAtTheCurrentSection) {
    layout->setSelectedId(QStringLiteral("account")); // disabled: the first enabled is current
    EXPECT_EQ(layout->currentId(), QStringLiteral("general"));
    EXPECT_EQ(layout->contentTitle()->text(), QStringLiteral("General"));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(focusedId(), QStringLiteral("DtSettingsLayout general"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "none");
    // The next Tab leaves the list: the other rows are skipped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), layout->closeButton());

    // Moving the selection must move the Tab stop with it: entering from the line edit now lands
    // on journal, not on the first row.
    layout->setSelectedId(QStringLiteral("journal"));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(focusedId(), QStringLiteral("DtSettingsLayout journal"));
}

// The steps build on each other, each key starting from the row the one before it reached. Up on
// general and Down on backup stay put, so the list does not wrap around. Down from general passes
// account and lands on journal.
TEST_F(SettingsLayout, ArrowsHomeAndEndSkipDisabledSections) {
    layout->setSelectedId(QStringLiteral("general"));
    layout->navItem(QStringLiteral("general"))->setFocus();
    const struct {
        Qt::Key key;
        const char *focused;
    } steps[] = {
        {Qt::Key_Up, "general"},  {Qt::Key_Down, "journal"}, {Qt::Key_Down, "backup"},
        {Qt::Key_Down, "backup"}, {Qt::Key_Home, "general"}, {Qt::Key_End, "backup"},
        {Qt::Key_Up, "journal"},  {Qt::Key_Up, "general"},
    };
    for (const auto &s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(focusedId(), QStringLiteral("DtSettingsLayout ") + QLatin1String(s.focused));
    }
    // Moving the focus does not select; activating does, once per new section.
    EXPECT_TRUE(selects.empty());
    // The steps above ended on general, so Down goes to journal and Return reports it. General is
    // still the current section, because the callback did not call setSelectedId, so Return on its
    // row reports nothing and one entry remains.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(layout->navItem(QStringLiteral("general")), Qt::Key_Return);
    EXPECT_EQ(selects, (std::vector<QString>{QStringLiteral("journal")}));
    // With Control held the keys pass on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(focusedId(), QStringLiteral("DtSettingsLayout journal"));
    // A disabled row does nothing when clicked.
    QTest::mouseClick(layout->navItem(QStringLiteral("account")), Qt::LeftButton);
    // The one entry is journal from above; the click added none.
    EXPECT_EQ(selects.size(), 1u);
}

TEST_F(SettingsLayout, RemovedSectionsLoseTheirNodesAndContentStartsAtTheTop) {
    // A QPointer turns null when its widget is destroyed. It is checked right after setSections
    // with no events run in between, so removed rows have to be deleted at once rather than by
    // deleteLater.
    QPointer<DtNavItem> about = layout->navItem(QStringLiteral("about"));
    ASSERT_FALSE(about.isNull());
    layout->setSections({
        {QStringLiteral("general"), QStringLiteral("General"), std::nullopt, true, {}},
        {QStringLiteral("journal"), QStringLiteral("Journal"), std::nullopt, true, {}},
    });
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(layout->navItem(QStringLiteral("account")), nullptr);

    auto *tall = new QWidget;
    tall->setMinimumHeight(3000);
    layout->setSelectedId(QStringLiteral("general"));
    layout->setContent(tall);
    // The scroll area has to lay out the tall content first. Until then the scroll bar has no
    // range for it and would clamp 900 to a smaller value.
    QCoreApplication::processEvents();
    layout->contentScroll()->verticalScrollBar()->setValue(900);
    // Guards the check below: a bar that had never left 0 would pass it without any reset taking
    // place.
    ASSERT_EQ(layout->contentScroll()->verticalScrollBar()->value(), 900);
    // The content widget stays the same here, so it is the change of section that brings the
    // scroll position back to 0.
    layout->setSelectedId(QStringLiteral("journal"));
    EXPECT_EQ(layout->contentScroll()->verticalScrollBar()->value(), 0);

    QTest::mouseClick(layout->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(layout->closeButton()->tooltip(), QStringLiteral("Close"));
}

} // namespace
} // namespace qn

#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "tests/kit/overlay_support.h"

namespace qn {
namespace {

class SettingsDialog : public test::OverlayWindow {};

TEST_F(SettingsDialog, SizedByTheWindowAndClosedByEscape) {
    QPointer<DtSettingsLayout> inner;
    auto *dialog = new DtSettingsDialog(
        [&](DtSettingsDialog &d) {
            auto *l = new DtSettingsLayout({QStringLiteral("Settings"),
                                            {},
                                            [&d] { d.dismiss(); },
                                            QStringLiteral("Close"),
                                            220});
            l->setSections({{QStringLiteral("general"), QStringLiteral("General"), {}, true, {}}});
            l->setSelectedId(QStringLiteral("general"));
            inner = l;
            return l;
        },
        QStringLiteral("Settings"));
    DtOverlayLayer *layer = openDtSettingsDialog(pane, dialog);
    ASSERT_NE(layer, nullptr);
    settle();
    EXPECT_EQ(dialog->size(), QSize(880, 600));
    EXPECT_EQ(inner->size(), QSize(880, 600));
    EXPECT_EQ(dialog->geometry().center(), layer->rect().center());
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Settings"));
    // The focus is inside the dialog; Tab enters the section list at the current row.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == dialog);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), inner->navItem(QStringLiteral("general")));

    // The size follows the window while the dialog is open: 800 - 48 = 752 and 600 - 48 = 552.
    window.resize(800, 600);
    settle();
    EXPECT_EQ(dialog->size(), QSize(752, 552));

    bool done = false;
    // Starts with a value, so the empty answer expected below can only come from the callback
    // having run and overwritten it.
    std::optional<QVariant> answer = QVariant(1);
    layer->setOnClosed([&](const std::optional<QVariant> &v) {
        done = true;
        answer = v;
    });
    key(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(answer.has_value());
}

TEST_F(SettingsDialog, TheCloseButtonOfTheLayoutAnswersThroughTheAwaitedTask) {
    // The outer optional tells whether the awaiting task has finished, the inner one whether the
    // dialog closed with a value.
    std::optional<std::optional<QVariant>> result;
    // The inner lambda is the coroutine and takes what it needs as parameters, because those are
    // copied into the coroutine's frame. Captures would live in the temporary lambda object, which
    // is gone by the time the coroutine resumes after co_await.
    auto run = [this, &result]() -> QCoro::Task<> {
        return [](auto *self, auto *result) -> QCoro::Task<> {
            std::optional<QVariant> value = co_await showDtSettingsDialog(
                self->pane,
                [](DtSettingsDialog &d) {
                    return new DtSettingsLayout({QStringLiteral("Settings"),
                                                 {},
                                                 [&d] { d.close(QStringLiteral("closed")); },
                                                 QStringLiteral("Close"),
                                                 220});
                },
                QStringLiteral("Settings"));
            *result = value;
        }(this, &result);
    };
    auto task = run();
    settle();
    // The dialog is created inside showDtSettingsDialog, so the test has to look it up among the
    // window's children.
    auto *dialog = window.findChild<DtSettingsDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *layout = qobject_cast<DtSettingsLayout *>(dialog->content());
    QTest::mouseClick(layout->closeButton(), Qt::LeftButton);
    // Gives the coroutine the chance to resume and store the answer before it is read.
    settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value_or(QVariant()).toString(), QStringLiteral("closed"));
}

} // namespace
} // namespace qn
