/*
 * Drives a HomeWindow through key presses, file drops, clicks and menu rows, and reads the outcome
 * from its layout, its menus and a list of recorded calls. The window reaches the outside through
 * callbacks in HomeWindowParts; the ones set up here append to that shared list, so it shows what
 * ran and in which order, above all that the editor is flushed before another action. A change of
 * the locked flag takes effect after rebuild, whereas the backup's busy flag is announced by a
 * signal. Opening a menu, moving the focus and counting entries finish later, so the tests wait
 * for them.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/home/home_window.h"
#include "app/l10n/localization_delegates.h"
#include "app/shell/window_controller.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_drop_zone.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/dt_overlay_host.h"
#include "engine/binary_messenger.h"
#include "tests/home/home_fixture.h"
#include "tests/support/fake_native_window.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The frame in a window of its own, with the English catalogues.
class Frame : public ::testing::Test {
protected:
    // The platform override is set first, so that Ctrl is the command key on whatever system the
    // tests run; it is global, and TearDown has to take it back. The catalogues are installed on
    // the root before the window is made in it. The last wait is for the entry count, which
    // arrives asynchronously and decides which commands exist.
    void SetUp() override {
        DtInteractive::setApplePlatformOverride(false);
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(1200, 800);
        HomeWindowParts deps;
        deps.settings = settings.store();
        deps.isLocked = [this] { return locked; };
        // The inner lambda receives the fixture as a parameter and captures nothing. A coroutine
        // copies its parameters into its own frame, but captures stay in the lambda object, which
        // is a temporary here and gone before a suspended body would resume.
        deps.countEntries = [this]() -> QCoro::Task<std::int64_t> {
            return [](auto *self) -> QCoro::Task<std::int64_t> { co_return self->count; }(this);
        };
        deps.flushEditor = [this] { calls << "flush"; };
        // The number of files is recorded too, so a test can tell that the whole drop was passed
        // on.
        deps.addDroppedFiles = [this](const std::vector<DtDroppedFile> &f) {
            calls << QStringLiteral("photos %1").arg(f.size());
        };
        deps.importBackupFile = [this](const std::vector<DtDroppedFile> &) { calls << "backup"; };
        deps.backupBusy = [this] { return backupBusy; };
        // The connection is bound to the context object, so it ends when that object is destroyed.
        deps.watchBackupBusy = [this](QObject *context, std::function<void()> onChange) {
            QObject::connect(&busyNotices, &QTimer::timeout, context, std::move(onChange));
        };
        deps.services.exportBackup = [this] { calls << "export"; };
        deps.services.importBackup = [this] { calls << "import"; };
        deps.services.about = [this] { calls << "about"; };
        deps.services.releaseNotes = [this] { calls << "releaseNotes"; };
        deps.calendarSelectedDay = [] { return std::optional<QDate>(QDate(2025, 3, 14)); };
        deps.selectTimelineTag = [this](std::optional<std::int64_t> tag) {
            calls << (tag ? QStringLiteral("tag %1").arg(*tag) : QStringLiteral("no tag"));
        };
        home = new HomeWindow(std::move(deps), &root);
        home->setGeometry(root.rect());
        root.show();
        root.activateWindow();
        // Without an active window QApplication has no focus widget, and the tests of keys and
        // focus would have nothing to act on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        ASSERT_TRUE(test::waitUntil([this] { return home->entryCount() == count; }));
    }
    void TearDown() override { DtInteractive::setApplePlatformOverride(std::nullopt); }

    // Sends the key to the widget that has the focus, as a real keyboard would, so a text field
    // gets the chance to take it first. With no focus anywhere the window itself receives it.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : home;
        QTest::keyClick(target, key, mods);
    }

    // Declared before root and therefore destroyed after it: root deletes the window as its child,
    // and the window still has its store at that point.
    test::TempSettings settings;
    QWidget root;
    HomeWindow *home = nullptr;
    bool locked = false;
    // Above zero, so that the commands that need entries are present unless a test says otherwise.
    std::int64_t count = 3;
    QStringList calls;
    bool backupBusy = false;
    // Stands in for the backup's change signal.
    QTimer busyNotices;
};

TEST_F(Frame, KeysRunThePresentCommands) {
    home->focusArea()->setFocus();
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(home->layout().openRevision(), 1);
    // In the calendar a new entry goes to the selected day.
    EXPECT_EQ(home->layout().newEntryRequest(), NewEntryRequest{QDate(2025, 3, 14)});
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(home->layout().section(), HomeSection::timeline);
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(home->layout().newEntryRequest(), NewEntryRequest{})
        << "the timeline asks for no day";
    // Pressed while the timeline is already shown: the tag is cleared again, but nothing is
    // flushed as the section does not change. The calls so far are therefore "flush", "no tag" for
    // the first press and "no tag" for this one, and the return to the calendar adds the last
    // "flush".
    press(Qt::Key_2, Qt::ControlModifier);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(home->layout().section(), HomeSection::calendar);
    EXPECT_EQ(calls, (QStringList{"flush", "no tag", "no tag", "flush"}))
        << "changing the section saves the editor first; the timeline clears its tag";
    calls.clear();
    home->showTag(7);
    EXPECT_EQ(home->layout().section(), HomeSection::timeline);
    EXPECT_EQ(calls, QStringList{"tag 7"}) << "a tag does not flush the editor";
    home->showSection(HomeSection::calendar);
    // The list toggles beside the detail pane while there is room.
    ASSERT_TRUE(home->layout().hasRoomForList(home->contentWidth()));
    press(Qt::Key_Bar, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(home->layout().listVisible());
    EXPECT_EQ(settings.read("desktop_list_visible"), "false");
    // Zooming needs a ready editor: the keys are not consumed.
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(home->layout().editorTextScale(), 1.0);
}

TEST_F(Frame, AnEmptyJournalTakesAwayTheCommandsThatNeedEntries) {
    count = 0;
    home->rebuild();
    home->layout().setSection(HomeSection::calendar);
    home->focusArea()->setFocus();
    // A new count comes with the journal's next change; here the frame counts again.
    HomeWindowParts deps;
    deps.settings = settings.store();
    deps.countEntries = []() -> QCoro::Task<std::int64_t> { co_return 0; };
    // Lives on the stack although it has a parent: it is destroyed at the end of the test, before
    // root, and leaves its parent's list of children by itself. It has been given just a store and
    // a count, so it must come up with the other callbacks unset.
    HomeWindow empty(std::move(deps), &root);
    // The commands are built from the count, so they are looked at after it has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return empty.entryCount() == 0; }));
    const HomeCommandPresence p = presenceOf(empty.buildHomeCommands());
    // Finding, the list and today are of no use without entries; a new entry and the timeline
    // remain available.
    EXPECT_FALSE(p.find);
    EXPECT_FALSE(p.toggleList);
    EXPECT_FALSE(p.today);
    EXPECT_TRUE(p.newEntry);
    EXPECT_TRUE(p.showTimeline);
}

// Looks through all the top menus, not File alone, but not inside nested submenus. The result
// points into the menus shown at the moment, so callers look the label up again after a change and
// do not keep the pointer. Null if no item has the label.
const DtMenuItem *fileMenuItem(const HomeWindow &home, const QString &label) {
    for (const DtSubmenu &menu : home.menuBarHost()->shownMenus())
        for (const DtMenuEntry &entry : menu.children)
            if (const DtMenuItem *item = entry.item(); item && item->label == label)
                return item;
    return nullptr;
}

// A backup that starts or ends turns its two menu items off and on, and redoes nothing
// else of the window: no rebuild, the same bar, the same field with its text and focus.
TEST_F(Frame, TheBackupItemsAloneFollowTheBackupsBusyState) {
    // Text, focus and a cursor in the middle are what a rebuilt field would lose, so together they
    // show whether the field was left alone.
    auto *field = new QLineEdit(QStringLiteral("half a sentence"), home->detailPlace());
    field->show();
    field->setFocus();
    field->setCursorPosition(4);
    const int rebuilds = home->rebuildCount();
    int rebuilt = 0;
    QObject::connect(home, &HomeWindow::rebuilt, home, [&rebuilt] { ++rebuilt; });
    QWidget *bar = home->menuBarHost()->bar();
    const QStringList labels{QStringLiteral("Import backup…"), QStringLiteral("Export backup…")};
    // A disabled item is one without an action; a label that is not found counts as disabled too,
    // which is why both are first asserted to be enabled.
    auto enabled = [&](const QString &label) {
        const DtMenuItem *item = fileMenuItem(*home, label);
        return item && item->action;
    };
    for (const QString &label : labels)
        ASSERT_TRUE(enabled(label)) << label.toStdString();
    // Goes round twice, so that turning the items off is also tried after they have been turned
    // back on.
    for (const bool busy : {true, false, true, false}) {
        backupBusy = busy;
        // The flag is changed first because the notice carries no value and the window has to ask
        // for the state. QTimer::timeout takes a private tag as its argument, which the empty
        // braces create without naming its type. The timer itself is never started.
        emit busyNotices.timeout({});
        for (const QString &label : labels)
            EXPECT_EQ(enabled(label), !busy) << label.toStdString() << " busy " << busy;
        EXPECT_TRUE(enabled(QStringLiteral("New entry"))) << "the other items stay as they are";
    }
    EXPECT_EQ(home->rebuildCount(), rebuilds);
    EXPECT_EQ(rebuilt, 0);
    // The same pointer as before: the bar was updated in place and not replaced.
    EXPECT_EQ(home->menuBarHost()->bar(), bar);
    EXPECT_EQ(home->findChild<QLineEdit *>(), field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), QStringLiteral("half a sentence"));
    EXPECT_EQ(field->cursorPosition(), 4);
    // The items run their commands again, the editor's text saved first.
    calls.clear();
    fileMenuItem(*home, labels[1])->action();
    // The export may run after the action has returned, hence the wait. The exact list then shows
    // that the flush came before it.
    EXPECT_TRUE(test::waitUntil([&] { return calls.contains(QStringLiteral("export")); }));
    EXPECT_EQ(calls, (QStringList{"flush", "export"}));
}

// In a narrow window the list lies over the editor as a drawer does: an edge and a
// shadow along its side, the editor beside it dimmed, and a press on the editor there
// closes it.
TEST_F(Frame, TheListPeekLiesOverTheDimmedEditorWithAnEdgeAndAShadow) {
    root.resize(800, 800);
    home->setGeometry(root.rect());
    QWidget *list = home->listPlace();
    QWidget *content = list->parentWidget();
    // The list beside the editor needs 780 pixels, 340 and 440, and the toggle below would not
    // open a peek with that much room. The new size reaches the content by way of the layout, so
    // it is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return content->width() < 780; }));
    ASSERT_FALSE(home->layout().hasRoomForList(content->width()));
    home->layout().toggleList(false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(home->layout().listPeek());
    ASSERT_TRUE(list->isVisible());

    const ThemePalette palette = themePaletteOf(home);
    const QImage shot = content->grab().toImage();
    // QRect::right() is the last column inside the rectangle, so the edge begins one further: a
    // list from 0 that is 340 wide has its right at 339 and its edge at 340.
    const int edge = list->geometry().right() + 1;
    const int y = content->height() / 2;
    EXPECT_EQ(shot.pixelColor(edge, y), palette.separator()) << "the list's edge";
    // Three pixels past the edge is still within the shadow; ten pixels from the far side is out
    // of its reach and shows the dimming alone. Comparing the two separates the shadow from the
    // dimming.
    const QColor shadow = shot.pixelColor(edge + 3, y);
    const QColor dimmed = shot.pixelColor(content->width() - 10, y);
    EXPECT_NE(dimmed, palette.background) << "the editor beside the list is dimmed";
    EXPECT_LT(shadow.lightness(), dimmed.lightness()) << "a shadow falls along the edge";

    // Beside the list, a press closes it and the editor shows as it was.
    QWidget *beside = content->childAt(content->width() - 10, y);
    ASSERT_NE(beside, nullptr);
    // The click goes to whichever widget childAt found at that point, as a real press would, and
    // the point has to be converted from the content's coordinates to that widget's own.
    QTest::mouseClick(beside, Qt::LeftButton, {},
                      beside->mapFrom(content, QPoint(content->width() - 10, y)));
    EXPECT_FALSE(home->layout().listPeek());
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    // The same pixel that was dimmed before is back to the plain background.
    EXPECT_EQ(content->grab().toImage().pixelColor(content->width() - 10, y), palette.background);
}

// About saves the editor's pending text first, also while the journal is locked; so
// do the release notes, which are there only while it is open.
TEST_F(Frame, AboutAndTheReleaseNotesSaveTheEditorFirst) {
    for (const bool lock : {false, true}) {
        locked = lock;
        // The lock flag is read through a callback, and the rebuild makes the window take in its
        // new value.
        home->rebuild();
        calls.clear();
        home->buildHomeCommands().about();
        EXPECT_EQ(calls, (QStringList{"flush", "about"})) << lock;
    }
    locked = false;
    home->rebuild();
    calls.clear();
    const HomeCommands commands = home->buildHomeCommands();
    // A command that is not available is an empty function, so this check comes before the call.
    ASSERT_TRUE(commands.releaseNotes);
    commands.releaseNotes();
    EXPECT_EQ(calls, (QStringList{"flush", "releaseNotes"}));
}

TEST_F(Frame, NothingReachesTheJournalWhileLocked) {
    locked = true;
    home->rebuild();
    home->focusArea()->setFocus();
    // Unlocked, these three keys would open a new entry, show the timeline and toggle the sidebar.
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_2, Qt::ControlModifier);
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_EQ(home->layout().openRevision(), 0);
    EXPECT_EQ(home->layout().section(), HomeSection::calendar);
    // One photo and one backup by their names, so neither route is open while the journal is
    // locked.
    EXPECT_EQ(home->routeDroppedFiles({{"/tmp/a.jpg", false}, {"/tmp/b.zip", false}}),
              DropRoute::ignored);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
    // The menus stay, every journal item disabled with the locked reason.
    const auto &menus = home->menuBarHost()->shownMenus();
    ASSERT_FALSE(menus.empty());
    const auto &file = menus.front();
    // Off the Mac, File is the first menu and New entry its first item. std::get throws if that
    // place holds something other than an item.
    const auto &newEntry = std::get<DtMenuItem>(file.children.front());
    EXPECT_FALSE(static_cast<bool>(newEntry.action));
    EXPECT_EQ(newEntry.disabledReason, "Quillnest is locked");
    const HomeCommandPresence p = presenceOf(home->buildHomeCommands());
    EXPECT_TRUE(p.about);
    EXPECT_FALSE(p.newEntry);

    locked = false;
    home->rebuild();
    // The revision goes from 0 to exactly 1, so the Ctrl+N pressed while locked was dropped and
    // not kept for later.
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(home->layout().openRevision(), 1);
}

TEST_F(Frame, DropsOpenANewEntryWhenNoEditorIsReady) {
    // The first path ends in .zip but has its flag set, and that keeps it from making the drop a
    // backup. It is still passed on, as the count of 2 shows. Photos are added without a flush,
    // unlike the backup below.
    EXPECT_EQ(home->routeDroppedFiles({{"/tmp/x.zip", true}, {"/tmp/1.jpg", false}}),
              DropRoute::photosInNewEntry);
    EXPECT_EQ(calls, QStringList{"photos 2"});
    // The calendar is shown: the new entry is on its selected day.
    EXPECT_EQ(home->layout().newEntryRequest(), NewEntryRequest{QDate(2025, 3, 14)});
    EXPECT_EQ(home->layout().openRevision(), 1);
    EXPECT_EQ(home->layout().section(), HomeSection::calendar)
        << "a drop never changes the section";
    EXPECT_EQ(home->dropZone()->overlayText(), "Drop to create an entry with the photos");
    calls.clear();
    // A single zip without the flag makes the whole drop a backup, whatever its place among the
    // files and however the ending is capitalised.
    EXPECT_EQ(home->routeDroppedFiles({{"/tmp/1.jpg", false}, {"/tmp/B.Zip", false}}),
              DropRoute::backup);
    EXPECT_EQ(calls, (QStringList{"flush", "backup"}));
    EXPECT_EQ(home->layout().openRevision(), 1) << "a backup drop opens nothing";
}

TEST_F(Frame, ATextFieldKeepsItsEditingKeys) {
    auto *field = new QLineEdit(home->focusArea());
    // Placed inside the focus area so that keys the field does not use can travel up to the
    // window's shortcuts.
    field->setGeometry(300, 10, 200, 24);
    field->show();
    field->setText("abc");
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(home->menuBarHost()->textEditingFocus());
    // The field handles this itself and selects its text, while Ctrl+N below passes through it to
    // the window.
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "abc");
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(home->layout().openRevision(), 1) << "Ctrl+N is no editing key";
}

TEST_F(Frame, CopyFromTheBarActsOnTheFieldThatHadTheFocus) {
    auto *field = new QLineEdit(home->focusArea());
    field->setGeometry(300, 10, 200, 24);
    field->show();
    field->setText("from the field");
    field->selectAll();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(home->menuBarHost()->textEditingFocus());
    QWidget *bar = home->menuBarHost()->bar();
    ASSERT_TRUE(bar);
    // Edit is the second menu; its panel takes the focus and the field keeps its claim.
    home->menuBarHost()->openMenu(1);
    DtOverlayHost *host = DtOverlayHost::existing(DtOverlayHost::rootOf(home));
    ASSERT_TRUE(host);
    ASSERT_TRUE(test::waitUntil([&] { return host->topFocusLayer() != nullptr; }));
    // The panel exists before the focus has moved into it. Without this second wait the next check
    // could run while the field still has the focus, and would then show nothing about the claim
    // it keeps.
    ASSERT_TRUE(test::waitUntil([&] {
        return DtOverlayHost::layerOf(QApplication::focusWidget()) == host->topFocusLayer();
    }));
    EXPECT_TRUE(home->menuBarHost()->textEditingFocus());
    EXPECT_EQ(home->menuBarHost()->bar(), bar) << "a rebuild keeps the open menu's bar";
    // A journal-side rebuild while the panel is open leaves it open.
    home->rebuild();
    EXPECT_TRUE(host->topFocusLayer() && host->topFocusLayer()->isOpen());
    host->dismissAll();
    // The focus comes back after the panel has closed, not within dismissAll.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_EQ(field->selectedText(), "from the field") << "the selection comes back with the focus";
    // Choosing Copy while the panel holds the focus copies what the field had selected.
    home->menuBarHost()->openMenu(1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return DtOverlayHost::layerOf(QApplication::focusWidget()) != nullptr; }));
    // Emptied first, so that the text found later must come from this Copy.
    QGuiApplication::clipboard()->clear();
    DtMenuRow *copy = nullptr;
    // The rows are searched in the top layer, the panel just opened. A row may have no item, so
    // that is checked before the label is read.
    for (DtMenuRow *row : host->topFocusLayer()->findChildren<DtMenuRow *>())
        if (row->item() && row->item()->label == "Copy")
            copy = row;
    ASSERT_TRUE(copy);
    copy->activate();
    // The copy can land after activate has returned, so the clipboard is polled until it holds
    // text.
    ASSERT_TRUE(test::waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "from the field");
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(FrameScope, MenusComeWithTheRootItIsPlacedIn) {
    DtInteractive::setApplePlatformOverride(false);
    test::TempSettings settings;
    HomeWindowParts deps;
    deps.settings = settings.store();
    // Made without a parent on purpose: with no root above it there are no catalogues to take
    // labels from, and the menus stay empty.
    auto *home = new HomeWindow(std::move(deps));
    EXPECT_TRUE(home->menuBarHost()->shownMenus().empty()) << "no catalogues yet";
    QWidget root;
    installLocalization(&root, LocaleId{"de", {}});
    home->setParent(&root);
    // Checked without a wait: the menus have to be there as soon as setParent returns. From then
    // on root owns the window.
    ASSERT_FALSE(home->menuBarHost()->shownMenus().empty());
    EXPECT_EQ(home->menuBarHost()->shownMenus().front().label, "Datei");
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

TEST(FrameInset, OnlyAHiddenTitleBarOffMacGetsTheTopInset) {
    struct Case {
        bool hides, apple, inset;
    };
    // Of the four combinations, one shows the inset: a hidden title bar off the Mac.
    for (const Case c : {Case{true, false, true}, Case{false, false, false},
                         Case{true, true, false}, Case{false, true, false}}) {
        // Set before anything is built, so that the controller and the window are made for the
        // platform of the case.
        DtInteractive::setApplePlatformOverride(c.apple);
        test::FakeNativeWindow native;
        native.titleBarHides = c.hides;
        native.frame = QRectF(0, 0, 1280, 820);
        native.areas = {QRectF(0, 0, 1920, 1080)};
        native.visible = true;
        BinaryMessenger messenger;
        WindowController window([&]() -> NativeWindow * { return &native; }, messenger);
        // Runs the set-up to its end, so the window is built on a controller that already knows
        // its native window.
        test::waitFor(window.setUpMainWindow(std::nullopt));
        test::TempSettings settings;
        HomeWindowParts deps;
        deps.settings = settings.store();
        deps.window = &window;
        QWidget root;
        installLocalization(&root, LocaleId{"en", {}});
        auto *home = new HomeWindow(std::move(deps), &root);
        home->setGeometry(0, 0, 1200, 800);
        root.show();
        QApplication::processEvents();
        // The widget is found by its object name in all four cases; what differs is whether it is
        // visible.
        auto *inset = home->findChild<QWidget *>("home-title-inset");
        ASSERT_TRUE(inset);
        EXPECT_EQ(inset->isVisible(), c.inset) << c.hides << c.apple;
        if (c.inset)
            EXPECT_EQ(inset->height(), HomeWindow::kTopInset);
        // macOS shows the menus in the system bar, the others in the window.
        EXPECT_EQ(home->menuBarHost()->bar() != nullptr, !c.apple);
    }
    DtInteractive::setApplePlatformOverride(std::nullopt);
}

} // namespace
} // namespace qn
