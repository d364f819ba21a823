/*
 * Drives the journal part of the settings dialog the way a user would, through key presses and
 * button activations, and then checks three places: what the section shows, what the store holds,
 * and which toasts and log lines came out. The fixture builds the real use cases over the journal
 * of its base class and hands them to the section as callbacks, so a click runs through section,
 * use case and store. A subscription to journal changes brings writes made elsewhere back to the
 * open section. Work is asynchronous, so the tests wait for a condition before they compare. The
 * section has to be installed before the dialog opens, and the dialog has to be gone before the
 * section is removed again.
 */
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "app/features/settings/journal_section.h"
#include "app/features/settings/settings_screen.h"
#include "app/l10n/localization_delegates.h"
#include "app/store/entry_use_cases.h"
#include "app/store/replan_requester.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/dt_settings_layout.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/keyboard_mode.h"
#include "tests/store/journal_fixture.h"

#include <QLabel>
#include <QLineEdit>

namespace qn {
namespace {

using test::waitUntil;

// The journal section inside the settings dialog, over a real journal whose
// writes can be made to fail (the outbox refuses, so the transaction rolls back).
struct JournalSectionTest : test::JournalFixture {
    // Members are built from top to bottom, so the recorder and the clock must stand above the use
    // cases that take them.
    RecordedReplanRequests replans;
    // Reads the fixture's time at each call, so a test that changes it moves the clock for the use
    // cases as well.
    StoreClock clockFn = [this] { return now; };
    SaveTag saveTag{tags, replans, clockFn};
    DeleteTag deleteTag{tags, replans};
    ListTags listTags{tags};
    SavePrompt savePrompt{prompts, runner, replans, clockFn};
    DeletePrompt deletePrompt{prompts, replans};
    ReorderPrompts reorder{prompts, replans, clockFn};
    WatchJournalChanges watching{entries};
    // Declared after the use cases, so it is destroyed before them: the widgets inside hold
    // callbacks that reach into this fixture.
    QWidget window;
    QStringList logs;
    // Borrowed from the dialog, which shows it as its body. Null until openSection() has run, and
    // not to be used once the dialog has closed.
    JournalSettingsSection *section = nullptr;

    void SetUp() override {
        // The sink captures this fixture, so TearDown() has to replace it before the fixture is
        // destroyed.
        setLogSink([this](const QString &l) { logs.append(l); });
        // Keyboard mode is shared by the whole process; setting it here keeps one test's key
        // presses from deciding how the next one starts.
        ensureKeyboardModeObservers().setValue(false);
        // The tests compare full English sentences, so the language is fixed here rather than
        // taken from the computer.
        installLocalization(&window, LocaleId{"en", {}});
        window.resize(1100, 760);
        window.show();
        QApplication::setActiveWindow(&window);
        // A failure here stops the test before its body runs. The focus checks need a window that
        // is on screen and active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The lambdas that return a task are plain functions passing on the use case's task, not
        // coroutines themselves, so no coroutine frame depends on their captures.
        JournalSettingsParts s;
        s.listPrompts = [this]() -> QCoro::Task<std::vector<Prompt>> {
            return prompts.listPrompts();
        };
        s.listTags = [this]() -> QCoro::Task<TagList> {
            return listTags.listTagsWithCounts({true});
        };
        s.savePrompt = [this](SavePromptRequest r) -> QCoro::Task<SavePromptResult> {
            return savePrompt.savePrompt(r);
        };
        s.saveTag = [this](SaveTagRequest r) -> QCoro::Task<SaveTagResult> {
            return saveTag.saveTag(r);
        };
        s.deletePrompt = [this](std::int64_t id) -> QCoro::Task<bool> {
            return deletePrompt.deletePrompt(id);
        };
        s.deleteTag = [this](std::int64_t id) -> QCoro::Task<bool> {
            return deleteTag.deleteTag(id);
        };
        s.reorderPrompts = [this](std::vector<std::int64_t> ids) -> QCoro::Task<> {
            return reorder.reorderPrompts(ids);
        };
        // The section only learns that something changed: the set of changed names is dropped, so
        // each reported change calls onChange, whatever it touched.
        s.watchJournal = [this](std::function<void()> onChange) {
            // The object has no parent and exists only to mark how long the subscription lasts.
            // The function held by the returned Subscription is what deletes it.
            auto *context = new QObject();
            watching.subscribe(context, [onChange](const QSet<QString> &) { onChange(); });
            return Subscription([context] { delete context; });
        };
        // Has to come before openSettings(), which is called later with no section parts of its
        // own and finds the section by its id.
        installSettingsSection(SettingsSectionId::journal, journalSettingsSection(s));
    }
    // The order matters: overlays are dismissed, the settings screen is waited for, and only then
    // is the installed section taken away. The log sink goes last, so messages from closing are
    // still collected.
    void TearDown() override {
        if (DtOverlayHost *host = DtOverlayHost::existing(&window))
            host->dismissAll();
        // Dismissing need not finish at once, so this waits for the count to drop to zero. A
        // screen left over would still call into this fixture.
        ASSERT_TRUE(waitUntil([] { return SettingsScreen::openCount() == 0; }));
        resetInstalledSettingsSections();
        // The toast service is reached through a global function and outlives the test; a toast
        // left here could satisfy a later test's toastTexts() check.
        for (const DtToast &t : toastService().visibleToasts())
            toastService().dismissToast(t.id);
        setLogSink({});
    }

