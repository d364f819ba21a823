// The screen side of photos over the real photos room: importer, file store, attach and
// remove, with stand-ins only for the system dialogs and the clipboard.
#include <gtest/gtest.h>

#include <QProcess>

#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include "app/editor/editor_page.h"
#include "app/editor/editor_photo_actions.h"
#include "app/editor/editor_screen.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/photo_tile.h"
#include "app/editor/photo_viewer.h"
#include "app/editor/photo_viewer_page.h"
#include "app/l10n/localization_delegates.h"
#include "app/photos/photo_file_store.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_toast.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/wait.h"
#include <QTest>
#include <sys/stat.h>

namespace qn::test {
namespace {

// Gives the permission bits, the special bits included, or -1 when stat fails. No real mode is
// negative, so a missing file can't pass for 0600 in a comparison.
int fileMode(const QString &path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Answers at once with what the test set beforehand. The overrides are protected, so the actions
// under test reach them through the FileDialogs interface and not directly.
class ScriptedDialogs final : public FileDialogs {
public:
    QStringList openAnswer;
    // Empty stands for a save dialog the user cancelled.
    QString saveAnswer;
    // Counts open dialogs and not save dialogs, so a test can prove that an action stopped before
    // asking for files.
    int opens = 0;
    // The name offered by the latest save dialog, recorded even when the answer is a cancel.
    QString suggested;

protected:
    QStringList runOpenDialog(const QString &, const QString &) override {
        ++opens;
        return openAnswer;
    }
    QString runSaveDialog(const QString &, const QString &, const QString &name) override {
        suggested = name;
        return saveAnswer;
    }
};

// Reads don't use anything up: the same image and files come back until the test changes them.
// Writes land in a separate field, so a copy never turns into something to paste.
class ScriptedClipboard final : public ClipboardAdapter {
public:
    bool writeClipboardImage(const QByteArray &bytes) override {
        written = bytes;
        return true;
    }
    std::optional<QByteArray> readClipboardImage() override { return image; }
    QStringList readClipboardFiles() override {
        // Throws even when files is filled, while image reads go on working. That lets a test
        // break one half of the clipboard and paste from the other.
        if (failFiles)
            throw ClipboardError("no files");
        return files;
    }
    std::optional<QByteArray> image;
    QStringList files;
    QByteArray written;
    bool failFiles = false;
};

// Swaps the base fixture's controller for one with photos wired in, and builds the actions on top.
// The order of the members matters: importer refers to transcoder, settings to mark, and the
// pipeline to importer and files, so each is declared after what it refers to. The actions hold
// plain pointers to the dialogs, clipboard and settings declared above them, and so are destroyed
// before them.
struct ActionsFixture : EditorFixture {
    QTemporaryDir tmp;
    QWidget root;
    InProcessPhotoTranscoder transcoder;
    // Both temporary folders are tmp, so what the importer stages there stays within the test's
    // own directory.
    PhotoImporter importer{transcoder, TemporaryFolders{tmp.path(), tmp.path()}, nullptr};
    PhotoFileStore files{[this] { return dir.path(); }};
    std::unique_ptr<PhotosRoomPipeline> pipeline;
    PendingSettingsSyncMark mark;
    // The preferences file lies in tmp, which is new for each test, so the copy explanation hasn't
    // been given yet when a test begins.
    SettingsStore settings{
        PreferencesAccess(std::make_shared<PreferenceStore>(tmp.filePath("prefs.ini"))), mark};
    ScriptedDialogs dialogs;
    ScriptedClipboard clipboard;
    ToastService toasts;
    // Toast messages in the order they were seen. Tests clear it between steps to compare one
    // step's messages alone.
    QStringList shown;
    std::unique_ptr<EditorPhotoActions> actions;
    bool clipboardText = false;

    // The pipeline comes first because the controller's parts take a plain pointer to it. The
    // base's listening is cancelled and its controller dropped before the second one is built from
    // the same services, so two controllers don't run side by side.
    ActionsFixture() {
        pipeline = std::make_unique<PhotosRoomPipeline>(
            importer, files,
            std::make_unique<AttachPhotosToEntry>(runner, files, replans, storeClock),
            std::make_unique<RemovePhoto>(runner, files, replans, storeClock));
        listening.cancel();
        editor.reset();
        EntryEditorParts s = services();
        s.photos = pipeline.get();
        // Asked for through a function, so the folder is looked up when it is needed and not fixed
        // at construction.
        s.photosFolder = [this] { return files.photosFolder(); };
        editor = std::make_unique<EntryEditorController>(std::move(s));
        // The expected toasts are English because of this. Log lines don't follow it, as the
        // Portuguese one in the paste test shows.
        installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
        root.resize(800, 600);
        root.show();
        setToastServiceLookup([this] { return &toasts; });
        // Records the newest visible toast on every change that leaves one on screen. Changes that
        // empty the list add nothing, which keeps back() off an empty list.
        QObject::connect(&toasts, &ToastService::toastsChanged, [this] {
            if (!toasts.visibleToasts().empty())
                shown << toasts.visibleToasts().back().message;
        });
        // The serial and the clipboard's text state are passed as functions, so a test may change
        // them after this point and the actions still see the present value.
        actions = std::make_unique<EditorPhotoActions>(EditorPhotoActions::Parts{
            editor.get(), [this] { return serial; }, &dialogs, &clipboard, &settings, &wallClock,
            tmp.path(), [this] { return clipboardText; }});
    }
    // The lookup is global and its function captures this fixture, so it must be cleared before
    // the toasts member is gone.
    ~ActionsFixture() override { setToastServiceLookup({}); }

    // Writes n small PNG files named by stem and index, such as a0.png to a11.png for twelve.
    // Calling it again with the same stem overwrites the earlier files, so tests use a new stem
    // for each batch.
    QStringList images(int n, const QString &stem) {
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            QImage img(64, 48, QImage::Format_RGB32);
            // A different hue for each index gives each image its own content. fromHsv takes hues
            // up to 359, so the step of 20 serves indexes up to 17 (340); the largest batch here
            // ends at 11 (220).
            img.fill(QColor::fromHsv(i * 20, 200, 200));
            paths << tmp.filePath(QStringLiteral("%1%2.png").arg(stem).arg(i));
            EXPECT_TRUE(img.save(paths.last(), "PNG"));
        }
        return paths;
    }
    // Searches all of tmp, so it finds leftovers both in the staging folder and beside a
    // destination such as out/quillnest.jpg.
    QStringList partFiles() {
        QStringList found;
        QDirIterator it(tmp.path(), {QStringLiteral("*.part")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

TEST_F(ActionsFixture, TheDialogAddsUpToTenAndExplainsTheCopyOnce) {
    EXPECT_EQ(actions->photosLeftToAdd(), 0) << "no entry is ready";
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    EXPECT_EQ(actions->photosLeftToAdd(), 10);
    // Two more than the limit: with ten places free, 10 of the 12 go in and 2 are counted as left
    // out.
    dialogs.openAnswer = images(12, QStringLiteral("a"));
    const auto outcome = qn::test::waitFor(actions->addPhotosFromDialog(&root));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->added, 10);
    EXPECT_EQ(outcome->leftOut, 2);
    settle();
    EXPECT_EQ(st().photos.size(), 10u);
    EXPECT_EQ(actions->photosLeftToAdd(), 0);
    // The order counts too: the limit is reported before the copy is explained.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("An entry holds up to 10 photos; 2 were left out."),
                           QStringLiteral("Quillnest keeps a copy of the photo. The original "
                                          "file doesn't change.")}));
    // The mark that the explanation was given is kept in the settings as text, not as a boolean.
    EXPECT_EQ(settings.readSetting(QStringLiteral("desktop_photos_copy_explained")),
              QStringLiteral("true"));
    // Full: the limit toast, and no dialog.
    shown.clear();
    // At the limit there is no outcome at all, which differs from an outcome with added at 0, as
    // when the disk refuses a photo. The open count stays at 1, from the first call.
    EXPECT_FALSE(qn::test::waitFor(actions->addPhotosFromDialog(&root)));
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("An entry holds up to 10 photos.")});
}

