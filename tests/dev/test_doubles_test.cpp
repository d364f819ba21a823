/*
 * Exercises the test doubles for file dialogs, the launcher and the clipboard against real files
 * in temporary folders. The dialogs answer from a script or from a folder, the launcher appends to
 * a log, and the clipboard classes exchange their content through plain files. The tests play the
 * driver: they write those files, call the double and read back what it left.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/dev/test_file_clipboard.h"
#include "app/dev/test_file_dialogs.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

void touch(const QString &path) {
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(TestFileDialogs, ScriptedAnswerServesOneDialogThenTheFolder) {
    QTemporaryDir open;
    touch(open.filePath("b.JPG"));
    touch(open.filePath("a.png"));
    touch(open.filePath("c.txt"));
    // A folder with a photo's extension, which must not be offered as a file.
    QDir(open.path()).mkdir("d.jpg");
    TestFileDialogs dialogs(open.path(), std::nullopt);
    dialogs.setNextOpenAnswer({"/first"});
    // Replaces the answer set just before: there is one slot, not a queue.
    dialogs.setNextOpenAnswer({"/second"});
    EXPECT_EQ(test::waitFor(dialogs.openFilesDialog("Photos", {"jpg", "png"})),
              QStringList{"/second"});
    // The scripted answer is used up, so the folder is listed: sorted by name, with the extension
    // matched in any case, and without c.txt and d.jpg.
    EXPECT_EQ(test::waitFor(dialogs.openFilesDialog("Photos", {"jpg", "png"})),
              (QStringList{open.filePath("a.png"), open.filePath("b.JPG")}));
    EXPECT_EQ(dialogs.openCalls(), 2);
    // With no folder to answer from, opening gives an empty list and saving gives no path.
    TestFileDialogs none(std::nullopt, std::nullopt);
    EXPECT_TRUE(test::waitFor(none.openFilesDialog("Photos", {"jpg"})).isEmpty());
    EXPECT_EQ(test::waitFor(none.saveFileDialog("Backup", {"zip"}, "a.zip")), std::nullopt);
}

TEST(TestFileDialogs, SaveChoosesTheFirstFreeName) {
    QTemporaryDir save;
    const QString folder = save.filePath("nested/out");
    TestFileDialogs dialogs(std::nullopt, folder);
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "b.zip")), folder + "/b.zip");
    // touch makes no folders, so this relies on the dialog call above having created nested/out.
    touch(folder + "/b.zip");
    touch(folder + "/b (2).zip");
    // b.zip and b (2).zip are taken, so the number goes up to 3 and stands before the extension.
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "b.zip")),
              folder + "/b (3).zip");
    // A name without an extension gets its number at the end, and no .zip is added.
    touch(folder + "/notes");
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "notes")),
              folder + "/notes (2)");
    EXPECT_EQ(dialogs.saveCalls(), 3);
}

TEST(TestLauncher, AppendsRecordsAsTheyAre) {
    QTemporaryDir dir;
    const QString log = dir.filePath("launcher.log");
    {
        // The inner scope closes the file, so the old line is on disk before the launcher writes
        // to the same log.
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("url\told\n");
    }
    TestLauncher launcher(log);
    EXPECT_TRUE(launcher.openLink("https://example.org/a\tb"));
    EXPECT_TRUE(launcher.revealFolder("/tmp/x"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old line survives, and the tab inside the link is written unescaped although tabs also
    // separate the fields.
    EXPECT_EQ(f.readAll(), "url\told\nurl\thttps://example.org/a\tb\nfolder\t/tmp/x\n");
    // Counts what this launcher recorded, not the line that was in the log before.
    EXPECT_EQ(launcher.records().size(), 2);
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// Makes the parent folders first and replaces any earlier content; the file is closed on return,
// so the bytes can be read at once.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(TestFileClipboard, AnImageEmptiesTheTextAndTheFiles) {
    QTemporaryDir dir;
    TestFileClipboard clipboard(dir.path());
    EXPECT_EQ(clipboard.readClipboardImage(), std::nullopt);
    EXPECT_TRUE(clipboard.readClipboardFiles().isEmpty());
    // Both files get content first, so that emptying them can be seen.
    writeFile(clipboard.textFile(), "old text");
    writeFile(clipboard.filesFile(), "/a.jpg\n");
    EXPECT_TRUE(clipboard.writeClipboardImage("\x89PNG bytes"));
    EXPECT_EQ(clipboard.readClipboardImage(), QByteArray("\x89PNG bytes"));
    // Empty rather than missing: the file stays in place without content.
    EXPECT_EQ(readFile(clipboard.textFile()), "");
    EXPECT_EQ(readFile(clipboard.filesFile()), "");
    EXPECT_TRUE(clipboard.readClipboardFiles().isEmpty());
    // An empty image file is no image.
    writeFile(clipboard.imageFile(), "");
    EXPECT_EQ(clipboard.readClipboardImage(), std::nullopt);
}

TEST(TestFileClipboard, FileListsKeepPathsAsTheyStandAndSkipBlankLines) {
    QTemporaryDir dir;
    TestFileClipboard clipboard(dir.path());
    // The empty line and the one with only spaces are skipped. A carriage return at the end goes,
    // while the spaces before it stay as part of the path, and the last line needs no line break.
    writeFile(clipboard.filesFile(), "/a/one.jpg\n\n   \n/b/two words.png  \r\n/c/été.heic");
    EXPECT_EQ(clipboard.readClipboardFiles(),
              (QStringList{"/a/one.jpg", "/b/two words.png  ", QStringLiteral("/c/été.heic")}));
    // FF FE is not valid UTF-8, and one such line refuses the whole list, the good path included.
    writeFile(clipboard.filesFile(), "/a.jpg\n\xff\xfe");
    EXPECT_THROW(clipboard.readClipboardFiles(), FileClipboardError);
}

TEST(TestFileClipboard, ACopyWritesTheTextFileAndTheDriversFileIsPasted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clipboard/text.txt");
    // Created before the copy, so that it is there when the clipboard changes; the copy also has
    // to make the missing clipboard folder.
    FileClipboardText text(path);
    QGuiApplication::clipboard()->setText(QStringLiteral("copiado"));
    EXPECT_EQ(readFile(path), "copiado");
    writeFile(path, QStringLiteral("colado ✓").toUtf8());
    // The test asks for the load itself after each write to the file.
    text.loadFromFile();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("colado ✓"));
    // An emptied file is an empty clipboard.
    writeFile(path, "");
    text.loadFromFile();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

} // namespace
} // namespace qn