    // Returns once both lists have loaded, so tests can dereference questions() and tags()
    // straight away. What is added before this call is part of that first load. A failed ASSERT
    // leaves only this helper, not the calling test.
    void openSection() {
        openSettings(&window, SettingsScreenParts{}, SettingsSectionId::journal);
        SettingsScreen *screen = shownSettingsScreen(&window);
        ASSERT_TRUE(screen);
        section = qobject_cast<JournalSettingsSection *>(screen->body());
        ASSERT_TRUE(section);
        ASSERT_TRUE(waitUntil([&] { return section->questions() && section->tags(); }));
    }
    // Writes through the use case and past the section, which serves both for preparing data and
    // for playing a change made elsewhere. The text must be one the store accepts, neither empty
    // nor a duplicate, because the result's prompt is dereferenced directly.
    std::int64_t addPrompt(const QString &text) {
        return test::waitFor(savePrompt.savePrompt({text, std::nullopt})).prompt->id;
    }
    // Has the same precondition as addPrompt(): the name must be new and the store must be
    // working, or there is no tag to take the id from.
    std::int64_t addTag(const QString &name) {
        return test::waitFor(saveTag.saveTag({name, std::nullopt})).tag->id;
    }
    // The order the section holds in memory. During a reorder it may run ahead of
    // storedPromptIds(), and the reorder test compares the two. Needs openSection() first.
    std::vector<std::int64_t> shownPromptIds() {
        std::vector<std::int64_t> ids;
        for (const Prompt &p : *section->questions())
            ids.push_back(p.id);
        return ids;
    }
    // Asks the store anew at each call, so inside waitUntil() it sees a write as soon as it has
    // landed.
    std::vector<std::int64_t> storedPromptIds() {
        std::vector<std::int64_t> ids;
        for (const Prompt &p : test::waitFor(prompts.listPrompts()))
            ids.push_back(p.id);
        return ids;
    }
    // Covers only toasts still on screen. A contains() on the result compares whole messages, so a
    // test has to give the full sentence.
    QStringList toastTexts() {
        QStringList out;
        for (const DtToast &t : toastService().visibleToasts())
            out.append(t.message);
        return out;
    }
    // Walks all layers and keeps the last open one that holds a DtDialog, so a later layer wins
    // over an earlier one. The settings screen does not count as such: with nothing else open the
    // result is null, and the delete test uses that to see its question close.
    DtDialog *topDialog() {
        DtOverlayHost *host = DtOverlayHost::existing(&window);
        if (!host)
            return nullptr;
        DtDialog *top = nullptr;
        for (DtOverlayLayer *layer : host->layers())
            if (layer->isOpen())
                if (auto *d = qobject_cast<DtDialog *>(layer->content()))
                    top = d;
        return top;
    }
    // Looks up by object name and type together, so null means either that no such widget exists
    // or that it is of another class.
    template <class W> W *find(const QString &key) { return window.findChild<W *>(key); }
    // Selects everything first, so the new text replaces the old instead of being added to it. The
    // keyboard focus stays in the field afterwards, which the delete test later checks.
    void type(DtTextField *field, const QString &text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
};

TEST_F(JournalSectionTest, CreatesQuestionsAndTagsAndExplainsRefusals) {
    // Added before the dialog opens, so the section starts with one tag and the count of 2 further
    // down means exactly one more.
    addTag("Café");
    openSection();
    // Empty: the field says why, and nothing is written.
    find<DtButton>("settings-prompts-new")->activate();
    ASSERT_TRUE(waitUntil([&] { return section->questionError().has_value(); }));
    EXPECT_EQ(*section->questionError(), "The question needs some text.");
    EXPECT_TRUE(storedPromptIds().empty());
    // Typing clears it.
    type(section->questionField(), "What made me smile today?");
    EXPECT_FALSE(section->questionError());
    // Return in the field takes the same path as the button used above.
    QTest::keyClick(section->questionField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return section->questions()->size() == 1; }));
    EXPECT_EQ((*section->questions())[0].text, "What made me smile today?");
    // The field is emptied only after the creation has succeeded, so this is waited for separately
    // from the list.
    ASSERT_TRUE(waitUntil([&] { return section->questionField()->text().isEmpty(); }));
    EXPECT_TRUE(toastTexts().contains("Question created"));
    // The same text folded is refused.
    type(section->questionField(), "  what made me SMILE today? ");
    // Without the outer spaces and in lower case both texts read "what made me smile today?", so
    // neither spacing nor case makes a new question.
    find<DtButton>("settings-prompts-new")->activate();
    ASSERT_TRUE(waitUntil([&] { return section->questionError().has_value(); }));
    EXPECT_EQ(*section->questionError(), "This question already exists.");

