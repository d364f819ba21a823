#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_shortcut_manager.h"
#include "desktop_qn/dt_text_editing.h"

namespace qn {
namespace {

ShortcutActivator act(Qt::Key key, bool control = false, bool shift = false, bool alt = false,
                      bool meta = false) {
    return {key, control, shift, alt, meta};
}

TEST(TextEditingKeys, OwnershipTable) {
    struct Case {
        ShortcutActivator a;
        bool apple, owned;
    };
    const Case cases[] = {
        // Movement and editing keys, whatever the modifiers.
        {act(Qt::Key_Left), false, true},
        {act(Qt::Key_Up, true, true, true, true), true, true},
        {act(Qt::Key_Backspace, false, false, false, true), true, true}, // ⌘⌫ edits the text
        {act(Qt::Key_Delete), false, true},                              // Del stays
        {act(Qt::Key_Home), false, true},
        {act(Qt::Key_End, true), false, true},
        {act(Qt::Key_Tab), false, true},
        {act(Qt::Key_Return), false, true},
        {act(Qt::Key_Enter), false, true},
        {act(Qt::Key_Space, true), false, true},
        {act(Qt::Key_Escape), true, true},
        // Page keys: only without control or meta.
        {act(Qt::Key_PageUp), false, true},
        {act(Qt::Key_PageDown, false, true), false, true},
        {act(Qt::Key_PageUp, true), false, false},
        {act(Qt::Key_PageDown, false, false, false, true), true, false},
        // Main modifier without alt: z x c v a.
        {act(Qt::Key_Z, true), false, true},
        {act(Qt::Key_Z, true, true), false, true},
        {act(Qt::Key_A, false, false, false, true), true, true},
        {act(Qt::Key_A, true), true, true}, // ⌃A: start of line on macOS
        {act(Qt::Key_A, true), false, true},
        {act(Qt::Key_V, true, false, true), false, false},
        {act(Qt::Key_C, false, false, false, true), false, false}, // Win+C is no main modifier
        // Ctrl+Y redoes on Windows and Linux only.
        {act(Qt::Key_Y, true), false, true},
        {act(Qt::Key_Y, false, false, false, true), true, false},
        // macOS control keys of text fields.
        {act(Qt::Key_E, true), true, true},
        {act(Qt::Key_K, true), true, true},
        {act(Qt::Key_F, true), true, true},
        {act(Qt::Key_F, true, false, false, true), true, false}, // ⌃⌘F is full screen
        {act(Qt::Key_L, true, false, false, true), true, false},
        {act(Qt::Key_N, true), false, false}, // Ctrl+N is the new entry
        // The commands' own keys.
        {act(Qt::Key_Backslash, true), false, false},
        {act(Qt::Key_1, true, true), false, false},
        {act(Qt::Key_F11), false, false},
        {act(Qt::Key_F4, false, false, true), false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOwnedByTextEditing(c.a, c.apple), c.owned)
            << int(c.a.key) << " c" << c.a.control << " s" << c.a.shift << " a" << c.a.alt << " m"
            << c.a.meta << " apple " << c.apple;
}

// A window with a text field, a plain button and the manager over both.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        DtInteractive::setApplePlatformOverride(false);
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("plain"), &window);
        column->addWidget(field);
        column->addWidget(button);
        manager = new DtShortcutManager(&window);
        manager->setPlatform(false);
        manager->setBindings({
            {act(Qt::Key_Delete), [this] { ran << "delete"; }},
            {act(Qt::Key_PageUp, true), [this] { ran << "previous"; }},
            {act(Qt::Key_A, true), [this] { ran << "selectAllCommand"; }},
            {act(Qt::Key_N, true), [this] { ran << "new"; }},
            {act(Qt::Key_3, true, true), {}}, // absent command
            {act(Qt::Key_1, true, true), [this] { ran << "awful"; }},
        });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { DtInteractive::setApplePlatformOverride(std::nullopt); }

