/*
 * Drives a real EditorPage in a shown window over the editor fixture's controller and stored
 * entries. A typical test opens an entry, handles pending events with frame(), acts through key,
 * mouse, input method or drag events, lets the controller finish with settle(), and then compares
 * the fields with what the controller or the stored row holds. Changes from outside come through
 * writeElsewhere and deleteElsewhere. Pasting, opening photos and photo menus leave the page
 * through callbacks, which the fixture records for the test to inspect or run. Autosaves and
 * typing pauses are made by moving clocks by hand.
 */
#include <gtest/gtest.h>

#include "desktop_qn/shortcut_label.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "app/editor/editor_menus.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/photo_tile.h"
#include "app/l10n/localization_delegates.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_drop_zone.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/wait.h"

namespace qn::test {
namespace {

// The page's callbacks capture the fixture and only record, so a test decides what happens next.
// Above all, a paste stays undone until the test runs the stored function.
struct PageFixture : EditorFixture {
    QWidget root;
    EditorPage *page = nullptr;
    int newEntries = 0;
    int picks = 0;
    std::vector<int> opened;
    std::vector<std::pair<int, QPoint>> photoMenus;
    std::vector<std::function<void()>> pastes;

    PageFixture() {
        // Localization is put on the root before the page is built under it; the tests compare
        // English texts.
        installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
        root.setGeometry(60, 40, 900, 700);
        EditorPageActions actions;
        actions.newEntry = [this] { ++newEntries; };
        actions.pickPhotos = [this] { ++picks; };
        actions.openPhoto = [this](int i) { opened.push_back(i); };
        actions.pasteIntoText = [this](std::function<void()> textPaste) {
            pastes.push_back(std::move(textPaste));
        };
        actions.showPhotoMenu = [this](const Photo &, int i, QPoint at) {
            photoMenus.emplace_back(i, at);
        };
        page = new EditorPage(*editor, std::move(actions), nullptr, &root);
        page->resize(root.size());
        root.show();
    }
    ~PageFixture() override {
        // The page refers to the controller owned by the base fixture, so it goes first, while
        // that still exists. Deleting it also takes it out of root's children, so root won't
        // delete it a second time.
        delete page;
        page = nullptr;
    }
    // Handles only what is pending now. Work that a handled event puts off further needs another
    // call, which is why some tests call it twice.
    void frame() { QCoreApplication::processEvents(); }
};

TEST_F(PageFixture, EachStatusShowsItsView) {
    frame();
    EXPECT_EQ(page->statusView()->objectName(), QString()) << "none shows the empty block";
    EXPECT_FALSE(page->dayTimeHeader()->isVisible());
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    EXPECT_EQ(page->statusView()->objectName(), QStringLiteral("editor-body"));
    EXPECT_TRUE(page->dayTimeHeader()->isVisible());
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Trip"));
    EXPECT_EQ(page->textField()->text(), QStringLiteral("content of Trip"));
    EXPECT_FALSE(page->textField()->hasFocus()) << "a stored entry moves no focus";
    // The entry disappears under the open page, and the view has to change without any action by
    // the user.
    deleteElsewhere(id);
    settle();
    frame();
    EXPECT_EQ(page->statusView()->objectName(), QStringLiteral("editor-gone"));
}

TEST_F(PageFixture, TypingReportsTextButNotSelectionOrTheSameText) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    // The revision marks texts installed by the controller. If typing raised it, the page would
    // take the user's own words for a new text to install.
    const auto revision = st().textRevision;
    // Offsets 2 to 5 cover "nte" in "content", so the typed X replaces three letters and leaves
    // "coXnt". Selecting alone must not count as a change.
    page->textField()->setSelection({2, 5});
    settle();
    EXPECT_FALSE(editor->hasUnsavedText());
    page->textField()->setFocus();
    QTest::keyClicks(page->textField(), QStringLiteral("X"));
    settle();
    EXPECT_TRUE(editor->hasUnsavedText());
    EXPECT_EQ(editor->currentContent(), QStringLiteral("coXnt of Trip"));
    EXPECT_EQ(st().textRevision, revision) << "own typing never replaces the text";
    // The user's own history survives: undo gives the text back.
    page->textField()->undo();
    EXPECT_EQ(page->textField()->text(), QStringLiteral("content of Trip"));
    // An undo is a text change like typing, so the controller has to hear of it too.
    settle();
    EXPECT_EQ(editor->currentContent(), QStringLiteral("content of Trip"));
}

TEST_F(PageFixture, ARemoteChangeKeepsTheCaretByPrefixAndSuffix) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    // "content of Trip": caret after "content" (7), before the change.
    page->textField()->setSelection(TextSelection::collapsed(7));
    page->titleField()->setSelection(TextSelection::collapsed(4));
    // The texts share "content of " at the front, 11 characters, so a caret at 7 lies before the
    // change and stays. The nine inserted characters make the length 24.
    writeElsewhere(id, QStringLiteral("Trip"), QStringLiteral("content of the long Trip"));
    settle();
    frame();
    EXPECT_EQ(page->textField()->text(), QStringLiteral("content of the long Trip"));
    EXPECT_EQ(page->textField()->selection(), TextSelection::collapsed(7));
    EXPECT_EQ(page->titleField()->selection(), TextSelection::collapsed(4));
    // A caret at the end shifts by the difference.
    page->textField()->setSelection(TextSelection::collapsed(24));
    writeElsewhere(id, QStringLiteral("Trip"), QStringLiteral("content of Trip"));
    settle();
    frame();
    // The caret stood at the end, in the common suffix, and moves back by the nine removed
    // characters: 24 - 9 = 15.
    EXPECT_EQ(page->textField()->selection(), TextSelection::collapsed(15));
    EXPECT_FALSE(editor->hasUnsavedText()) << "an installed text is not typing";

