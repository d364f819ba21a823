// Quitting through the real close controller: the editor's flush hook writes what was
// typed before the application answers the host, and a save that fails keeps it running.
#include "tests/editor/editor_fixture.h"

#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "tests/support/fake_native_window.h"

namespace qn {
namespace {

struct QuitTest : test::EditorFixture {
    BinaryMessenger app, host;
    test::FakeNativeWindow window;
    WindowController controller{[this] { return &window; }, app};
    WindowCloseController close{controller};
    MethodChannel hostWindow{host, "desktop_qn/window"};
    QuitTest() {
        window.frame = QRectF(0, 0, 1280, 820);
        window.areas = {QRectF(0, 0, 1920, 1080)};
        window.visible = true;
        BinaryMessenger::pair(app, host);
        test::waitFor(controller.setUpMainWindow(std::nullopt));
        close.attachCloseController();
        close.addFlushHook(editor->flushHook());
    }
    EncodableValue askToQuit() { return test::waitFor(hostWindow.invokeMethod("exitRequested")); }
};

TEST_F(QuitTest, QuittingWritesTheTypedTextFirst) {
    openNew();
    type(QStringLiteral("Typed just before quitting"), QStringLiteral("and its text"));
    ASSERT_EQ(count("entry_model"), 0); // the autosave has not fired
    EXPECT_EQ(askToQuit(), EncodableValue("exit"));
    ASSERT_EQ(count("entry_model"), 1);
    EXPECT_EQ(row(*st().entryId)->content, QStringLiteral("and its text"));
}

TEST_F(QuitTest, AFailingSaveCancelsTheQuitAndKeepsTheText) {
    const std::int64_t id = newEntry(QStringLiteral("Kept"));
    openEntry(id);
    recorder.failEnqueue = true;
    type(QStringLiteral("Kept"), QStringLiteral("not yet stored"));
    EXPECT_EQ(askToQuit(), EncodableValue("cancel"));
    EXPECT_EQ(st().save, EditorSaveStatus::failed);
    EXPECT_EQ(editor->currentContent(), QStringLiteral("not yet stored"));
}

} // namespace
} // namespace qn
