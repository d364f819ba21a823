/*
 * Runs the whole application root over a filled journal and checks, screen by screen, that
 * whatever scrolls does so with the kit's bar. The journal is filled within the root's
 * preparation, so the test waits for the ready status before it looks for the home window. After
 * each screen or chooser is opened, pending events are processed and the widgets of the whole
 * process are swept, which takes in areas still visible behind a dialog. Each chooser is sent
 * Escape before the next one opens.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/home_window.h"
#include "app/home/shortcut_list.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "app/start_application.h"
#include "app/store/entry_repository.h"
#include "app/store/tag_repository.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_scrollbar.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Enough in the journal that the sidebar, the timeline, the editor and the choosers all
// have more than they can show.
QCoro::Task<std::int64_t> fillJournal() {
    // Needs the services registered and the journal prepared, so the test calls it after
    // prepareJournalSteps().
    auto &r = ServiceRegistry::instance();
    auto tags = r.makeService<TagRepository>();
    auto entries = r.makeService<EntryRepository>();
    const QDateTime now = QDateTime::currentDateTime();
    QSet<std::int64_t> tagIds;
    for (int i = 0; i < 40; ++i)
        tagIds.insert((co_await tags->insertTag(QStringLiteral("Tag %1").arg(i), now)).id);
    std::int64_t longest = 0;
    for (int i = 0; i < 60; ++i) {
        EntryDraft draft;
        // One entry a day going backwards from a fixed date: i = 0 is 1 June 2025 and i = 59 is 3
        // April 2025. The long entry is therefore the newest.
        draft.entryAt = LocalDateTime(QDate(2025, 6, 1).addDays(-i), QTime(9, 0));
        draft.title = QStringLiteral("Entry %1").arg(i);
        // Only the first entry gets the 80 paragraphs and all 40 tags; its id is the one returned,
        // for the test to open.
        draft.content = QStringLiteral("A paragraph of the day.\n\n").repeated(i == 0 ? 80 : 1);
        draft.tagIds = i == 0 ? tagIds : QSet<std::int64_t>{};
        const std::int64_t id = co_await entries->insertEntry(draft, now);
        if (i == 0)
            longest = id;
    }
    co_return longest;
}

// Joins up to three object names, the widget's own or nearest first found and the outermost put in
// front. Widgets without a name are skipped: c inside an unnamed widget inside b inside a gives
// "a/b/c". The result is empty if nothing up the chain has a name.
QString nameOf(const QWidget *w) {
    QStringList path;
    for (; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            path.prepend(w->objectName());
            if (path.size() == 3)
                break;
        }
    }
    return path.join(QLatin1Char('/'));
}

// Every scrolling area on screen scrolls with the kit's bar: Qt's own bars can never
// show, and an area whose content scrolls has the kit's bar on that axis. Returns the
// names of the areas that scroll.
QStringList expectKitScrollbars(const char *where) {
    QStringList scrolling;
    // allWidgets() also holds hidden widgets and those of other windows, hence the check for
    // visibility.
    for (QWidget *w : QApplication::allWidgets()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area || !area->isVisible())
            continue;
        const std::string name = std::string(where) + ": " + area->metaObject()->className() + " " +
                                 nameOf(area).toStdString();
        EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << name;
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << name;
        for (Qt::Orientation axis : {Qt::Vertical, Qt::Horizontal}) {
            const QScrollBar *own =
                axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
            // A bar switched off by its policy still keeps its range, so a range above zero length
            // tells that the content overflows on this axis. An area that overflows on both axes
            // is listed twice.
            if (own->maximum() > own->minimum()) {
                EXPECT_NE(dtScrollbarOf(area, axis), nullptr) << name;
                scrolling << nameOf(area);
            }
        }
    }
    return scrolling;
}

// Several passes, because handling one event can post further ones, such as a layout followed by a
// paint.
void frames() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ScrollAreas, EveryScreenScrollsWithTheKitsBars) {
    // Test mode has to come before the removal below: it redirects the standard paths, so the
    // folder deleted is the test's and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    PreferenceStore::useFileForProcess(prefs.filePath("prefs.ini"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    setLogSink([](const QString &) {});
    registerServices(ServiceRegistry::instance());

    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    std::int64_t longest = 0;
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        [&longest]() -> QCoro::Task<> {
                            // The address of the id goes in as a parameter, so it is kept in the
                            // coroutine's frame and does not depend on the lambda object.
                            return [](auto *longest) -> QCoro::Task<> {
                                co_await prepareJournalSteps();
                                *longest = co_await fillJournal();
                            }(&longest);
                        });
    root.resize(1100, 620);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_NE(home, nullptr);

    // The home window with the long entry open in the editor.
    home->layout().setSection(HomeSection::timeline);
    home->layout().openEntry(longest);
    EditorScreen *editor = nullptr;
    // Being visible is not enough: the text has to be loaded and laid out before the body has a
    // range to scroll, and the sweep would otherwise miss it.
    ASSERT_TRUE(test::waitUntil([&] {
        editor = root.findChild<EditorScreen *>();
        return editor && editor->page()->body()->isVisible() &&
               editor->page()->body()->verticalScrollBar()->maximum() > 0;
    }));
    frames();
    const QString scrolling = expectKitScrollbars("home").join(QStringLiteral(", "));
    // The leading slash asks for a whole object name below a named ancestor, so "/sidebar" does
    // not match a name that merely ends in sidebar.
    for (const char *name : {"/sidebar", "/timeline-list", "/editor-body"})
        EXPECT_TRUE(scrolling.contains(QLatin1String(name)))
            << name << " scrolls, in " << scrolling.toStdString();

    // The calendar's day list.
    home->layout().setSection(HomeSection::calendar);
    frames();
    // The returned names are dropped here and for the choosers: the bars are checked, but nothing
    // is required to scroll.
    expectKitScrollbars("calendar");

    // The choosers of the open entry.
    editor->openTags();
    frames();
    expectKitScrollbars("tags");
    // The key goes to whichever widget has the focus, so the chooser must have taken it by the end
    // of frames().
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    editor->openQuestion();
    frames();
    expectKitScrollbars("questions");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    editor->openDayTime();
    frames();
    expectKitScrollbars("day and time");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // The shortcuts dialog, longer than the window.
    auto shortcuts = showKeyboardShortcuts(home, false);
    frames();
    EXPECT_FALSE(expectKitScrollbars("shortcuts").isEmpty()) << "its list scrolls";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The result becomes ready once the dialog is done, so this shows that Escape closed it before
    // the root is torn down.
    ASSERT_TRUE(test::waitUntil([&] { return shortcuts.isReady(); }));
    setLogSink({});
}

} // namespace
} // namespace qn