    // Another entry: the caret goes to the end and the body scrolls to the top.
    const std::int64_t other = newEntry(QStringLiteral("Other"));
    // A caret at the start can't be mistaken for the expected one, which is at the end of the
    // other entry's text.
    page->textField()->setSelection(TextSelection::collapsed(0));
    openEntry(other);
    frame();
    EXPECT_EQ(page->textField()->selection(),
              TextSelection::collapsed(int(page->textField()->text().size())));
    EXPECT_EQ(page->body()->verticalScrollBar()->value(), 0);
}

// Replacing the text under an open composition would break the input method's state, so a text
// from outside has to wait for the commit and then be merged with what was committed.
TEST_F(PageFixture, ACompositionInProgressIsNeverBroken) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    EditorTextField *field = page->textField();
    field->setFocus();
    field->setSelection(TextSelection::collapsed(0));
    // Preedit text only sets the composing state. It isn't part of the document, so text() doesn't
    // show "ka" below.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(field, &compose);
    ASSERT_TRUE(field->isComposing());
    writeElsewhere(id, QStringLiteral("Trip"), QStringLiteral("new content of Trip"));
    settle();
    frame();
    EXPECT_TRUE(field->isComposing());
    EXPECT_EQ(field->text(), QStringLiteral("content of Trip")) << "the update waits";
    // An event with a commit string and no preedit ends the composition. Committed text and
    // outside change both start at offset 0, and both survive, the typed character first.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QApplication::sendEvent(field, &commit);
    settle();
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(field->text(), QStringLiteral("かnew content of Trip"));
    EXPECT_EQ(editor->currentContent(), QStringLiteral("かnew content of Trip"));
}