    // A tag that folds to an existing name keeps the field's text.
    type(section->tagField(), "cafe ");
    // "cafe " meets "Café" once case, accent and the trailing space are ignored.
    find<DtButton>("settings-tags-new")->activate();
    ASSERT_TRUE(waitUntil([&] { return section->tagError().has_value(); }));
    EXPECT_EQ(*section->tagError(), "There's already a tag with that name.");
    EXPECT_EQ(section->tagField()->text(), "cafe ");
    type(section->tagField(), "walks");
    find<DtButton>("settings-tags-new")->activate();
    ASSERT_TRUE(waitUntil([&] { return section->tags()->tags.size() == 2; }));
    // Taken as a copy, so a later reload of the section's list cannot change it. Index 0 is
    // "Café", index 1 the new tag.
    const Tag walks = section->tags()->tags[1];
    EXPECT_EQ(walks.name, "walks");
    // A tag no entry carries shows the zero form.
    auto *row = find<DtListRow>(QStringLiteral("settings-tag-") + QString::number(walks.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subtitle(), "No entries");
    EXPECT_EQ(find<DtIconButton>(QStringLiteral("settings-tag-rename-") + QString::number(walks.id))
                  ->tooltip(),
              "Rename the tag “walks”");
}

// Opened at the journal section, the first Tab reaches the section's first field, and
// a question typed there and Return adds it: the dialog stays open.
TEST_F(JournalSectionTest, TheFirstTabReachesTheFirstFieldAndReturnKeepsTheDialog) {
    openSection();
    SettingsScreen *screen = shownSettingsScreen(&window);
    // Where the dialog puts the keyboard when it opens at a section.
    QWidget *row = screen->settingsLayout()->navItem("journal");
    // The opening's own deferred steps run first.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Focus widgets are reported only for the active window, so the window is made active again
    // after the opening steps have run.
    QApplication::setActiveWindow(&window);
    row->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == row; }));
    auto *field = find<DtTextField>(QStringLiteral("settings-prompts-new-field"));
    ASSERT_TRUE(field);
    // Sent to whichever widget has the focus, as a real key press would be, rather than to a
    // widget the test picked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    // These two looser checks come before the exact one, because the ASSERT ends the test: on a
    // failure they still tell whether the focus went to the close button or left the content.
    EXPECT_NE(QApplication::focusWidget(), screen->settingsLayout()->closeButton());
    EXPECT_TRUE(
        screen->settingsLayout()->contentScroll()->isAncestorOf(QApplication::focusWidget()));
    ASSERT_EQ(QApplication::focusWidget(), field->lineEdit());
    // Does not use type(), which sets the focus itself and would hide a Tab that went to the wrong
    // place.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("What made you smile?"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedPromptIds().size() == 1; }));
    // Checked after the question is stored, so the Return has already done its work. The count of
    // 1 also rules out a second screen.
    EXPECT_TRUE(screen->isOpen());
    EXPECT_EQ(SettingsScreen::openCount(), 1);
}