// Removing asks first, as deleting an entry does: Cancel is the default and holds
// the focus, Remove is a plain button, and Enter keeps the photo.
TEST_F(ActionsFixture, RemovingAPhotoAsksWithCancelHoldingTheFocus) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    dialogs.openAnswer = images(1, QStringLiteral("r"));
    ASSERT_TRUE(qn::test::waitFor(actions->addPhotosFromDialog(&root)));
    settle();
    ASSERT_EQ(st().photos.size(), 1u);
    const std::int64_t photo = st().photos.front().id;
    // Enter has to be tried first: it keeps the photo, which the second round then removes.
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "enter");
        std::optional<bool> removed;
        // Started without waiting, since the task can't finish until the lines below answer the
        // dialog. The lambda captures nothing and takes its values as parameters, because
        // parameters are copied into the coroutine's frame while captures would die with the
        // temporary lambda at the first suspension.
        [](EditorPhotoActions *a, QWidget *view, std::int64_t photo,
           std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await a->removePhotoWithConfirm(view, photo);
        }(actions.get(), &root, photo, &removed);
        DtOverlayHost *overlays = DtOverlayHost::existing(&root);
        DtDialog *dialog = nullptr;
        // Waits for the dialog to be the top layer and to have the focus inside it. With no
        // overlay host the condition stays false, so the test fails here instead of following a
        // null pointer.
        ASSERT_TRUE(qn::test::waitUntil([&] {
            DtOverlayLayer *top = overlays ? overlays->topFocusLayer() : nullptr;
            dialog = top ? qobject_cast<DtDialog *>(top->content()) : nullptr;
            return dialog && dialog->isAncestorOf(QApplication::focusWidget());
        }));
        ASSERT_EQ(dialog->actionButtons().size(), 2u);
        // The kit's one order: the delete action, then the default Cancel.
        DtButton *confirm = dialog->actionButtons()[0];
        DtButton *cancel = dialog->actionButtons()[1];
        EXPECT_EQ(cancel->label(), QStringLiteral("Cancel"));
        // The frame hands the focus on once it is shown.
        EXPECT_TRUE(qn::test::waitUntil([&] { return QApplication::focusWidget() == cancel; }));
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_EQ(confirm->effectiveKind(), DtButtonKind::secondary);
        // Return is sent to whichever widget holds the focus, not to cancel by name, so this round
        // proves what a user's Enter really does.
        if (remove)
            confirm->activate();
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // An empty value means the question is still open; false is already an answer.
        ASSERT_TRUE(qn::test::waitUntil([&] { return removed.has_value(); }));
        EXPECT_EQ(*removed, remove);
        settle();
        EXPECT_EQ(st().photos.size(), remove ? 0u : 1u);
    }
}