TEST_F(PageFixture, UndoAndACompositionStayWithTheirEntry) {
    const std::int64_t trip = newEntry(QStringLiteral("Trip"));
    const std::int64_t other = newEntry(QStringLiteral("Other"));
    openEntry(trip);
    frame();
    EditorTextField *field = page->textField();
    field->setFocus();
    // Leaves an undo step in the field, the one that must not reach the next entry.
    QTest::keyClicks(field, QStringLiteral("X"));
    settle();
    openEntry(other);
    frame();
    ASSERT_EQ(field->text(), QStringLiteral("content of Other"));
    // Undo in the other entry must not bring back the first entry's text.
    field->undo();
    // Title and text keep separate histories, so each has to be tried.
    page->titleField()->undo();
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("content of Other"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Other"));
    EXPECT_FALSE(editor->hasUnsavedText());
    EXPECT_EQ(editor->currentContent(), QStringLiteral("content of Other"));

    // A composition begun in one entry ends when another opens.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(field, &compose);
    ASSERT_TRUE(field->isComposing());
    // Opening an entry is the one change that doesn't wait for the composition: its letters belong
    // to the entry being left.
    openEntry(trip);
    frame();
    EXPECT_FALSE(field->isComposing());
    // Compared with the draft and not with a fixed text, because the X typed at the beginning
    // belongs to this entry.
    EXPECT_EQ(field->text(), st().draft->content);
    field->undo();
    settle();
    // The typed X was an undo step before the entry was left; coming back must not revive it, or
    // undo would change the entry unasked.
    EXPECT_EQ(field->text(), st().draft->content);
    EXPECT_FALSE(editor->hasUnsavedText());
}

TEST_F(PageFixture, APasteAsksForPhotosFirstAndPastesTextOnlyAsTheFallback) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    // The line break is there for the title, which can't hold one.
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    EditorTextField *title = page->titleField();
    title->setFocus();
    title->setSelection(TextSelection::collapsed(4));
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    // The shortcut only asks. Nothing is inserted before the owner of the callback decides, so the
    // title is still unchanged on the next line.
    ASSERT_EQ(pastes.size(), 1u) << "the clipboard may hold photos";
    EXPECT_EQ(title->text(), QStringLiteral("Trip"));
    // Running the stored function plays the answer that the clipboard held no photos.
    pastes[0]();
    EXPECT_EQ(title->text(), QStringLiteral("Tripone two")) << "the title stays one line";
    // The Edit menu's paste takes the same way, also for a clipboard holding only an image.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    // An ordinary text field would refuse a clipboard without text and disable Paste; this one
    // must accept it, or photos could never be pasted from the menu.
    EXPECT_TRUE(page->textField()->canPaste());
    page->textField()->paste();
    EXPECT_EQ(pastes.size(), 2u);
    // The second request isn't run here, so the text stays as it was.
    EXPECT_EQ(page->textField()->text(), QStringLiteral("content of Trip"));
}

// A drag is sent as the window sends it: to the field's viewport, whence what the field
// ignores goes on to its parents.
struct DragCase {
    const char *name;
    bool title;
    // Fills the drag's data. The path is used only by the rows that drop a file.
    std::function<void(QMimeData &, const QString &photo)> fill;
    // Whether the drop zone takes the drag. False doesn't promise that the field inserts
    // something: raw picture data goes to neither and leaves the text unchanged.
    bool reachesZone;
    QString fieldText; // the field's text after the drop
};

TEST_F(PageFixture, FilesAndPicturesDroppedOnAFieldGoToTheDropZoneTextIsInserted) {
    std::vector<std::vector<DtDroppedFile>> zoneDrops;
    // The zone covers the whole root and gets the page as a constructor argument; drops it accepts
    // are collected here for each case.
    auto *zone = new DtDropZone([&zoneDrops](const std::vector<DtDroppedFile> &files,
                                             QPoint) { zoneDrops.push_back(files); },
                                page, QString(), &root);
    zone->setGeometry(root.rect());
    zone->show();
    page->show();
    frame();
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("p1.jpg"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(photo, "JPG"));
    const auto files = [](QMimeData &mime, const QString &path) {
        // A file manager offers the address as text too.
        mime.setUrls({QUrl::fromLocalFile(path)});
        mime.setText(QUrl::fromLocalFile(path).toString());
    };
    // What counts is whether an address is a local file, not whether there is one: the web link
    // carries a URL as well, yet its text is inserted in the title. A local file also offers its
    // address as text, and that text must not end up in the field.
    const DragCase cases[] = {
        {"files on the text", false, files, true, QStringLiteral("content of Trip")},
        {"files on the title", true, files, true, QStringLiteral("Trip")},
        {"a picture on the text", false,
         [&picture](QMimeData &mime, const QString &) { mime.setImageData(picture); }, false,
         QStringLiteral("content of Trip")},
        {"plain text on the text", false,
         [](QMimeData &mime, const QString &) { mime.setText(QStringLiteral("hello ")); }, false,
         QStringLiteral("hello content of Trip")},
        {"a web link on the title", true,
         [](QMimeData &mime, const QString &) {
             mime.setUrls({QUrl(QStringLiteral("https://example.org/a"))});
             mime.setText(QStringLiteral("https://example.org/a "));
         },
         false, QStringLiteral("https://example.org/a Trip")},
    };
    for (const DragCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case over a stored entry of its own.
        openEntry(newEntry(QStringLiteral("Trip")));
        frame();
        zoneDrops.clear();
        EditorTextField *field = c.title ? page->titleField() : page->textField();
        QWidget *target = field->viewport();
        // Near the top left corner, so dropped text lands before the first character, as in "hello
        // content of Trip".
        const QPoint at(2, 2);
        QMimeData mime;
        c.fill(mime, photo);
        // Drag events hold only a pointer to the data, so mime has to live until the drop has been
        // delivered. Enter, move and drop follow in the order Qt sends them.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // Read between move and drop, while the drag is still over the field.
        EXPECT_EQ(zone->isHovering(), c.reachesZone) << "the zone shows the drag it takes";
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        frame();
        EXPECT_EQ(field->text(), c.fieldText);
        if (c.reachesZone) {
            ASSERT_EQ(zoneDrops.size(), 1u);
            EXPECT_EQ(zoneDrops[0], (std::vector<DtDroppedFile>{{photo, false}}));
        } else {
            EXPECT_TRUE(zoneDrops.empty());
        }
        settle();
    }
}