// A refusal's error line under the new-tag field scrolls into sight when the field
// sits at the bottom of the view, as in a small window.
TEST_F(JournalSectionTest, ANewErrorLineScrollsIntoView) {
    // Together with the lower window, these rows make the content long enough to scroll and push
    // the tag field down.
    for (int i = 0; i < 8; ++i)
        addPrompt(QStringLiteral("Question %1").arg(i));
    // The same name is typed again below, which is what brings up the refusal.
    addTag(QStringLiteral("travel"));
    window.resize(900, 600);
    openSection();
    auto *field = find<DtTextField>(QStringLiteral("settings-tags-new-field"));
    ASSERT_TRUE(field);
    QScrollArea *scroll = shownSettingsScreen(&window)->settingsLayout()->contentScroll();
    // Maps the field's last pixel row into the viewport: for a field 60 high that is y = 59. The
    // height is read at each call, so once the error line makes the field taller, the point moves
    // down with it.
    const auto bottomShown = [&] {
        const QPoint bottom = field->mapTo(scroll->viewport(), QPoint(0, field->height() - 1));
        return scroll->viewport()->rect().contains(bottom);
    };
    // The field's own line in view, its bottom at the view's edge.
    scroll->ensureWidgetVisible(field->lineEdit(), 0, 0);
    QCoreApplication::processEvents();
    type(field, QStringLiteral("travel"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return field->errorText().has_value(); }));
    // The error text is set before the layout has grown and the view has moved, so the position
    // gets a wait of its own.
    EXPECT_TRUE(waitUntil(bottomShown)) << "the error line stays below the view";
}

TEST_F(JournalSectionTest, ReordersInOneWriteAndAFailingStoreBringsTheOrderBack) {
    // New questions go to the end, so the order of creation is also the order shown: a, b, c.
    const std::int64_t a = addPrompt("First question");
    const std::int64_t b = addPrompt("Second question");
    const std::int64_t c = addPrompt("Third question");
    openSection();
    EXPECT_EQ(shownPromptIds(), (std::vector<std::int64_t>{a, b, c}));
    // Alt+Up on the last row moves it up, shown at once and stored.
    DtReorderableList *list = section->questionList();
    ASSERT_TRUE(list);
    list->setFocus();
    // Index 2 is the third row, c. Moving it up one place turns a, b, c into a, c, b.
    list->selectIndex(2);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    // No wait here on purpose of the check: the new order must be visible as soon as the key is
    // handled, while the store is only asked to catch up on the next line.
    EXPECT_EQ(shownPromptIds(), (std::vector<std::int64_t>{a, c, b}));
    ASSERT_TRUE(waitUntil([&] { return storedPromptIds() == std::vector<std::int64_t>{a, c, b}; }));

    // With the store failing, the shown order goes back to the stored one.
    recorder.failEnqueue = true;
    // Asks for row 0, which is a, to go to index 2. Waiting for the task means the failure has
    // been handled before the order is compared.
    test::waitFor(section->reorderPromptsFromSettings(0, 2));
    ASSERT_TRUE(waitUntil([&] { return shownPromptIds() == std::vector<std::int64_t>{a, c, b}; }));
    EXPECT_EQ(storedPromptIds(), (std::vector<std::int64_t>{a, c, b}));
    EXPECT_TRUE(toastTexts().contains("Couldn't save. Try again."));
    // The log line carries the type of the exception and must match in full.
    EXPECT_TRUE(logs.contains("diário: falha ao ordenar as perguntas (std::runtime_error)"));
}

