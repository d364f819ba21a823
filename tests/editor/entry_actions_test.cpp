/*
 * Runs confirmDeleteEntry and copyEntryText against a fake editor and a fake view, over entries
 * held by the journal fixture. Both are coroutines, so a test drives them with waitFor and then
 * reads what the fakes recorded: dialogs, toasts, clipboard text. What decides the route is the
 * target: the entry open in the editor goes through the editor handle, another id goes through the
 * store. The last test checks the date line by itself, with the process locale changed around it.
 */
#include "tests/store/journal_fixture.h"

#include "app/editor/entry_actions.h"
#include "app/store/entry_use_cases.h"
#include "core/log.h"
#include "l10n_runtime/date_format.h"

#include <unicode/locid.h>

namespace qn {
namespace {

// Getters answer from plain fields that a test sets directly. The two ways of deleting have
// separate counters, so a test can tell a discard without waiting from a delete whose answer is
// awaited.
struct FakeEditor final : EntryEditorHandle {
    EntryEditorStatus readiness = EntryEditorStatus::ready;
    std::optional<std::int64_t> id;
    std::optional<EntryDraft> currentDraft;
    QString title, text;
    int discarded = 0, deleteRequests = 0;
    bool deleteAnswer = true;
    EntryEditorStatus status() const override { return readiness; }
    std::optional<std::int64_t> entryId() const override { return id; }
    std::optional<EntryDraft> draft() const override { return currentDraft; }
    QString currentTitle() const override { return title; }
    QString currentText() const override { return text; }
    void requestDelete() override { ++discarded; }
    QCoro::Task<bool> requestDeleteAndWait() override {
        ++deleteRequests;
        co_return deleteAnswer;
    }
};

struct FakeView final : EntryActionsView {
    // All four switches keep their value between calls in one test, so a later step has to set
    // again what it needs.
    bool shown = true, confirm = true, goneAfterDialog = false, clipboardFails = false;
    int dialogs = 0;
    std::vector<std::pair<ToastKind, QString>> toasts;
    QString clipboard;
    bool isShown() const override { return shown; }
    QCoro::Task<bool> confirmDeleteEntry() override {
        ++dialogs;
        // The view disappears before the answer is returned, so the caller resumes with a yes in
        // hand and a view that is no longer shown.
        if (goneAfterDialog)
            shown = false;
        co_return confirm;
    }
    void showToast(ToastKind kind, const QString &m) override { toasts.emplace_back(kind, m); }
    void setClipboardText(const QString &t) override {
        // Throwing comes before the assignment, so a failed copy leaves the recorded clipboard as
        // it was.
        if (clipboardFails)
            throw std::runtime_error("no clipboard");
        clipboard = t;
    }
};

// Four different texts, so the text of a toast tells which outcome was chosen.
const EntryActionTexts kTexts{"deleted", "couldnt", "no text", "copied"};

// Members are built in declaration order: files and replans must stand above deleteEntry, which
// takes both in its initializer.
struct EntryActionsTest : test::JournalFixture {
    RecordedReplanRequests replans;
    PhotosFolderDeleter files{dir.filePath(QStringLiteral("photos"))};
    DeleteEntry deleteEntry{entries, files, replans};
    LoadEntry loadEntry{entries};
    FakeEditor editor;
    FakeView view;
    EntryTextFormatter formatter() {
        EntryTextFormatter f;
        // A fixed present makes the year rule testable: a date in 2025 is written without its
        // year, one in 2023 with it.
        f.now = QDateTime(QDate(2025, 6, 1), QTime(9, 0));
        f.entryDateLine = [](const QString &d, const QString &t) { return d + " " + t; };
        return f;
    }
};

TEST_F(EntryActionsTest, DeletingTheNewEmptyOpenEntryAsksNothing) {
    // A title of blanks counts as empty. With no id set and no target given, the call means the
    // open, unsaved entry.
    editor.title = QStringLiteral("  ");
    EXPECT_TRUE(
        qn::test::waitFor(confirmDeleteEntry(&editor, &view, std::nullopt, &deleteEntry, kTexts)));
    EXPECT_EQ(editor.discarded, 1);
    EXPECT_EQ(view.dialogs, 0);
    EXPECT_TRUE(view.toasts.empty());

    // While the editor is loading it can't be known that the entry is empty, so the call answers
    // false, again without a dialog.
    editor.readiness = EntryEditorStatus::loading;
    EXPECT_FALSE(
        qn::test::waitFor(confirmDeleteEntry(&editor, &view, std::nullopt, &deleteEntry, kTexts)));
    EXPECT_EQ(view.dialogs, 0);
}

TEST_F(EntryActionsTest, DeletingAnotherEntryAfterConfirmation) {
    const std::int64_t id = newEntry(QStringLiteral("other"));
    // An open id different from the target sends the deletion to the store instead of the editor.
    editor.id = 12345;
    view.confirm = false;
    EXPECT_FALSE(qn::test::waitFor(confirmDeleteEntry(&editor, &view, id, &deleteEntry, kTexts)));
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_TRUE(view.toasts.empty());

    view.confirm = true;
    EXPECT_TRUE(qn::test::waitFor(confirmDeleteEntry(&editor, &view, id, &deleteEntry, kTexts)));
    EXPECT_EQ(count("entry_model"), 0);
    ASSERT_EQ(view.toasts.size(), 1u);
    EXPECT_EQ(view.toasts[0], std::pair(ToastKind::success, QStringLiteral("deleted")));

    // The open entry goes through the editor, which reports back.
    editor.id = 5;
    // Entry 5 has no row here; the false comes from the editor's answer alone, and confirm is
    // still true from the step above.
    editor.deleteAnswer = false;
    view.toasts.clear();
    EXPECT_FALSE(qn::test::waitFor(confirmDeleteEntry(&editor, &view, 5, &deleteEntry, kTexts)));
    EXPECT_EQ(editor.deleteRequests, 1);
    EXPECT_EQ(view.toasts[0], std::pair(ToastKind::error, QStringLiteral("couldnt")));
}

TEST_F(EntryActionsTest, AFailedDeleteIsLoggedAndShownAndAGoneViewShowsNothing) {
    const std::int64_t id = newEntry(QStringLiteral("stays"));
    std::vector<QString> lines;
    // The sink writes into a local vector by reference, so it has to be taken out before the test
    // returns.
    setLogSink([&](const QString &l) { lines.push_back(l); });
    recorder.failEnqueue = true;
    EXPECT_FALSE(qn::test::waitFor(confirmDeleteEntry(&editor, &view, id, &deleteEntry, kTexts)));
    recorder.failEnqueue = false;
    setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("entrada: falha ao excluir: ")));
    EXPECT_EQ(view.toasts.back(), std::pair(ToastKind::error, QStringLiteral("couldnt")));
    // The row is still there after the failure, so the second half can try to delete the same
    // entry.
    EXPECT_EQ(count("entry_model"), 1);