TEST_F(PageFixture, ANewEntryPutsTheCaretInTheText) {
    openNew();
    frame();
    // Another turn of the event loop, then a frame, so that focus work put off during the first
    // one is done before the check.
    QTest::qWait(0);
    frame();
    EXPECT_TRUE(page->textField()->hasFocus());
}

// Every Return is a line break, also the one that makes the first blank line, in a new
// entry and in a stored one, and the new lines keep the text's line height.
TEST_F(PageFixture, EveryReturnIsALineBreak) {
    for (const bool isNew : {true, false}) {
        for (const int returns : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "new " << isNew << ", returns " << returns);
            if (isNew)
                openNew();
            else
                openEntry(newEntry(QStringLiteral("Trip %1").arg(returns)));
            frame();
            EditorTextField *field = page->textField();
            field->setFocus();
            // The caret is put at the end, so the same expected text holds for a new entry and for
            // one with content.
            field->setSelection(TextSelection::collapsed(int(field->text().size())));
            // Built before any key is sent, since it starts from the text the field has now.
            const QString expected = field->text() + QStringLiteral("ab") +
                                     QString(returns, QLatin1Char('\n')) + QStringLiteral("cd");
            QTest::keyClicks(field, QStringLiteral("ab"));
            for (int i = 0; i < returns; ++i)
                QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClicks(field, QStringLiteral("cd"));
            EXPECT_EQ(field->text(), expected);
            // A block made by Return gets its format from the one before. The loop visits all
            // blocks, so an empty line with another height is found as well.
            for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
                EXPECT_EQ(b.blockFormat().lineHeight(), 150.0) << "line " << b.blockNumber();
            // A new entry has no id until it is saved, so the autosave is set off by moving the
            // timers. The stored row then proves that the line breaks reach the store.
            timers.advance(EntryEditorController::kAutosaveMs);
            settle();
            ASSERT_TRUE(st().entryId);
            EXPECT_EQ(row(*st().entryId)->content, expected);
        }
    }
}