TEST_F(JournalSectionTest, AFailedRenameKeepsTheDialogOpenWithTheText) {
    const std::int64_t id = addTag("walks");
    openSection();
    // Set only after the tag exists: addTag() needs a store that works.
    recorder.failEnqueue = true;
    find<DtIconButton>(QStringLiteral("settings-tag-rename-") + QString::number(id))->activate();
    // qobject_cast gives null for a null pointer too, so the condition simply stays false while no
    // dialog is open.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DtTextInputDialogFrame *>(topDialog()); }));
    auto *frame = qobject_cast<DtTextInputDialogFrame *>(topDialog());
    frame->field()->setText("long walks");
    frame->submit();
    ASSERT_TRUE(waitUntil([&] { return frame->errorText().has_value(); }));
    EXPECT_EQ(*frame->errorText(), "Couldn't save. Try again.");
    // The same frame is still on top, so the dialog was neither closed nor replaced by a new one
    // after the failure.
    EXPECT_EQ(topDialog(), frame);
    EXPECT_EQ(frame->field()->text(), "long walks");
    EXPECT_TRUE(toastTexts().contains("Couldn't save. Try again."));
    EXPECT_FALSE(toastTexts().contains("Tag renamed"));
    EXPECT_TRUE(logs.contains("diário: falha ao gravar a etiqueta (std::runtime_error)"));
    // It works once the store does.
    recorder.failEnqueue = false;
    // Submits the same frame without typing again, which shows that the text kept after the
    // failure is the one saved. The frame is not touched after this, as success closes it.
    frame->submit();
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Tag renamed"); }));
    // The section's list is refreshed apart from the toast, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return section->tags()->tags[0].name == "long walks"; }));
}

TEST_F(JournalSectionTest, DeletesAfterAskingAndShowsChangesFromElsewhere) {
    const std::int64_t id = addPrompt("What did I learn?");
    openSection();
    find<DtIconButton>(QStringLiteral("settings-prompt-delete-") + QString::number(id))->activate();
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    DtDialog *ask = topDialog();
    EXPECT_EQ(ask->title(), "Delete this question?");
    // Keep is the default: it deletes nothing.
    ask->actionButtons().back()->activate();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(storedPromptIds().size(), 1u);
    // A failing store keeps the question and says so.
    recorder.failEnqueue = true;
    // The button is looked up again at each step instead of being kept, so the test does not
    // depend on the row surviving a reload.
    find<DtIconButton>(QStringLiteral("settings-prompt-delete-") + QString::number(id))->activate();
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    // The first action button confirms the deletion; the last one, used above, keeps the question.
    topDialog()->actionButtons().front()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Couldn't save. Try again."); }));
    EXPECT_EQ(storedPromptIds().size(), 1u);
    EXPECT_TRUE(logs.contains("diário: falha ao excluir a pergunta (std::runtime_error)"));
    recorder.failEnqueue = false;
    find<DtIconButton>(QStringLiteral("settings-prompt-delete-") + QString::number(id))->activate();
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    topDialog()->actionButtons().front()->activate();
    // Waits on the section's own list, which empties only after the deletion has come back from
    // the store.
    ASSERT_TRUE(waitUntil([&] { return section->questions()->empty(); }));
    EXPECT_TRUE(toastTexts().contains("Question deleted"));
    EXPECT_TRUE(find<QWidget>("settings-prompts-empty"));
    // A question created elsewhere (the editor) shows up while the section is open,
    // and what is being typed stays, with the focus.
    type(section->tagField(), "half a na");
    // Goes past the section, so the only way for it to appear is the watchJournal subscription
    // followed by a reload.
    addPrompt("Who did I meet?");
    ASSERT_TRUE(waitUntil([&] { return section->questions()->size() == 1; }));
    EXPECT_EQ(section->tagField()->text(), "half a na");
    // Text alone could be copied into a rebuilt field; the focus shows that the reload left the
    // field itself in place.
    EXPECT_EQ(QApplication::focusWidget(), section->tagField()->editor());
}

