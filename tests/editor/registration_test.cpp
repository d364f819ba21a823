// The editor as the application registers it: every service it needs is there, and a
// flushed new entry lands in the journal of the data folder.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/editor/entry_editor_controller.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/store/entry_use_cases.h"
#include "core/service_registry.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(EditorRegistration, TheRegisteredEditorWritesIntoTheJournal) {
    // Declared before the editor so that it is destroyed after it, and the folder is still there
    // while the editor goes away.
    QTemporaryDir dir;
    PreferenceStore::useFileForProcess(dir.filePath(QStringLiteral("prefs.ini")));
    ServiceRegistry &registry = ServiceRegistry::instance();
    registerServices(registry);
    // The replacement must come before the editor is made, so that its journal and photos go below
    // the temporary folder.
    registry.withReassignment([&] {
        registry.registerLazySingleton<AppSupportFolder>([&dir] {
            return std::make_unique<AppSupportFolder>(dir.filePath(QStringLiteral("data")));
        });
    });

    std::unique_ptr<EntryEditorController> editor = registry.makeService<EntryEditorController>();
    editor->add(OpenEntryRequested{std::nullopt, true, std::nullopt, 1});
    ASSERT_TRUE(
        test::waitUntil([&] { return editor->state().status == EntryEditorStatus::ready; }));
    // The path ends in the replaced folder, which shows that the editor was built on it and not on
    // the application's own.
    EXPECT_EQ(editor->state().photosFolder, dir.filePath(QStringLiteral("data/photos")));
    editor->add(EditorTextChanged{QStringLiteral("Registered"), QStringLiteral("and stored")});
    // Flushing stores the text without waiting for an autosave. The new entry has an id only once
    // it is stored, and the load below dereferences it.
    EXPECT_TRUE(test::waitFor(editor->flushEditor()));
    ASSERT_TRUE(editor->state().entryId);

    // A separately made service reads the entry back, so the check rests on what was stored and
    // not on the editor's state.
    auto load = registry.makeService<LoadEntry>();
    const std::optional<EntryWithDetails> stored =
        test::waitFor(load->loadEntry(*editor->state().entryId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->entry.title, QStringLiteral("Registered"));
    test::waitFor(editor->closeEditor());
}

} // namespace
} // namespace qn