// Typing in a run is one undo step; a pause ends it at the next word boundary, and so do a
// new line and a paste. Redo stays until the next edit, also across an autosave.
TEST_F(PageFixture, UndoStepsEndAtPausesNewLinesAndPastes) {
    openNew();
    frame();
    EditorTextField *field = page->textField();
    std::int64_t typingMs = 0;
    // The field asks this clock for the time of each key, so a pause costs no real waiting.
    field->setTypingClock([&typingMs] { return typingMs; });
    field->setFocus();
    const auto typeText = [&](const QString &text) {
        for (const QChar c : text) {
            // Keys in a run come 40 ms apart, which has to stay below the pause that ends an undo
            // step.
            typingMs += 40;
            QTest::keyClick(field, c.toLatin1());
        }
    };
    const auto pause = [&] { typingMs += EditorTextField::kUndoPauseMs; };
    const auto undo = [&] {
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        return field->text();
    };

    typeText(QStringLiteral("Morn"));
    pause();
    // The first pause falls inside "Morning". The step doesn't end there but at the next word
    // boundary, so undo later goes from "Morning walk" to "Morning" and never stops at "Morn".
    typeText(QStringLiteral("ing walk"));
    pause();
    typeText(QStringLiteral(" by the river"));
    // Return opens a step that the following word joins, so one undo removes the line break
    // together with "Cold".
    QTest::keyClick(field, Qt::Key_Return);
    typeText(QStringLiteral("Cold"));
    pastes.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral(" and wet"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(pastes.size(), 1u);
    pastes[0]();
    typeText(QStringLiteral("!"));
    ASSERT_EQ(field->text(), QStringLiteral("Morning walk by the river\nCold and wet!"));
    // The text is saved while all the steps exist. The undos below would stop short if saving
    // emptied the history.
    timers.advance(EntryEditorController::kAutosaveMs);
    settle();

    // From here the steps come back in reverse: the "!" after the paste, the paste, the new line
    // with its word, and then the two parts split by pauses.
    EXPECT_EQ(undo(), QStringLiteral("Morning walk by the river\nCold and wet"));
    EXPECT_EQ(undo(), QStringLiteral("Morning walk by the river\nCold"));
    EXPECT_EQ(undo(), QStringLiteral("Morning walk by the river"));
    EXPECT_EQ(undo(), QStringLiteral("Morning walk")) << "the pause ended the step at the space";
    EXPECT_EQ(undo(), QStringLiteral("Morning")) << "a pause inside a word keeps the word whole";
    // The undone text is what the editor writes; the entry stays.
    timers.advance(EntryEditorController::kAutosaveMs);
    settle();
    // Undoing far back must not drop the entry created by the first autosave; the same row now
    // gets the shorter text.
    ASSERT_TRUE(st().entryId);
    EXPECT_EQ(row(*st().entryId)->content, QStringLiteral("Morning"));

    // The autosave just above doesn't clear the redo steps either, so both redos still find their
    // text.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Morning walk"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Morning walk by the river"));
    typeText(QStringLiteral("."));
    // There was still a redo for the second line, and the typed full stop discards it.
    EXPECT_EQ(field->document()->availableRedoSteps(), 0) << "the next edit ends the redo";
    EXPECT_EQ(undo(), QStringLiteral("Morning walk by the river"));

    // The title's paste, its line breaks made spaces, is a step of its own too.
    field = page->titleField();
    // The title is a field of its own with its own clock, set here to the same counter so that
    // typeText works for it.
    field->setTypingClock([&typingMs] { return typingMs; });
    field->setFocus();
    typeText(QStringLiteral("Walk"));
    pastes.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral(" one\ntwo"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(pastes.size(), 1u);
    pastes[0]();
    // The space at the front of the clipboard is kept, and the line break becomes a second one.
    // Both words then go in a single undo.
    ASSERT_EQ(field->text(), QStringLiteral("Walk one two"));
    EXPECT_EQ(undo(), QStringLiteral("Walk"));
    EXPECT_EQ(undo(), QString());
}

// A run of typing never takes in typing elsewhere, nor deleting.
TEST_F(PageFixture, UndoStepsEndWhereTheCaretMovesOrTheEditTurns) {
    openNew();
    frame();
    EditorTextField *field = page->textField();
    // Time stands still, so no pause can end a step. What splits the typing is the moved caret and
    // the turn from typing to deleting.
    field->setTypingClock([] { return std::int64_t(0); });
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("walk"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("a "));
    QTest::keyClick(field, Qt::Key_End);
    // Two deletions in a row make one step: a single undo leads from "a wa" back to "a walk".
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("ter"));
    ASSERT_EQ(field->text(), QStringLiteral("a water"));
    // The texts after each undo, starting from "a water": "ter" goes, "lk" returns, "a " goes,
    // "walk" goes.
    const QString steps[] = {QStringLiteral("a wa"), QStringLiteral("a walk"),
                             QStringLiteral("walk"), QString()};
    for (const QString &expected : steps) {
        field->undo();
        EXPECT_EQ(field->text(), expected);
    }
}

TEST_F(PageFixture, NinePhotosAndOnePreparingFillTheStrip) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    frame();
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    // A copy of the controller's state is changed and handed straight to the page, so the strip
    // can be tested without storing any photos.
    EntryEditorState s = st();
    for (int i = 0; i < 9; ++i) {
        // Portrait and landscape photos, decoded with their shorter side at 96.
        const QSize size = i % 2 ? QSize(300, 400) : QSize(400, 300);
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString name = QStringLiteral("f%1.jpg").arg(i);
        ASSERT_TRUE(img.save(folder + QLatin1Char('/') + name, "JPEG"));
        s.photos.push_back(
            Photo{i + 1, QStringLiteral("u%1").arg(i), id, name, i, size.width(), size.height()});
    }
    // No file of this name is written, so the ninth tile has to show its placeholder.
    s.photos[8].fileName = QStringLiteral("missing.jpg");
    // Photos in preparation count toward the limit: 9 + 1 = 10, so the add button is disabled
    // though only nine are there.
    s.preparingPhotos = 1;
    s.photosFolder = folder;
    page->showState(s);
    frame();
    const auto tiles = page->photoTiles();
    ASSERT_EQ(tiles.size(), 9u);
    EXPECT_EQ(page->preparingTiles(), 1);
    EXPECT_FALSE(page->addPhotosButton()->isEnabled());
    EXPECT_EQ(page->addPhotosButton()->toolTip(),
              QStringLiteral("An entry holds up to 10 photos."));
    EXPECT_EQ(tiles[0]->objectName(), QStringLiteral("editor-photo-0"));
    // Images turn up some time after the tiles, hence the waiting. The loop leaves out the ninth
    // tile, which never gets one.
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 8; ++i)
            if (!tiles[size_t(i)]->hasImage())
                return false;
        return true;
    }));
    // Sizes are in device pixels. At a ratio of 1 the shorter side is 96, so a photo of 400 by 300
    // becomes 128 by 96 and one of 300 by 400 becomes 96 by 128. Tile 0 is landscape, tile 1
    // portrait.
    const int c = int(std::lround(tiles[0]->devicePixelRatioF() * 96));
    EXPECT_EQ(tiles[0]->imageSize(), QSize(c * 4 / 3, c));
    EXPECT_EQ(tiles[1]->imageSize(), QSize(c, c * 4 / 3));
    EXPECT_FALSE(tiles[8]->hasImage());
    EXPECT_EQ(tiles[8]->placeholderText(),
              QStringLiteral("This photo hasn't reached this computer yet."));
    QTest::mouseClick(tiles[3], Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<int>{3});
    // The photo menu opens where the pointer is, in window coordinates.
    QTest::mouseClick(tiles[3], Qt::RightButton, {}, QPoint(10, 12));
    ASSERT_EQ(photoMenus.size(), 1u);
    EXPECT_EQ(photoMenus[0].first, 3);
    // The expected point is worked out from the tile's own position, so the check holds wherever
    // the layout puts it.
    EXPECT_EQ(photoMenus[0].second, tiles[3]->mapTo(tiles[3]->window(), QPoint(10, 12)));

    // Eight photos and nothing being prepared: the button is back.
    s.photos.resize(8);
    // With 8 + 0 the entry is below ten again, and the same page has to drop the surplus tiles.
    s.preparingPhotos = 0;
    page->showState(s);
    EXPECT_TRUE(page->addPhotosButton()->isEnabled());
    EXPECT_EQ(page->photoTiles().size(), 8u);
    EXPECT_EQ(page->preparingTiles(), 0);
}