    void focus(QWidget *w) {
        w->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    DtShortcutManager *manager = nullptr;
    QStringList ran;
};

TEST_F(Keys, EditingKeysStayWithAFocusedField) {
    focus(field);
    field->setText(QStringLiteral("abc"));
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "bc");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "bc");
    QTest::keyClick(field, Qt::Key_PageUp);
    EXPECT_TRUE(ran.isEmpty()) << ran.join(",").toStdString();
    // Keys text editing does not own still run their commands from the field.
    QTest::keyClick(field, Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(ran, (QStringList{"previous", "new"}));
    EXPECT_EQ(field->text(), "bc");
}

TEST_F(Keys, OutsideAFieldTheCommandsTakeTheirKeys) {
    focus(button);
    QTest::keyClick(button, Qt::Key_Delete);
    QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
    // Shift+1 arrives as "!" on most layouts and still counts as the 1 key.
    QTest::keyClick(button, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ran, (QStringList{"delete", "selectAllCommand", "awful"}));
}

TEST_F(Keys, AbsentCommandsLeaveTheirKeysToTheFocusedControl) {
    focus(field);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(manager->handleShortcutKey(&press, field), DtShortcutManager::KeyResult::ignored);
    focus(button);
    EXPECT_EQ(manager->handleShortcutKey(&press, button), DtShortcutManager::KeyResult::ignored);
    // Keys outside the watched view are not ours.
    QWidget other;
    auto *otherField = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherField->setFocus();
    QTest::keyClick(otherField, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(Keys, ShortcutOverrideClaimsTheKeysForTheFieldAndTheCommands) {
    focus(field);
    QKeyEvent owned(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
    owned.ignore();
    QApplication::sendEvent(field, &owned);
    EXPECT_TRUE(owned.isAccepted());
    QKeyEvent command(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    command.ignore();
    QApplication::sendEvent(field, &command);
    EXPECT_TRUE(command.isAccepted());
    // An absent command claims nothing, so a shortcut elsewhere may take the key.
    focus(button);
    QKeyEvent absent(QEvent::ShortcutOverride, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    absent.ignore();
    QApplication::sendEvent(button, &absent);
    EXPECT_FALSE(absent.isAccepted());
}

TEST(TextEditingRole, ActsOnTheTargetAndTakesTheFocusBack) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *notes = new QPlainTextEdit(&window);
    auto *button = new QPushButton(&window);
    auto *readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    for (QWidget *w : std::initializer_list<QWidget *>{field, notes, button, readOnly})
        column->addWidget(w);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_TRUE(isEditableFocusNode(field));
    EXPECT_TRUE(isEditableFocusNode(notes->viewport()));
    EXPECT_FALSE(isEditableFocusNode(button));
    EXPECT_FALSE(isEditableFocusNode(readOnly));
    EXPECT_FALSE(isEditableFocusNode(nullptr));

    field->setText(QStringLiteral("hello"));
    button->setFocus();
    EXPECT_TRUE(applyTextEditingRole(DtTextEditingRole::selectAll, field));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->selectedText(), "hello");
    EXPECT_TRUE(applyTextEditingRole(DtTextEditingRole::copy, field));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    EXPECT_TRUE(applyTextEditingRole(DtTextEditingRole::cut, field));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(applyTextEditingRole(DtTextEditingRole::undo, field));
    EXPECT_EQ(field->text(), "hello");
    // Nothing selected: copy has nothing to act on.
    field->deselect();
    EXPECT_FALSE(applyTextEditingRole(DtTextEditingRole::copy, field));

    notes->setFocus();
    EXPECT_TRUE(applyTextEditingRole(DtTextEditingRole::paste));
    EXPECT_EQ(notes->toPlainText(), "hello");
    // A target that is not editable falls back to the focused field.
    button->setFocus();
    EXPECT_FALSE(applyTextEditingRole(DtTextEditingRole::selectAll, button));
    EXPECT_FALSE(applyTextEditingRole(DtTextEditingRole::selectAll, readOnly));
}

TEST(MenuBarHost, FollowsTheFocusAndKeepsTheFieldThroughMenus) {
    DtInteractive::setApplePlatformOverride(false);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *content = new QWidget();
    auto *inner = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *list = new QPushButton(QStringLiteral("list"), content);
    inner->addWidget(field);
    inner->addWidget(list);
    auto *host = new DtMenuBarHost(content, &window);
    column->addWidget(host);
    DtMenuItem undo;
    undo.label = "Undo";
    undo.textEditingRole = DtTextEditingRole::undo;
    undo.shortcut = primaryPair(Qt::Key_Z);
    DtMenuItem remove;
    remove.label = "Delete entry…";
    remove.action = [] {};
    remove.shortcut =
        ShortcutPair{act(Qt::Key_Backspace, false, false, false, true), act(Qt::Key_Delete)};
    host->setMenus({DtSubmenu{"Edit", {undo, DtMenuSeparator{}, remove}}});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(host->bar());
    EXPECT_FALSE(host->nativeMenus());

    list->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(host->textEditingFocus());
    EXPECT_EQ(describeMenus(host->shownMenus(), false),
              "Edit >\n  (-) Undo\tCtrl+Z\n  ---\n  Delete entry…\tDel");

    field->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(host->textEditingFocus());
    EXPECT_EQ(host->lastEditableFocus(), field);
    // Undo acts on the field; Delete entry keeps its action but gives up Del.
    EXPECT_EQ(describeMenus(host->shownMenus(), false),
              "Edit >\n  Undo\tCtrl+Z\n  ---\n  Delete entry…");

    // A menu taking the focus for a moment changes nothing.
    QMenu popup;
    popup.addAction(QStringLiteral("x"));
    EXPECT_FALSE(host->updateTextFocus(&popup));
    EXPECT_FALSE(host->updateTextFocus(host->bar()));
    EXPECT_FALSE(host->updateTextFocus(nullptr));
    EXPECT_TRUE(host->textEditingFocus());

    // The focus moving on to the list ends it, with one rebuild.
    const int rebuilds = host->rebuildCount();
    list->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(host->textEditingFocus());
    EXPECT_EQ(host->rebuildCount(), rebuilds + 1);
    EXPECT_EQ(describeMenus(host->shownMenus(), false),
              "Edit >\n  (-) Undo\tCtrl+Z\n  ---\n  Delete entry…\tDel");
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

// An opened Edit menu offers a text-editing item only where it can act now: on a
// field that is still on screen, with something for the role to do there. A field
// that went away (a closed editor) leaves the items disabled, unless the item was
// given a command of its own.
TEST(MenuBarHost, EditItemsAreEnabledOnlyWhereTheyCanAct) {
    DtInteractive::setApplePlatformOverride(false);
    QWidget window;
    window.resize(600, 400);
    DtOverlayHost::markAsRoot(&window);
    auto *column = new QVBoxLayout(&window);
    auto *content = new QWidget();
    auto *inner = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *list = new QPushButton(QStringLiteral("list"), content);
    inner->addWidget(field);
    inner->addWidget(list);
    auto *host = new DtMenuBarHost(content, &window);
    column->addWidget(host);
    const auto role = [](const char *label, DtTextEditingRole r) {
        DtMenuItem item;
        item.label = QString::fromLatin1(label);
        item.textEditingRole = r;
        return item;
    };
    int copiedEntry = 0;
    DtMenuItem copy = role("Copy", DtTextEditingRole::copy);
    copy.action = [&copiedEntry] { ++copiedEntry; };
    host->setMenus(
        {DtSubmenu{"Edit",
                   {role("Undo", DtTextEditingRole::undo), role("Cut", DtTextEditingRole::cut),
                    copy, role("Select all", DtTextEditingRole::selectAll)}}});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // What the opened menu offers: its enabled labels.
    const auto offered = [&] {
        host->openMenu(0, true);
        QApplication::processEvents();
        QStringList labels;
        for (DtMenuRow *row : window.findChildren<DtMenuRow *>())
            if (row->isVisible() && row->isEnabledRow())
                labels << row->label();
        if (DtOverlayHost *overlays = DtOverlayHost::existing(&window))
            overlays->dismissAll();
        QApplication::processEvents();
        return labels;
    };
    field->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(offered(), QStringList{"Copy"}) << "an empty field: only the given copy";
    QTest::keyClicks(field, QStringLiteral("hello"));
    field->selectAll();
    EXPECT_EQ(offered(), (QStringList{"Undo", "Cut", "Copy", "Select all"}));
    // The field goes, as a closed editor's does, with the focus in it.
    field->hide();
    QApplication::processEvents();
    EXPECT_EQ(offered(), QStringList{"Copy"});
    list->setFocus();
    EXPECT_EQ(offered(), QStringList{"Copy"});
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

} // namespace
} // namespace qn