    view.toasts.clear();
    // Here the dialog is answered yes, yet the entry stays: a confirmation counts only while the
    // view is shown.
    view.goneAfterDialog = true;
    EXPECT_FALSE(qn::test::waitFor(confirmDeleteEntry(&editor, &view, id, &deleteEntry, kTexts)));
    EXPECT_TRUE(view.toasts.empty());
    EXPECT_EQ(count("entry_model"), 1);
}

TEST_F(EntryActionsTest, CopyingTheOpenEntryTakesTheTextOnScreen) {
    editor.id = 1;
    // Saved and typed titles differ on purpose. The copy takes title and text from the screen, but
    // the date and the prompt from the draft.
    EntryDraft d = draft(QStringLiteral("saved title"), LocalDateTime(2025, 2, 3, 8, 5));
    d.promptText = QStringLiteral("Why?");
    editor.currentDraft = d;
    editor.title = QStringLiteral("Typed title");
    editor.text = QStringLiteral("typed text");
    qn::test::waitFor(copyEntryText(&editor, &view, std::nullopt, &loadEntry, formatter(), kTexts));
    EXPECT_EQ(view.clipboard,
              QStringLiteral("Typed title\nMon, Feb 3 08:05\n\nWhy?\n\ntyped text"));
    EXPECT_EQ(view.toasts.back(), std::pair(ToastKind::success, QStringLiteral("copied")));

    // Blank title and text on screen mean there is nothing to copy, even though the draft still
    // has its saved title and prompt.
    editor.title.clear();
    editor.text = QStringLiteral("  ");
    view.clipboard.clear();
    qn::test::waitFor(copyEntryText(&editor, &view, std::nullopt, &loadEntry, formatter(), kTexts));
    EXPECT_TRUE(view.clipboard.isEmpty());
    EXPECT_EQ(view.toasts.back(), std::pair(ToastKind::info, QStringLiteral("no text")));
}

TEST_F(EntryActionsTest, CopyingAStoredEntryOfAnEarlierYearShowsTheYear) {
    const std::int64_t id = qn::test::waitFor(
        entries.insertEntry(draft(QStringLiteral("Old"), LocalDateTime(2023, 12, 24, 20, 0)), now));
    qn::test::waitFor(copyEntryText(&editor, &view, id, &loadEntry, formatter(), kTexts));
    EXPECT_EQ(view.clipboard, QStringLiteral("Old\nSun, Dec 24, 2023 20:00\n\ncontent of Old"));

    std::vector<QString> lines;
    setLogSink([&](const QString &l) { lines.push_back(l); });
    // A clipboard error is logged by its type, without the exception's message, and no toast
    // claims a copy.
    view.clipboardFails = true;
    view.toasts.clear();
    qn::test::waitFor(copyEntryText(&editor, &view, id, &loadEntry, formatter(), kTexts));
    setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringLiteral("entrada: falha ao copiar: std::runtime_error"));
    EXPECT_TRUE(view.toasts.empty());
    qn::test::waitFor(copyEntryText(&editor, &view, 999, &loadEntry, formatter(), kTexts));
    EXPECT_TRUE(view.toasts.empty()) << "a missing entry copies nothing";
}

// The copied date line is formatted as the views format dates: Esperanto
// from the app's own data, Gregorian with Latin digits whatever the process
// locale.
TEST_F(EntryActionsTest, CopiedDateLineComesFromTheAppsDateRuntime) {
    registerEsperantoDateFormats();
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // Thailand's default calendar in ICU is the Buddhist one, where 2024 is 2567; a formatter that
    // followed the process locale would show it.
    icu::Locale::setDefault(icu::Locale("th_TH"), status);
    EntryTextFormatter f = formatter();
    f.localeName = QStringLiteral("eo");
    const LocalDateTime at(2024, 1, 31, 18, 30);
    EXPECT_EQ(formatEntryDay(f, at), QStringLiteral("me, 31 jan 2024"));
    EXPECT_EQ(formatEntryTime(f, at), QStringLiteral("18:30"));
    f.localeName = QStringLiteral("de");
    EXPECT_EQ(formatEntryDay(f, at), QStringLiteral("Mi., 31. Jan. 2024"));
    // A locale name of 300 letters can't be used, and the day comes out in the English form.
    f.localeName = QString(300, u'a');
    EXPECT_EQ(formatEntryDay(f, at), QStringLiteral("Wed, Jan 31, 2024"));
    // The default locale belongs to the whole process, so later tests would inherit the Thai one
    // without this.
    icu::Locale::setDefault(before, status);
}

} // namespace
} // namespace qn