// Forty paragraphs, each wrapping over several lines in the page's column.
QString longText() {
    // Paragraphs are joined by an empty line, so the text holds blank lines as well as wrapped
    // ones.
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs << QStringLiteral("Paragraph %1: ").arg(i) +
                          QStringLiteral("a walk by the river and a long talk ").repeated(8);
    return paragraphs.join(QStringLiteral("\n\n"));
}

// A long entry: the text field is as tall as its lines, 1.5 lines apart, and the photos
// and tags come right after the last one.
TEST_F(PageFixture, ALongTextIsAsTallAsItsLinesAndThePhotosAndTagsFollow) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    // Short lines come first so that offset 4 is the start of "two", exactly one line below offset
    // 0. That gives the line height without any wrapping.
    writeElsewhere(id, QStringLiteral("Trip"), QStringLiteral("one\ntwo\n\n") + longText());
    openEntry(id);
    frame();
    // A second round, because the field's height depends on how the text was laid out in the
    // first.
    frame();
    EditorTextField *field = page->textField();
    QTextDocument *document = field->document();
    // A cursor of its own is used for measuring, so the field's caret and its scrolling stay as
    // they are.
    const auto caretAt = [&](int position) {
        QTextCursor c(document);
        c.setPosition(position);
        return field->cursorRect(c);
    };
    const QRect first = caretAt(0);
    const QRect last = caretAt(int(field->text().size()));
    const double spacing = QFontMetricsF(field->font()).lineSpacing();
    EXPECT_NEAR(caretAt(4).top() - first.top(), 1.5 * spacing, 1.5) << "line height 1.5";
    EXPECT_GE(first.top(), 0) << "the field shows its first line";
    // A field at least as tall as its last line has nothing to scroll itself; scrolling is the
    // body's work. The next check limits the height from above, so spare room under the text would
    // fail too.
    EXPECT_GE(field->height(), last.bottom() + 1) << "and its last";
    EXPECT_LE(field->height() - last.bottom(), 1.5 * spacing)
        << "no more than a line below the last one: " << field->height() << " for text ending at "
        << last.bottom();
    const QWidget *photos = page->addPhotosButton()->parentWidget();
    // The gap may be 12. The 1 is added because bottom() of a QRect is the last row inside it, one
    // less than top plus height.
    EXPECT_LE(photos->y() - field->geometry().bottom(), 12 + 1) << "the photo strip follows";
}