// Names and texts from the user are shown as they are, never read as markup.
TEST_F(JournalSectionTest, QuestionsAndTagsShowAsPlainText) {
    const QString markup = "<b>big</b> & <i>bold</i>";
    const std::int64_t prompt = addPrompt(markup);
    const std::int64_t tag = addTag(markup);
    openSection();
    auto *row = find<QWidget>(QStringLiteral("settings-prompt-") + QString::number(prompt));
    ASSERT_TRUE(row);
    QLabel *text = nullptr;
    // The row may hold several labels. The one with a tooltip is the question's text.
    for (QLabel *l : row->findChildren<QLabel *>())
        if (DtTooltip::of(l))
            text = l;
    ASSERT_TRUE(text);
    // QLabel guesses the format by default and would draw this text in bold and italics, so the
    // plain format has to be set explicitly.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // Shown as typed (cut with an ellipsis where the row is too narrow).
    EXPECT_TRUE(waitUntil([&] { return text->text().startsWith("<b>big</b> &"); }))
        << text->text().toStdString();
    // The tooltip keeps two forms: the message as typed, and the rich text with the special
    // characters escaped, so "<b>" becomes "&lt;b&gt;" and "&" becomes "&amp;".
    EXPECT_EQ(DtTooltip::of(text)->message(), markup);
    EXPECT_TRUE(DtTooltip::of(text)->richText().contains("&lt;b&gt;big&lt;/b&gt; &amp;"));
    EXPECT_EQ(find<DtListRow>(QStringLiteral("settings-tag-") + QString::number(tag))->title(),
              markup);
    EXPECT_EQ(find<DtIconButton>(QStringLiteral("settings-tag-rename-") + QString::number(tag))
                  ->tooltip(),
              QStringLiteral("Rename the tag “%1”").arg(markup));
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// What is typed while a question or tag is being created stays in its field: only the
// text that was created leaves it.
TEST_F(JournalSectionTest, TypingWhileACreationRunsStaysInTheField) {
    openSection();
    type(section->questionField(), "First");
    QTest::keyClick(section->questionField()->lineEdit(), Qt::Key_Return);
    // Sent right after Return and before any wait, so these keys arrive while the question is
    // still being created.
    QTest::keyClicks(section->questionField()->lineEdit(), " and more");
    ASSERT_TRUE(waitUntil([&] { return section->questions()->size() == 1; }));
    EXPECT_EQ((*section->questions())[0].text, "First");
    // The field is dealt with as part of a successful creation. Comparing its text as soon as the
    // list has grown could be too early to notice a wrong clearing.
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("Question created"); }));
    // The field holds more than the created "First", so it is left whole; in the first test the
    // text was unchanged and the field was emptied.
    EXPECT_EQ(section->questionField()->text(), "First and more");

    type(section->tagField(), "walks");
    find<DtButton>("settings-tags-new")->activate();
    // The keys go straight to the line edit, so it does not matter where activating the button
    // left the focus.
    QTest::keyClicks(section->tagField()->lineEdit(), " home");
    ASSERT_TRUE(waitUntil([&] { return section->tags()->tags.size() == 1; }));
    EXPECT_EQ(section->tags()->tags[0].name, "walks");
    EXPECT_EQ(section->tagField()->text(), "walks home");
}

} // namespace
} // namespace qn
