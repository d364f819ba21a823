// The editor's More menu as the application builds it: its copy and delete run the
// window's entry commands over the journal of the data folder.
#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/editor/editor_screen.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_overlay_host.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(EditorMoreMenu, CopiesTheOpenEntryAndAsksBeforeDeletingIt) {
    QTemporaryDir dir;
    // The preference file is set for the whole process, so it is chosen before the services that
    // may read it are registered.
    PreferenceStore::useFileForProcess(dir.filePath(QStringLiteral("prefs.ini")));
    ServiceRegistry &registry = ServiceRegistry::instance();
    registerServices(registry);
    // The support folder is registered again to point the journal into the temporary directory.
    // The factory refers to `dir`, which has to be alive when it runs.
    registry.withReassignment([&] {
        registry.registerLazySingleton<AppSupportFolder>([&dir] {
            return std::make_unique<AppSupportFolder>(dir.filePath(QStringLiteral("data")));
        });
    });

    // One entry in the journal.
    std::int64_t id = 0;
    {
        // This editor serves just to write the entry. Its block ends before the window is built,
        // so the window's own editor is the one left working on the journal.
        std::unique_ptr<EntryEditorController> writer =
            registry.makeService<EntryEditorController>();
        writer->add(OpenEntryRequested{std::nullopt, true, std::nullopt, 1});
        ASSERT_TRUE(
            test::waitUntil([&] { return writer->state().status == EntryEditorStatus::ready; }));
        writer->add(EditorTextChanged{QStringLiteral("Picnic"), QStringLiteral("by the lake")});
        // The entry is new, so its id is read after the flush has succeeded, and the assert guards
        // the dereference.
        ASSERT_TRUE(test::waitFor(writer->flushEditor()));
        ASSERT_TRUE(writer->state().entryId);
        id = *writer->state().entryId;
        test::waitFor(writer->closeEditor());
    }

    BinaryMessenger messenger;
    // There is no native window behind it. It is declared before `root`, which holds its address,
    // and so is destroyed after it.
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        []() -> QCoro::Task<> { co_return; });
    root.resize(1200, 800);
    root.show();
    // The home window is looked up once the root reports ready, since the lookups below need it in
    // place.
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_TRUE(home);
    auto *screen = qobject_cast<HomeScreen *>(home->screen());
    ASSERT_TRUE(screen);
    home->layout().openEntry(id);
    // Both parts are needed: a ready status alone could belong to another entry than the one asked
    // for.
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->editor().state().status == EntryEditorStatus::ready &&
               screen->editor().state().entryId == id;
    }));
    auto *editor = home->findChild<EditorScreen *>();
    ASSERT_TRUE(editor);
    const auto app = appLocalizationsOf(home);
    ASSERT_TRUE(app);

    // Opens the menu and clicks the row with that label. It gives false when no menu is on top or
    // no row matches, so a missing command fails the assert at the call.
    auto choose = [&](const QString &label) {
        editor->showMoreMenu(QPoint(40, 40));
        DtOverlayHost *host = DtOverlayHost::existing(DtOverlayHost::rootOf(home));
        DtContextMenu *menu = DtContextMenu::of(host ? host->topFocusLayer() : nullptr);
        if (!menu)
            return false;
        for (QWidget *w : menu->rootPanel()->rows())
            if (auto *row = qobject_cast<DtMenuRow *>(w); row && row->label() == label) {
                // Returns straight after the click, so the loop does not touch rows of a menu that
                // may be closing.
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                return true;
            }
        return false;
    };
    // Emptied first, so text left from before cannot satisfy the wait below.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(choose(app->copyAsText()));
    EXPECT_TRUE(test::waitUntil(
        [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("Picnic")); }));

    ASSERT_TRUE(choose(app->deleteEntryLabel()));
    // The test ends at the question: nothing confirms it, so the check is that choosing Delete
    // opens the dialog.
    EXPECT_TRUE(test::waitUntil([&] {
        for (DtDialog *dialog : root.findChildren<DtDialog *>())
            if (dialog->title() == app->deleteThisEntry())
                return true;
        return false;
    }));
}

} // namespace
} // namespace qn