// The body scrolls to where the caret goes, also when typing makes the text longer.
TEST_F(PageFixture, TheBodyKeepsTheCaretInSight) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    writeElsewhere(id, QStringLiteral("Trip"), longText());
    openEntry(id);
    frame();
    EditorTextField *field = page->textField();
    QScrollArea *body = page->body();
    // The caret is given in the field's coordinates and has to be mapped to the body's viewport.
    // The whole caret must lie inside, not just its top.
    const auto caretInSight = [&] {
        const QRect caret = field->cursorRect();
        const QRect inView(field->mapTo(body->viewport(), caret.topLeft()), caret.size());
        return body->viewport()->rect().contains(inView);
    };
    // A widget has the focus only in an active window, so the test waits for that before asking
    // for it.
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    field->setSelection(TextSelection::collapsed(0));
    frame();
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
    // Goes to the end of the text, far below the visible part, so the body has to scroll.
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    frame();
    EXPECT_GT(body->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(caretInSight());
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(field, Qt::Key_Return);
    // Each Return makes the field taller, and the body can follow only once the new height is laid
    // out, hence waiting instead of a single frame.
    EXPECT_TRUE(waitUntil(caretInSight)) << "after thirty new lines";
    field->setSelection(TextSelection::collapsed(0));
    frame();
    EXPECT_TRUE(caretInSight()) << "back at the start";
}

// The shorter side takes the cache size and the other keeps the proportion: 4000 * 192 / 3000 =
// 256. A side of 0 gives no proportion to work with, and the result is an invalid size.
TEST(PhotoTileDecodeSize, ShorterSideAtTheCacheSize) {
    EXPECT_EQ(photoTileDecodeSize({3000, 4000}, 192), QSize(192, 256));
    EXPECT_EQ(photoTileDecodeSize({4000, 3000}, 192), QSize(256, 192));
    EXPECT_EQ(photoTileDecodeSize({500, 500}, 144), QSize(144, 144));
    EXPECT_EQ(photoTileDecodeSize({0, 500}, 144), QSize());
}