TEST_F(ActionsFixture, DropsAndPastesReportTheirRefusals) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    const QString text = tmp.filePath("notes.txt");
    {
        // The block closes the file, so its bytes are written out before anything reads it. The
        // same pattern is used for the other files made by hand.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just words, nothing to see here");
    }
    const QStringList one = images(1, QStringLiteral("d"));
    // One of each kind: a good image, a folder (marked by the true) and a text file. The two
    // refusals don't stop the image, so added is 1.
    const auto dropped = qn::test::waitFor(
        actions->addDroppedFiles(&root, {{one[0], false}, {tmp.path(), true}, {text, false}}));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->added, 1);
    // Compares the first two messages alone, since the image that was added can bring the copy
    // explanation after them.
    EXPECT_EQ(shown.mid(0, 2), (QStringList{QStringLiteral("Drop photos, not folders."),
                                            QStringLiteral("This file isn't an image.")}));

    // In a text field, a text file's path and some text paste the text.
    shown.clear();
    clipboard.files = {text};
    clipboardText = true;
    // The clipboard also offers an image here, yet inside a text field with text at hand the paste
    // must go to the fallback. The call then gives no outcome and runs the fallback exactly once.
    clipboard.image = QByteArray("\x89PNG", 4);
    int fallbacks = 0;
    EXPECT_FALSE(qn::test::waitFor(actions->pasteIntoEditor(&root, true, [&] { ++fallbacks; })));
    EXPECT_EQ(fallbacks, 1);
    // The Paste command with nothing usable on the clipboard.
    clipboard.files = {};
    clipboard.image.reset();
    // clipboardText is still true, but with the flag false the text doesn't count and the missing
    // image is reported.
    EXPECT_FALSE(qn::test::waitFor(actions->pasteIntoEditor(&root, false)));
    EXPECT_EQ(shown, QStringList{QStringLiteral("There's no image to paste.")});
    // A clipboard that fails is logged and counts as empty.
    clipboard.failFiles = true;
    // Holds the path of the image for a moment, just to open it; the file's bytes replace it
    // below. QFile keeps its own copy of the name, so the reassignment doesn't disturb it.
    clipboard.image = images(1, QStringLiteral("c"))[0].toUtf8();
    QFile png(clipboard.image->constData());
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    clipboard.image = png.readAll();
    const auto pasted = qn::test::waitFor(actions->pasteIntoEditor(&root, false));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->added, 1);
    // The expected line carries the type of the error and not its message, "no files".
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("colar: o sistema não entregou os arquivos: ClipboardError")));
}