TEST_F(PageFixture, MenusCheckTheMoodAndDisableWhatNeedsTheFile) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    std::vector<std::optional<QnMood>> set;
    EditorMoreMenuActions a;
    a.setMood = [&](std::optional<QnMood> m) { set.push_back(m); };
    // Builds the menu for a mood and returns the positions of the checked entries in its submenu.
    // Entries that aren't items give a null item() and are skipped but still counted, so positions
    // match the list of children.
    const auto checkedMoods = [&](std::optional<QnMood> mood) {
        const auto menu = editorMoreMenu(page, mood, a);
        EXPECT_EQ(menu.size(), 9u);
        const DtSubmenu *moods = menu[1].submenu();
        EXPECT_NE(moods, nullptr);
        std::vector<int> checked;
        for (size_t i = 0; i < moods->children.size(); ++i)
            if (const DtMenuItem *item = moods->children[i].item(); item && item->checked == true)
                checked.push_back(int(i));
        return checked;
    };
    // Exactly one position is expected, so a second check mark would fail as well.
    EXPECT_EQ(checkedMoods(QnMood::good), std::vector<int>{3});
    // The mood items show the keys that set the same moods.
    a.moodShortcut = [](std::optional<QnMood> m) -> std::optional<ShortcutPair> {
        // The digit is the mood's stored value, and 0 stands for no mood.
        return optionPair(m ? Qt::Key(Qt::Key_0 + moodStoredValue(*m)) : Qt::Key_0);
    };
    {
        const auto withKeys = editorMoreMenu(page, std::nullopt, a);
        QStringList hints;
        for (const DtMenuEntry &e : withKeys[1].submenu()->children)
            if (const DtMenuItem *item = e.item())
                hints << (item->shortcut ? shortcutLabel(*item->shortcut, false) : QString("-"));
        // Six items have a key, although the entry for no mood sits at position 6: one child
        // between them isn't an item.
        EXPECT_EQ(hints, (QStringList{"Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3",
                                      "Ctrl+Shift+4", "Ctrl+Shift+5", "Ctrl+Shift+0"}));
    }
    // With no mood set nothing is checked, not even the entry that clears it.
    EXPECT_TRUE(checkedMoods(std::nullopt).empty());
    const auto menu = editorMoreMenu(page, std::nullopt, a);
    // Position 6 clears the mood by passing an empty value, which must arrive as one call and not
    // be swallowed.
    menu[1].submenu()->children[6].item()->action();
    EXPECT_EQ(set, std::vector<std::optional<QnMood>>{std::nullopt});

    // A mood while no entry is ready sends nothing.
    setEditorMood(*editor, QnMood::great);
    settle();
    EXPECT_EQ(st().status, EntryEditorStatus::none);
    openEntry(id);
    setEditorMood(*editor, QnMood::great);
    settle();
    EXPECT_EQ(st().draft->mood, QnMood::great);
    EXPECT_EQ(photoViewerIndexFor(*editor, 0), std::nullopt) << "no photos";

    std::vector<int> opened;
    PhotoMenuActions p;
    p.open = [&](int i) { opened.push_back(i); };
    const Photo photo{5, "u5", id, "gone.jpg", 0, 4, 3};
    // With the file absent, open and the last entry keep their actions, while entries 2 and 3 lose
    // theirs. An item without an action is disabled, and its reason tells the user why.
    const auto missing = photoTileMenu(page, photo, 0, false, p);
    ASSERT_EQ(missing.size(), 6u);
    EXPECT_TRUE(missing[0].item()->action);
    EXPECT_FALSE(missing[2].item()->action);
    EXPECT_FALSE(missing[3].item()->action);
    EXPECT_EQ(missing[3].item()->disabledReason,
              QStringLiteral("This photo hasn't reached this computer yet."));
    EXPECT_TRUE(missing[5].item()->action);
    // The index is empty when the photo has left the entry while its menu was open. The action can
    // still be called, but it must not pass on an index that may now mean another photo.
    photoTileMenu(page, photo, std::nullopt, true, p)[0].item()->action();
    EXPECT_TRUE(opened.empty()) << "a photo removed meanwhile opens nothing";
    // With the file present the same entry has its action, so it was the file that decided and not
    // the photo.
    EXPECT_TRUE(photoTileMenu(page, photo, 2, true, p)[2].item()->action);
}

} // namespace
} // namespace qn::test