TEST_F(ActionsFixture, APhotoTheDiskCannotTakeSaysSoAndNotThatItIsNoImage) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    // The photos folder is gone and a file stands in its place: nothing can be written.
    const QString folder = *st().photosFolder;
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("in the way");
    }
    const auto outcome = qn::test::waitFor(
        actions->addDroppedFiles(&root, {{images(1, QStringLiteral("n"))[0], false}}));
    // An outcome does come back, unlike at the photo limit: the attempt was made and its failure
    // is counted. Comparing the whole map also proves that no other refusal, such as not being an
    // image, was reported.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->added, 0);
    EXPECT_EQ(outcome->refusals, (std::map<PhotoRefusal, int>{{PhotoRefusal::notSaved, 1}}));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Couldn't save. Try again.")});
}

TEST_F(ActionsFixture, CopyAndSaveACopyOfOnePhoto) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"), LocalDateTime(2025, 1, 31, 9, 0));
    openEntry(id);
    dialogs.openAnswer = images(3, QStringLiteral("s"));
    qn::test::waitFor(actions->addPhotosFromDialog(&root));
    settle();
    ASSERT_EQ(st().photos.size(), 3u);
    // A copy, because the state it comes from can change while its id and file name are still
    // needed further down.
    const Photo third = st().photos[2];
    shown.clear();
    EXPECT_TRUE(qn::test::waitFor(actions->copyPhotoToClipboard(&root, third.id)));
    // The sources were PNG files, but these are the first bytes of a JPEG: the clipboard gets the
    // stored photo and not the original.
    EXPECT_EQ(clipboard.written.left(3), QByteArray("\xFF\xD8\xFF", 3));

    // Saved onto an existing name: the copy replaces it, and no ".part" stays.
    QDir(tmp.path()).mkdir("out");
    const QString dest = tmp.filePath("out/quillnest.jpg");
    {
        QFile f(dest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    dialogs.saveAnswer = dest;
    EXPECT_TRUE(qn::test::waitFor(actions->savePhotoCopy(&root, third.id)));
    // The name joins the entry's date with the photo's place counted from one, so index 2 gives 3.
    EXPECT_EQ(dialogs.suggested, QStringLiteral("quillnest-2025-01-31-3.jpg"));
    // The old content was 3 bytes long, so a larger size shows that it was replaced.
    EXPECT_GT(QFileInfo(dest).size(), 3);
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_EQ(shown.mid(0, 2),
              (QStringList{QStringLiteral("Photo copied."), QStringLiteral("Copy saved to out.")}));
    // Cancelling the dialog: no toast.
    shown.clear();
    dialogs.saveAnswer.clear();
    EXPECT_FALSE(qn::test::waitFor(actions->savePhotoCopy(&root, third.id)));
    EXPECT_TRUE(shown.isEmpty());
    // A destination that cannot be written: false, the failure toast, no ".part" left.
    dialogs.saveAnswer = tmp.filePath("no/such/folder/x.jpg");
    EXPECT_FALSE(qn::test::waitFor(actions->savePhotoCopy(&root, third.id)));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Couldn't save the copy.")});
    EXPECT_TRUE(partFiles().isEmpty());

    // By default the copy is staged in the process's private folder, never a shared one.
    EditorPhotoActions staged(EditorPhotoActions::Parts{editor.get(), [this] { return serial; },
                                                        &dialogs, &clipboard, &settings, &wallClock,
                                                        QString(), [] { return false; }});
    // The last answer was the path that can't be written, so it is set back. The file from the
    // first save still stands there and is replaced once more.
    dialogs.saveAnswer = dest;
    EXPECT_TRUE(qn::test::waitFor(staged.savePhotoCopy(&root, third.id)));
    const QString exportRoot = exportRootFolder(TemporaryFolders::ofProcess());
    EXPECT_TRUE(QFileInfo(exportRoot).isDir());
    EXPECT_EQ(QFileInfo(exportRoot).path(), TemporaryFolders::ofProcess().appTemporary);
    // Readable and writable by the owner alone: the saved copy has the narrow mode too, not just
    // the staged one.
    EXPECT_EQ(fileMode(dest), 0600);
    shown.clear();

    // A photo whose file is not here: the info toast, and the clipboard stays.
    QFile::remove(QDir(*st().photosFolder).filePath(third.fileName));
    clipboard.written.clear();
    shown.clear();
    EXPECT_FALSE(qn::test::waitFor(actions->copyPhotoToClipboard(&root, third.id)));
    EXPECT_TRUE(clipboard.written.isEmpty());
    EXPECT_EQ(shown, QStringList{QStringLiteral("This photo hasn't reached this computer yet.")});
    // An id the entry doesn't hold gives false without a question. If a dialog opened here, nobody
    // would answer it.
    EXPECT_FALSE(qn::test::waitFor(actions->removePhotoWithConfirm(&root, 999)));
}

TEST_F(ActionsFixture, TheScreenOpensTheViewerOverTheWindowAndFollowsRemovals) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    EditorScreenParts services;
    services.editor = editor.get();
    // These parts name no editor; the controller goes in through services.editor above.
    services.photos = EditorPhotoActions::Parts{
        nullptr,    [this] { return serial; }, &dialogs, &clipboard, &settings, &wallClock,
        tmp.path(), [] { return false; }};
    auto *screen = new EditorScreen(std::move(services), &root);
    // Starts 200 pixels in and is narrower than the 800 wide window, so the later geometry check
    // can tell the whole window from the screen alone.
    screen->setGeometry(200, 0, 600, 600);
    screen->show();
    openEntry(id);
    dialogs.openAnswer = images(3, QStringLiteral("v"));
    qn::test::waitFor(screen->photoActions().addPhotosFromDialog(screen));
    settle();
    ASSERT_EQ(screen->page()->photoTiles().size(), 3u);

    // Ctrl+V in the text with an image on the clipboard adds it as a photo.
    clipboard.files = {};
    {
        QFile png(images(1, QStringLiteral("k"))[0]);
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        clipboard.image = png.readAll();
    }
    // Taken before the key press, to show afterwards that the paste left the text as it was.
    const QString typed = screen->page()->textField()->text();
    screen->page()->textField()->setFocus();
    QTest::keyClick(screen->page()->textField(), Qt::Key_V, Qt::ControlModifier);
    // The key press returns before the import is done, so the fourth photo has to be waited for.
    ASSERT_TRUE(qn::test::waitUntil([&] { return st().photos.size() == 4u; }));
    settle();
    EXPECT_EQ(screen->page()->textField()->text(), typed) << "no text was pasted";
    clipboard.image.reset();

    // There are four photos, so the valid indexes are 0 to 3.
    screen->openPhotoViewerAt(7);
    EXPECT_EQ(screen->photoViewer(), nullptr) << "no such photo";
    QTest::mouseClick(screen->page()->photoTiles()[1], Qt::LeftButton);
    ASSERT_NE(screen->photoViewer(), nullptr);
    EXPECT_EQ(screen->photoViewer()->geometry(), root.rect()) << "over the whole window";
    EXPECT_EQ(screen->photoViewer()->viewer()->currentIndex(), 1);

    // A removal elsewhere rebuilds the viewer, which keeps the position.
    const Photo second = st().photos[1];
    auto done = makeCompleter<bool>();
    // Sent straight to the controller, past the actions and their question, as a removal from
    // somewhere else would be.
    editor->add(RemovePhotoRequested{second.id, done});
    settle();
    ASSERT_TRUE(done->isCompleted());
    // Fetched again through the screen, since a pointer kept from before the rebuild could be
    // stale. Four photos become three and index 1 still exists, now showing the one that followed
    // the removed photo.
    ASSERT_NE(screen->photoViewer(), nullptr);
    EXPECT_EQ(screen->photoViewer()->viewer()->currentIndex(), 1);
    QTest::keyClick(screen->photoViewer()->viewer(), Qt::Key_Escape);
    EXPECT_EQ(screen->viewedPhotoIndex(), std::nullopt);
}

TEST(WritePhotoCopy, AcrossVolumesThroughASiblingPart) {
    QTemporaryDir a;
    const QString source = a.filePath("src.jpg");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg bytes");
    }
    // /dev/shm is another file system on this machine, where a rename cannot go.
    QTemporaryDir other(QStringLiteral("/dev/shm/qn-copy-XXXXXX"));
    // Where the folder can't be made there, the test is skipped and not failed.
    if (!other.isValid())
        GTEST_SKIP() << "no second volume";
    const QString dest = other.filePath("copy.jpg");
    ASSERT_TRUE(writePhotoCopy(a.path(), source, dest));
    QFile out(dest);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("jpeg bytes"));
    // Looks for leftovers at both ends, beside the destination and in the staging folder under the
    // first directory.
    EXPECT_TRUE(QDir(other.path()).entryList({"*.part"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(a.filePath("quillnest_export")).entryList({"*.part"}, QDir::Files).isEmpty());
}

// A copy that does not fit where the user saves it leaves the file it was to replace as
// it was. Needs a small file system of its own; skipped where none can be mounted.
TEST(WritePhotoCopy, AFailedReplaceKeepsTheFileThatStoodThere) {
    QTemporaryDir a, small;
    const QString source = a.filePath("src.jpg");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 256 KiB against the 64 KiB of the volume mounted below, so the copy can't fit whatever
        // the file system itself takes up.
        f.write(QByteArray(256 * 1024, 'j'));
    }
    // Any result but 0 skips the test, whether mount is missing or lacks the rights. The volume is
    // mounted over the empty temporary directory, so paths below small lead into it.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), small.path()}) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString dest = small.filePath("copy.jpg");
    {
        QFile f(dest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    const bool saved = writePhotoCopy(a.path(), source, dest);
    QFile kept(dest);
    const bool opened = kept.open(QIODevice::ReadOnly);
    const QByteArray bytes = kept.readAll();
    // An open file would keep the volume busy and make umount fail.
    kept.close();
    const QStringList parts = QDir(small.path()).entryList({"*.part"}, QDir::Files);
    // Everything to be checked is read before this, and the checks come after it: a failed ASSERT
    // leaves the test at once and would otherwise leave the volume mounted. Once unmounted, small
    // is an ordinary directory again that can be removed.
    QProcess::execute(QStringLiteral("umount"), {small.path()});
    EXPECT_FALSE(saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(bytes, QByteArray("the user's own file"));
    EXPECT_TRUE(parts.isEmpty());
}

} // namespace
} // namespace qn::test
