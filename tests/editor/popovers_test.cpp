/*
 * Drives the editor's tag, question and day-and-time choosers as real widgets, by key, by pointer
 * and by direct calls, and checks what they report, show and draw. Tag and question tests mostly
 * load and save through the fixture's store, so a refusal comes from the same code that keeps the
 * data. Loading and saving are asynchronous, so a test waits for the rows or the result before it
 * reads them. Picker tests need no store: they compare the selection, and some read pixels from a
 * grabbed image to check the focus ring and dimmed days.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/editor/day_time_picker.h"
#include "app/editor/editor_tag_field.h"
#include "app/editor/question_chooser.h"
#include "app/l10n/localization_delegates.h"
#include "app/theme/palette_builders.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_focus_order.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/dt_virtual_list.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/wait.h"

namespace qn::test {
namespace {

// Choosers are created with root as their parent, or inside a popover opened over it, so the tests
// don't delete them. The sets passed to a chooser's callback collect in reported, which is shared
// by all tag fields of one test.
struct PopoverFixture : EditorFixture {
    QWidget root;
    SaveTag saveTag{tags, replans, storeClock};
    SavePrompt savePrompt{prompts, runner, replans, storeClock};
    std::vector<QSet<std::int64_t>> reported;

    // The language is fixed because tests compare English texts, such as the refusals.
    PopoverFixture() { installLocalization(&root, LocaleId{QStringLiteral("en"), QString()}); }

    // The name must be one that the store accepts as new, since the result's tag is read without a
    // check.
    std::int64_t tag(const QString &name) {
        return qn::test::waitFor(saveTag.saveTag({name, std::nullopt})).tag->id;
    }
    EditorTagField *tagField(QSet<std::int64_t> initial) {
        auto *f = new EditorTagField(
            std::move(initial), [this](QSet<std::int64_t> ids) { reported.push_back(ids); },
            [this] { return editor->loadEditorTags(); },
            [this](QString name) { return saveTag.saveTag({name, std::nullopt}); }, &root);
        // Loading ends in one of two states: rows, or the no-tags notice. Waiting for rows alone
        // would time out on an empty store.
        EXPECT_TRUE(waitUntil([&] { return !f->tagRows().empty() || f->showsNoTags(); }));
        return f;
    }
    // Replaces the whole query in one change and lets the events run, so that the rows match the
    // new text on return.
    void type(EditorTagField *f, const QString &text) {
        f->queryField()->lineEdit()->setText(text);
        QCoreApplication::processEvents();
    }
    // Waits for the whole choice, including a save when a tag is created, so its result can be
    // checked on the next line.
    void enter(EditorTagField *f) { qn::test::waitFor(f->createOrSelect()); }
};

TEST_F(PopoverFixture, TagQueryFoldsAndEnterSelectsOrCreates) {
    const std::int64_t cafe = tag(QStringLiteral("Café"));
    const std::int64_t cats = tag(QStringLiteral("Cats"));
    EditorTagField *f = tagField({});
    ASSERT_EQ(f->tagRows().size(), 2u);

    type(f, QStringLiteral("cafe"));
    ASSERT_EQ(f->tagRows().size(), 1u);
    // The match ignores both case and accent: "cafe" finds "Café", and "Cats" drops out.
    EXPECT_EQ(f->tagRows()[0]->objectName(), QStringLiteral("tags-row-%1").arg(cafe));
    type(f, QStringLiteral("CAFÉ"));
    EXPECT_EQ(f->createRow(), nullptr) << "an exact folded name offers no create row";

    // One partial match: Enter selects it and empties the field.
    type(f, QStringLiteral("cat"));
    enter(f);
    EXPECT_EQ(f->selected(), QSet<std::int64_t>{cats});
    EXPECT_EQ(f->queryField()->text(), QString());
    ASSERT_EQ(reported.size(), 1u);

    // The exact name of a selected tag keeps it selected, and reports nothing.
    type(f, QStringLiteral("cats"));
    enter(f);
    EXPECT_EQ(f->selected(), QSet<std::int64_t>{cats});
    EXPECT_EQ(reported.size(), 1u);

    // Two partial matches and no exact one: a tag named as typed is created and selected.
    type(f, QStringLiteral("ca"));
    // "ca" is part of both "Café" and "Cats" but equals neither, so Enter can't settle on one of
    // them and creates a third tag.
    ASSERT_NE(f->createRow(), nullptr);
    enter(f);
    EXPECT_EQ(f->selected().size(), 2u);
    EXPECT_EQ(reported.back(), f->selected());
    EXPECT_EQ(f->tagRows().size(), 3u);

    // Spaces only: all tags, no create row, Enter does nothing.
    type(f, QStringLiteral("   "));
    EXPECT_EQ(f->createRow(), nullptr);
    // Earlier steps have already reported sets, so the count is compared with its value just
    // before Enter.
    const auto before = reported.size();
    enter(f);
    EXPECT_EQ(reported.size(), before);

    // Doubled inner spaces show the create row, and the store refuses the name.
    const std::int64_t two = tag(QStringLiteral("Two words"));
    // A second field is needed because the first loaded its tags before "Two words" existed.
    EditorTagField *g = tagField({two});
    type(g, QStringLiteral("two  words"));
    ASSERT_NE(g->createRow(), nullptr);
    enter(g);
    EXPECT_EQ(g->errorText(), QStringLiteral("There's already a tag with that name."));
    EXPECT_EQ(g->selected(), QSet<std::int64_t>{two});
    EXPECT_EQ(g->queryField()->text(), QStringLiteral("two  words")) << "the typed text stays";
    // A toggle reports the whole set at once.
    g->toggle(two);
    // The toggled tag was the only one selected, so the reported set is empty, not a list of
    // changes.
    EXPECT_EQ(reported.back(), QSet<std::int64_t>{});
}

TEST_F(PopoverFixture, NoTagsYetStillOffersCreate) {
    EditorTagField *f = tagField({});
    EXPECT_TRUE(f->showsNoTags());
    type(f, QStringLiteral("garden"));
    // The notice stands for having no tags at all. A query without matches takes it away and
    // offers the create row instead.
    EXPECT_FALSE(f->showsNoTags());
    EXPECT_NE(f->createRow(), nullptr);
}

// 20,000 tags: the chooser shows, filters, marks and toggles the right rows, and creates,
// with row widgets only for the rows in view.
TEST_F(PopoverFixture, ManyTagsKeepAFewRowWidgetsAndTakeTheRightRow) {
    std::vector<Tag> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(Tag{i + 1,
                           QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0')),
                           QStringLiteral("tag %1").arg(i, 5, 10, QLatin1Char('0')),
                           {}});
    // Built without tagField() so that loading can answer from the list in memory. Creating still
    // goes through the real store.
    auto *f = new EditorTagField(
        {many[7].id}, [this](QSet<std::int64_t> ids) { reported.push_back(ids); },
        [many]() -> QCoro::Task<std::vector<Tag>> {
            // The inner lambda gets the list as a parameter, which keeps it in the coroutine's
            // frame even if the outer closure goes away first.
            return [](auto many) -> QCoro::Task<std::vector<Tag>> {
                std::vector<Tag> copy = many;
                co_return copy;
            }(many);
        },
        [this](QString name) { return saveTag.saveTag({name, std::nullopt}); }, &root);
    // The fixed height limits how many rows are in view, which the bound on row widgets below
    // depends on.
    f->setFixedSize(300, 480);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // shownTagIds() covers every row that passes the filter, with or without a widget, so it can
    // reach 20,000 while tagRows() stays short.
    ASSERT_TRUE(waitUntil([&] { return f->shownTagIds().size() == many.size(); }));
    QCoreApplication::processEvents();
    // Structure, not time: a handful of row widgets, as for a handful of tags.
    const auto rowWidgets = [&] { return f->findChildren<DtListRow *>().size(); };
    EXPECT_LE(rowWidgets(), 40);
    ASSERT_FALSE(f->tagRows().empty());
    EXPECT_EQ(f->tagRows()[0]->title(), QStringLiteral("tag 00000"));
    EXPECT_EQ(f->tagRows()[7]->objectName(), QStringLiteral("tags-row-%1").arg(many[7].id));
    EXPECT_TRUE(f->tagRows()[7]->isSelected()) << "the entry's tag is marked";
    EXPECT_FALSE(f->tagRows()[6]->isSelected());

    // Filtering: the folded names, in list order; no create row for an exact name.
    type(f, QStringLiteral("TAG 1999"));
    // "tag 01999" does not hold "tag 1999"; "tag 19990" to "tag 19999" do.
    const std::vector<std::int64_t> expected{
        many[19990].id, many[19991].id, many[19992].id, many[19993].id, many[19994].id,
        many[19995].id, many[19996].id, many[19997].id, many[19998].id, many[19999].id};
    EXPECT_EQ(f->shownTagIds(), expected);
    EXPECT_NE(f->createRow(), nullptr);
    type(f, QStringLiteral("tag 19999"));
    EXPECT_EQ(f->shownTagIds(), std::vector<std::int64_t>{many[19999].id});
    EXPECT_EQ(f->createRow(), nullptr);

    // A row far down, brought into view, toggles its own tag by pointer and by keyboard.
    type(f, QString());
    // Scrolling comes first because a row this far down has no widget until it is in view.
    f->list()->scrollToRow(15000);
    QCoreApplication::processEvents();
    auto *far = qobject_cast<DtListRow *>(f->list()->rowWidget(15000));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->title(), QStringLiteral("tag 15000"));
    QTest::mouseClick(far, Qt::LeftButton, {}, far->rect().center());
    ASSERT_FALSE(reported.empty());
    // The set still holds the tag chosen at the start, which is now far out of view: a selection
    // doesn't depend on its row having a widget.
    EXPECT_EQ(reported.back(), (QSet<std::int64_t>{many[7].id, many[15000].id}));
    EXPECT_TRUE(far->isSelected());
    // The row is focused as if by Tab, so the next Tab has to move to row 15001 and not out of the
    // list.
    far->setFocus(Qt::TabFocusReason);
    QTest::keyClick(far, Qt::Key_Tab);
    auto *next = qobject_cast<DtListRow *>(QApplication::focusWidget());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title(), QStringLiteral("tag 15001"));
    QTest::keyClick(next, Qt::Key_Space);
    EXPECT_EQ(reported.back(), (QSet<std::int64_t>{many[7].id, many[15000].id, many[15001].id}));
    EXPECT_LE(rowWidgets(), 40);

    // Creating: the create row names the text; the new tag sorts in and is chosen.
    type(f, QStringLiteral("tag 12345b"));
    DtListRow *create = f->createRow();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->title(), QStringLiteral("Create \u201ctag 12345b\u201d"));
    create->activate();
    // The full count plus one shows two things at once: the new tag is in the list, and the query
    // no longer filters it.
    ASSERT_TRUE(waitUntil([&] { return f->shownTagIds().size() == many.size() + 1; }));
    // "tag 12345b" sorts right after "tag 12345" at index 12345, so it takes index 12346 and the
    // old "tag 12346" moves to 12347.
    const std::int64_t created = f->shownTagIds()[12346];
    EXPECT_TRUE(f->selected().contains(created));
    EXPECT_EQ(reported.back(), f->selected());
    EXPECT_EQ(f->shownTagIds()[12345], many[12345].id);
    EXPECT_EQ(f->shownTagIds()[12347], many[12346].id);
    EXPECT_LE(rowWidgets(), 40);
}

TEST_F(PopoverFixture, QuestionChooserPicksCreatesAndRefuses) {
    qn::test::waitFor(savePrompt.savePrompt({QStringLiteral("What made me smile?"), std::nullopt}));
    // The current wording equals no stored question, as when a question was edited after the entry
    // used it.
    auto *c = new QuestionChooser(
        QStringLiteral("An old wording"), [this] { return editor->loadEditorQuestions(); },
        [this](QString text) { return savePrompt.savePrompt({text, std::nullopt}); }, &root);
    ASSERT_TRUE(waitUntil([&] { return !c->questionRows().empty(); }));
    EXPECT_FALSE(c->questionRows()[0]->isSelected()) << "an edited question selects nothing";

    c->setCreating(true);
    c->newQuestionField()->setText(QStringLiteral("   "));
    qn::test::waitFor(c->createQuestion());
    EXPECT_EQ(c->errorText(), QStringLiteral("The question needs some text."));
    EXPECT_TRUE(c->isCreating());
    // The wording differs from the stored one in case and in a doubled space, and still counts as
    // the same question.
    c->newQuestionField()->setText(QStringLiteral("what  MADE me smile?"));
    qn::test::waitFor(c->createQuestion());
    EXPECT_EQ(c->errorText(), QStringLiteral("This question already exists."));
    EXPECT_FALSE(c->result()) << "the existing question is not picked";
    c->setCreating(false);
    // Leaving the form doesn't clear the refusal, so it can still be read beside the list.
    EXPECT_EQ(c->errorText(), QStringLiteral("This question already exists."));
    c->setCreating(true);
    c->newQuestionField()->setText(QStringLiteral("  A  new one "));
    qn::test::waitFor(c->createQuestion());
    ASSERT_TRUE(c->result());
    // The text is saved trimmed and with inner runs of spaces reduced to one: "  A  new one "
    // becomes "A new one".
    EXPECT_EQ(*c->result(), std::optional<QString>(QStringLiteral("A new one")));

    auto *d = new QuestionChooser(
        std::nullopt, [this] { return editor->loadEditorQuestions(); }, {}, &root);
    d->noneRow()->activate();
    // The result is an optional within an optional. An empty outer one means nothing has been
    // chosen yet; a filled outer one with an empty inner one means that "no question" was chosen.
    ASSERT_TRUE(d->result());
    EXPECT_EQ(*d->result(), std::nullopt);
}

// In its popover the form fills the panel's width, shows both buttons whole, and grows to
// show a refusal under the field.
TEST_F(PopoverFixture, QuestionFormInItsPopoverShowsItsButtonsAndRefusals) {
    qn::test::waitFor(savePrompt.savePrompt({QStringLiteral("What made me smile?"), std::nullopt}));
    root.resize(900, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QuestionChooser *c = nullptr;
    DtOverlayLayer *layer = openDtPopover(
        &root, QRect(root.mapToGlobal(QPoint(40, 40)), QSize(200, 20)),
        [&](QWidget *context) -> QWidget * {
            c = new QuestionChooser(
                std::nullopt, [this] { return editor->loadEditorQuestions(); },
                [this](QString text) { return savePrompt.savePrompt({text, std::nullopt}); },
                context);
            return c;
        },
        {.width = 360, .maxHeight = 480});
    // The builder sets c while openDtPopover() runs, so both pointers can be checked as soon as it
    // returns.
    ASSERT_TRUE(layer && c);
    ASSERT_TRUE(waitUntil([&] { return !c->questionRows().empty(); }));
    c->newRow()->activate();
    auto *frame = qobject_cast<DtPopoverFrame *>(layer->content());
    ASSERT_TRUE(frame);
    // What the panel shows of a widget, in the layer's coordinates.
    const auto wholeInside = [&](QWidget *w) {
        QCoreApplication::processEvents();
        const QRect inLayer(w->mapTo(layer, QPoint(0, 0)), w->size());
        return w->isVisible() && frame->panelGeometry().contains(inLayer);
    };
    // The two texts cover the two refusals, blank and already existing. They run in the same form,
    // so the second also checks a form that has already grown once.
    for (const QString &typed : {QStringLiteral("  "), QStringLiteral("what made me SMILE?")}) {
        SCOPED_TRACE(typed.toStdString());
        c->newQuestionField()->setText(typed);
        qn::test::waitFor(c->createQuestion());
        ASSERT_TRUE(c->errorText());
        DtTextField *field = c->newQuestionField();
        // The 32 allows for the margins on both sides: in a panel 360 wide the field must be at
        // least 328.
        EXPECT_GE(field->width(), frame->panelGeometry().width() - 32)
            << "the field takes the form's width";
        // The height the field needs at its width includes the error line. Layout may take a few
        // rounds of events to reach it, hence the wait.
        EXPECT_TRUE(waitUntil([&] {
            return wholeInside(field) && field->height() >= field->heightForWidth(field->width());
        })) << "the error line shows under the field";
        for (DtButton *b : c->findChildren<DtButton *>()) {
            EXPECT_TRUE(waitUntil([&] { return wholeInside(b); })) << b->label().toStdString();
            // A button narrower than its size hint would have its label cut, even if the button
            // itself lay inside the panel.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->label().toStdString();
        }
    }
}

// Rows a chooser's scrolling list shows whole, of those given.
int rowsInView(const std::vector<DtListRow *> &rows) {
    int shown = 0;
    for (DtListRow *row : rows) {
        // Going up from a row come the list, the scroll area's viewport and the scroll area
        // itself. Another wrapper between them makes the cast fail, and the row is then measured
        // against its direct parent, which may hold rows that are scrolled out of sight.
        auto *scroll = qobject_cast<QAbstractScrollArea *>(
            row->parentWidget()->parentWidget()->parentWidget());
        QWidget *viewport = scroll ? scroll->viewport() : row->parentWidget();
        const QRect inViewport(row->mapTo(viewport, QPoint(0, 0)), row->size());
        // A row cut by the viewport's edge doesn't count, since its whole rectangle has to fit.
        shown += row->isVisible() && viewport->rect().contains(inViewport) ? 1 : 0;
    }
    return shown;
}

// A long list takes the popover's height, with the entry's own question in view.
TEST_F(PopoverFixture, QuestionListFillsItsPopoverWithTheChosenRowInView) {
    // Twenty questions are more than a popover of at most 480 can show, so number 17 comes into
    // view only by scrolling.
    for (int i = 0; i < 20; ++i)
        qn::test::waitFor(
            savePrompt.savePrompt({QStringLiteral("Question number %1").arg(i), std::nullopt}));
    root.resize(900, 800);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QuestionChooser *c = nullptr;
    DtOverlayLayer *layer =
        openDtPopover(&root, QRect(root.mapToGlobal(QPoint(40, 40)), QSize(200, 20)),
                      [&](QWidget *context) -> QWidget * {
                          c = new QuestionChooser(
                              QStringLiteral("Question number 17"),
                              [this] { return editor->loadEditorQuestions(); }, {}, context);
                          return c;
                      },
                      {.width = 360, .maxHeight = 480});
    ASSERT_TRUE(layer && c);
    ASSERT_TRUE(waitUntil([&] { return c->questionRows().size() == 20u; }));
    auto *frame = qobject_cast<DtPopoverFrame *>(layer->content());
    ASSERT_TRUE(frame);
    // The panel may fall a little short of its limit of 480, but a list that collapsed to a few
    // rows would stay well below 470.
    EXPECT_TRUE(waitUntil([&] { return frame->panelGeometry().height() >= 470; }))
        << frame->panelGeometry().height();
    const std::vector<DtListRow *> rows = c->questionRows();
    EXPECT_GE(rowsInView(rows), 8);
    // Rows follow the order in which the questions were saved, so index 17 is "Question number
    // 17".
    ASSERT_TRUE(rows[17]->isSelected());
    EXPECT_TRUE(waitUntil([&] { return rowsInView({rows[17]}) == 1; }))
        << "the chosen row is scrolled into view";
}

// A few tags show whole in the tag popover, without scrolling.
TEST_F(PopoverFixture, TagListShowsAFewTagsWhole) {
    for (const char *name : {"garden", "family", "work"})
        tag(QString::fromLatin1(name));
    root.resize(900, 800);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EditorTagField *f = nullptr;
    DtOverlayLayer *layer =
        openDtPopover(&root, QRect(root.mapToGlobal(QPoint(40, 40)), QSize(200, 20)),
                      [&](QWidget *context) -> QWidget * {
                          f = new EditorTagField(
                              {}, [](QSet<std::int64_t>) {},
                              [this] { return editor->loadEditorTags(); }, {}, context);
                          return f;
                      },
                      {.width = 300, .maxHeight = 480});
    ASSERT_TRUE(layer && f);
    ASSERT_TRUE(waitUntil([&] { return f->tagRows().size() == 3u; }));
    // The list's parent is the viewport and the viewport's parent is the scroll area, as
    // QAbstractScrollArea arranges its content.
    auto *scroll = qobject_cast<QAbstractScrollArea *>(f->list()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        // When the viewport is at least as tall as the list wants to be, no row is cut and there
        // is nothing to scroll.
        return scroll->viewport()->height() >= f->list()->sizeHint().height();
    })) << scroll->viewport()->height()
        << " of " << f->list()->sizeHint().height();
}

// Tab in a chooser lands on its field and rows, never on the frame the rows scroll in.
TEST_F(PopoverFixture, TabInTheChoosersStopsOnlyAtTheirControls) {
    tag(QStringLiteral("garden"));
    qn::test::waitFor(savePrompt.savePrompt({QStringLiteral("What made me smile?"), std::nullopt}));
    EditorTagField *tags = tagField({});
    auto *questions = new QuestionChooser(
        std::nullopt, [this] { return editor->loadEditorQuestions(); }, {}, &root);
    ASSERT_TRUE(waitUntil([&] { return !questions->questionRows().empty(); }));
    // The choosers get geometry by hand, side by side in a root without a layout, so that neither
    // covers the other.
    tags->setGeometry(0, 0, 300, 300);
    questions->setGeometry(300, 0, 300, 300);
    root.resize(600, 300);
    root.show();
    for (QWidget *chooser : {static_cast<QWidget *>(tags), static_cast<QWidget *>(questions)}) {
        const std::vector<QWidget *> stops = dtTabStops({chooser});
        // At least two stops, the field or a row among them, guard against an empty list, with
        // which the loop below would pass without checking anything.
        EXPECT_GE(stops.size(), 2u);
        // inherits() also matches subclasses, so any kind of scroll area is caught. Qt gives
        // scroll areas a focus policy that accepts Tab unless it is changed.
        for (QWidget *stop : stops)
            EXPECT_FALSE(stop->inherits("QAbstractScrollArea"))
                << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
}

TEST_F(PopoverFixture, PickerKeysClampAndApplyOnce) {
    auto *p = new DayTimePicker(LocalDateTime(2025, 3, 12, 21, 30, 17), QDate(2025, 3, 14),
                                Qt::Monday, false, &root);
    root.show();
    p->calendar()->setFocus();
    QTest::keyClick(p->calendar(), Qt::Key_Down);
    // One week down from March 12 is March 19, which lies after today, March 14.
    EXPECT_EQ(p->selection().selectedDay, QDate(2025, 3, 14)) << "a future day clamps to today";
    // Left with this modifier held must not move the day, unlike a plain Left.
    QTest::keyClick(p->calendar(), Qt::Key_Left, Qt::MetaModifier);
    EXPECT_EQ(p->selection().selectedDay, QDate(2025, 3, 14));
    QTest::keyClick(p->calendar(), Qt::Key_PageUp);
    EXPECT_EQ(p->selection().selectedDay, QDate(2025, 2, 14));
    QTest::keyClick(p->calendar(), Qt::Key_Return);
    ASSERT_TRUE(p->result());
    EXPECT_EQ(*p->result(), LocalDateTime(2025, 2, 14, 21, 30, 17)) << "the seconds are kept";
    // The constructor's false asks for the 12-hour clock: hour, minute, second and period make
    // four segments.
    const auto segments = p->timeField()->segments();
    EXPECT_EQ(segments.size(), 4u) << "the 12-hour clock has an AM/PM segment";
}

// The grid holds the weeks the month touches, no empty sixth row, and follows the month.
TEST_F(PopoverFixture, PickerGridHasTheMonthsWeeks) {
    struct Case {
        QDate day;
        Qt::DayOfWeek firstWeekday;
        int rows;
    };
    // Rows are the leading days plus the month's days, divided by 7 and rounded up. August 2026
    // starts on a Saturday: from Monday that is 5 + 31 = 36 cells, so 6 rows. February 2026 starts
    // on a Sunday: 6 + 28 = 34 cells and 5 rows from Monday, but 28 cells and 4 rows from Sunday.
    for (const Case &c :
         {Case{QDate(2021, 2, 10), Qt::Monday, 4}, Case{QDate(2026, 2, 10), Qt::Monday, 5},
          Case{QDate(2026, 2, 10), Qt::Sunday, 4}, Case{QDate(2026, 8, 10), Qt::Monday, 6}}) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        // Today lies at the end of 2026, after every case's day, so clamping can't change the
        // month under test.
        DayTimePicker picker(LocalDateTime(c.day.year(), c.day.month(), c.day.day(), 9, 0, 0),
                             QDate(2026, 12, 31), c.firstWeekday, true, &root);
        DayTimeCalendar *calendar = picker.calendar();
        // No layout sizes the calendar here, so it is given the height it asks for, which the
        // check below compares with the row count.
        calendar->resize(296, calendar->sizeHint().height());
        EXPECT_EQ(calendar->weekRows(), c.rows);
        EXPECT_EQ(calendar->height(),
                  DayTimeCalendar::kGridTop + c.rows * DayTimeCalendar::kRowHeight);
        // The last row's first cell is the last week's first day; below it, nothing.
        const int lastRowY = DayTimeCalendar::kGridTop + (c.rows - 1) * DayTimeCalendar::kRowHeight;
        const QDate last = calendar->dayAt(QPoint(10, lastRowY + 10));
        ASSERT_TRUE(last.isValid());
        // The last row must reach the month's last day. For August 2026 it starts on the 31st, and
        // six days later is September 6.
        EXPECT_GE(last.addDays(6), QDate(c.day.year(), c.day.month(), 1).addMonths(1).addDays(-1));
        EXPECT_FALSE(
            calendar->dayAt(QPoint(10, lastRowY + DayTimeCalendar::kRowHeight + 10)).isValid());
    }
    // Page Down from February 2026 (five weeks) to March (six, from Monday).
    DayTimePicker picker(LocalDateTime(2026, 2, 10, 9, 0, 0), QDate(2026, 12, 31), Qt::Monday, true,
                         &root);
    picker.calendar()->setFocus();
    QTest::keyClick(picker.calendar(), Qt::Key_PageDown);
    // March 2026 starts on a Sunday, which gives 6 + 31 = 37 cells. The height must follow without
    // the picker being rebuilt.
    EXPECT_EQ(picker.calendar()->weekRows(), 6);
    EXPECT_EQ(picker.calendar()->height(),
              DayTimeCalendar::kGridTop + 6 * DayTimeCalendar::kRowHeight);
}

// The calendar's ring shows while it was reached by the keyboard, and goes with a click.
TEST_F(PopoverFixture, PickerRingShowsOnlyFromTheKeyboard) {
    auto *p = new DayTimePicker(LocalDateTime(2026, 2, 10, 9, 0, 0), QDate(2026, 3, 14), Qt::Monday,
                                true, &root);
    root.resize(320, 400);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    DayTimeCalendar *calendar = p->calendar();
    calendar->setFocus();
    const QColor accent = themePaletteOf(calendar).accent;
    const auto ringShown = [&] {
        const QImage image = calendar->grab().toImage();
        // Reads one pixel just inside the left edge at half height, where the ring passes and no
        // day is drawn. The colours may differ by less than 60 over the three channels together.
        const QColor c = image.pixelColor(1, image.height() / 2);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               60;
    };
    QTest::keyClick(calendar, Qt::Key_Left);
    EXPECT_TRUE(calendar->showsFocusRing());
    EXPECT_TRUE(ringShown());
    // A point in the second row of days, well below the arrows, so that the click picks a day.
    const QPoint day(calendar->width() / 2,
                     DayTimeCalendar::kGridTop + DayTimeCalendar::kRowHeight + 10);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, day);
    EXPECT_TRUE(calendar->hasFocus());
    EXPECT_FALSE(calendar->showsFocusRing());
    EXPECT_FALSE(ringShown());
    // The click left the focus in the calendar, so the ring has to come back through the key press
    // itself and not through a change of focus.
    QTest::keyClick(calendar, Qt::Key_Right);
    EXPECT_TRUE(ringShown());
}

// Where a day's cell lies in the calendar, and the strongest ink drawn in a box: the
// largest distance of a pixel from the box's corner, which holds the background.
QRect dayCell(DayTimeCalendar *calendar, QDate day) {
    const QDate first =
        calendar->dayAt(QPoint(1, DayTimeCalendar::kGridTop + DayTimeCalendar::kRowHeight / 2));
    // Cells run on by days from the first one, seven to a row. In February 2026 from Monday the
    // first cell is January 26, so February 4 has index 9: column 2 of the second row. The day
    // must not lie before the first cell.
    const int index = int(first.daysTo(day));
    const double w = calendar->width() / 7.0;
    return QRectF(w * (index % 7),
                  DayTimeCalendar::kGridTop + DayTimeCalendar::kRowHeight * (index / 7), w,
                  DayTimeCalendar::kRowHeight)
        .toRect()
        .adjusted(4, 4, -4, -4);
}

int strongestInk(const QImage &image, QRect box) {
    // The ground is read from the box itself, so the measure works in light and dark palettes
    // alike. The result is a sum over three channels: 0 for an empty box, 765 at most.
    const QColor ground = image.pixelColor(box.topLeft());
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            most = std::max(most, std::abs(c.red() - ground.red()) +
                                      std::abs(c.green() - ground.green()) +
                                      std::abs(c.blue() - ground.blue()));
        }
    return most;
}

// Both arrow boxes are measured from the right edge and must follow the calendar's own drawing. At
// a width of 320 the next arrow spans 288 to 316 and the previous one starts at 256.
QRect nextArrow(DayTimeCalendar *calendar) {
    return {calendar->width() - 32, 2, 28, 28};
}
QRect previousArrow(DayTimeCalendar *calendar) {
    return {calendar->width() - 64, 2, 28, 28};
}

const std::pair<const char *, const ThemePalette *> kPalettes[] = {
    {"light", &standardLightPalette()},
    {"dark", &standardDarkPalette()},
    {"high contrast", &highContrastPalette()}};

// Language and palette are set on the scope before the picker is created inside it, so the picker
// is built with both. The scope is the picker's parent and deletes it.
struct PickerInPalette {
    QnScope scope;
    DayTimePicker *picker;
    PickerInPalette(const ThemePalette &palette, LocalDateTime initial, QDate today) {
        installLocalization(&scope, LocaleId{QStringLiteral("en"), QString()});
        scope.setThemePalette(palette);
        scope.resize(320, 420);
        picker = new DayTimePicker(initial, today, Qt::Monday, true, &scope);
        picker->resize(320, 420);
        scope.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scope));
    }
    DayTimeCalendar *calendar() const { return picker->calendar(); }
    // The calendar as drawn over the page's background.
    QImage shot() {
        DayTimeCalendar *c = calendar();
        // The scope is grabbed and not the calendar alone, since strongestInk() compares with the
        // page's background behind the days.
        return scope.grab(QRect(c->mapTo(&scope, QPoint(0, 0)), c->size())).toImage();
    }
};

// In today's month the › arrow has the kit's disabled look and ignores a press, as in the
// month calendar; a later day says why it can't be had, and a press on it still takes today.
TEST(DayTimePickerMonths, NextArrowStopsAtTodaysMonth) {
    for (const auto &[name, palette] : kPalettes) {
        SCOPED_TRACE(name);
        PickerInPalette in(*palette, LocalDateTime(2026, 3, 10, 9, 0, 0), QDate(2026, 3, 14));
        const QImage image = in.shot();
        // Multiplying both sides avoids integer division: the next arrow's ink must be below nine
        // tenths of the previous arrow's in the same image.
        EXPECT_LT(strongestInk(image, nextArrow(in.calendar())) * 10,
                  strongestInk(image, previousArrow(in.calendar())) * 9)
            << "the › arrow is drawn dim";
    }
    PickerInPalette in(standardLightPalette(), LocalDateTime(2026, 3, 10, 9, 0, 0),
                       QDate(2026, 3, 14));
    DayTimeCalendar *calendar = in.calendar();
    EXPECT_FALSE(calendar->nextMonthAllowed());
    QTest::mouseClick(calendar, Qt::LeftButton, {}, nextArrow(calendar).center());
    EXPECT_EQ(calendar->monthTitle(), QStringLiteral("March 2026"));
    EXPECT_EQ(in.picker->selection().shownMonth, QDate(2026, 3, 1));

    QTest::mouseClick(calendar, Qt::LeftButton, {}, previousArrow(calendar).center());
    EXPECT_EQ(calendar->monthTitle(), QStringLiteral("February 2026"));
    // February lies before today's month, so there is a month to go forward to again, and both
    // arrows are drawn with equal strength.
    EXPECT_TRUE(calendar->nextMonthAllowed());
    const QImage february = in.shot();
    EXPECT_EQ(strongestInk(february, nextArrow(calendar)),
              strongestInk(february, previousArrow(calendar)));
    QTest::mouseClick(calendar, Qt::LeftButton, {}, nextArrow(calendar).center());
    EXPECT_EQ(calendar->monthTitle(), QStringLiteral("March 2026"));

    // The tooltip speaks over a later day only, and goes once the pointer leaves it.
    DtTooltip *tip = DtTooltip::of(calendar);
    ASSERT_TRUE(tip);
    QTest::mouseMove(calendar, dayCell(calendar, QDate(2026, 3, 20)).center());
    EXPECT_EQ(tip->message(), QStringLiteral("This day hasn't come yet."));
    // Shown at once instead of after a hover delay, so that the next move has an open popup to
    // close.
    tip->showNow();
    EXPECT_TRUE(DtTooltip::shownPopup());
    QTest::mouseMove(calendar, dayCell(calendar, QDate(2026, 3, 12)).center());
    EXPECT_EQ(tip->message(), QString());
    EXPECT_FALSE(DtTooltip::shownPopup()) << "no tooltip stays saying it over an earlier day";
    // April 2 is in the last row of March's grid. Days of the next month get the same message as
    // later days of this one.
    QTest::mouseMove(calendar, dayCell(calendar, QDate(2026, 4, 2)).center());
    EXPECT_EQ(tip->message(), QStringLiteral("This day hasn't come yet."));

    QTest::mouseClick(calendar, Qt::LeftButton, {}, dayCell(calendar, QDate(2026, 3, 20)).center());
    EXPECT_EQ(in.picker->selection().selectedDay, QDate(2026, 3, 14));
}

// The days of the months before and after are dim in every palette, so the shown month
// reads at a glance; they stay choosable up to today.
TEST(DayTimePickerMonths, OtherMonthsDaysAreDim) {
    for (const auto &[name, palette] : kPalettes) {
        SCOPED_TRACE(name);
        // February 2026 from Monday: January 26 to March 1.
        PickerInPalette in(*palette, LocalDateTime(2026, 2, 10, 9, 0, 0), QDate(2026, 3, 1));
        DayTimeCalendar *calendar = in.calendar();
        const QImage image = in.shot();
        // February 4 is the measure for a plain day: it is neither the selected 10th nor today,
        // either of which could be drawn differently.
        const int inside = strongestInk(image, dayCell(calendar, QDate(2026, 2, 4)));
        // A reference with hardly any ink would make the comparison below say little.
        ASSERT_GT(inside, 100);
        for (QDate outside : {QDate(2026, 1, 27), QDate(2026, 1, 28)})
            EXPECT_LT(strongestInk(image, dayCell(calendar, outside)) * 10, inside * 7)
                << outside.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(strongestInk(image, dayCell(calendar, QDate(2026, 2, 25))), inside);

        // Today among the trailing days, then a leading day: each is chosen and shown.
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          dayCell(calendar, QDate(2026, 3, 1)).center());
        EXPECT_EQ(in.picker->selection().selectedDay, QDate(2026, 3, 1));
        EXPECT_EQ(in.picker->selection().shownMonth, QDate(2026, 3, 1));
        // Choosing March 1 turned the grid to March, which begins with February 23. One month back
        // brings January 27 into the grid again.
        QTest::mouseClick(calendar, Qt::LeftButton, {}, previousArrow(calendar).center());
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          dayCell(calendar, QDate(2026, 1, 27)).center());
        EXPECT_EQ(in.picker->selection().selectedDay, QDate(2026, 1, 27));
        EXPECT_EQ(in.picker->selection().shownMonth, QDate(2026, 1, 1));
    }
}

// The picker writes its month and time as the calendar and the editor's header do.
TEST(DayTimePickerTexts, MonthAndTimeReadAsTheRestOfTheWindow) {
    struct Case {
        const char *language;
        bool use24Hour;
        QString month, weekdays, time;
    };
    const Case cases[] = {
        {"en", false, "December 2026", "MTWTFSS", "01:57:09 PM"},
        {"en", true, "December 2026", "MTWTFSS", "13:57:09"},
        {"de", true, "Dezember 2026", "MDMDFSS", "13:57:09"},
        {"ja", true, u"2026年12月"_qs, u"月火水木金土日"_qs, "13:57:09"},
        {"ja", false, u"2026年12月"_qs, u"月火水木金土日"_qs, u"01:57:09 午後"_qs},
        // Russian narrow letters repeat, so the short forms head the columns.
        {"ru", true, u"Декабрь 2026\u202fг."_qs, u"ПнВтСрЧтПтСбВс"_qs, "13:57:09"},
    };
    for (const Case &c : cases) {
        // The trace names language and clock, since a language can appear twice in the table.
        SCOPED_TRACE(std::string(c.language) + (c.use24Hour ? " 24h" : " 12h"));
        QWidget root;
        installLocalization(&root, LocaleId{QString::fromLatin1(c.language), QString()});
        DayTimePicker picker(LocalDateTime(2026, 12, 3, 13, 57, 9), QDate(2026, 12, 20), Qt::Monday,
                             c.use24Hour, &root);
        EXPECT_EQ(picker.calendar()->monthTitle(), c.month);
        EXPECT_EQ(picker.calendar()->weekdayInitials().join(QString()), c.weekdays);
        DtTimeField *field = picker.timeField();
        QString shown;
        // Rebuilds the time from its parts, with a colon between numbers and a space before the
        // period. Both this and timeText() must equal the expected text, so the segments and the
        // whole can't drift apart. 13 o'clock reads "01" on the 12-hour clock.
        for (DtTimeSegment segment : field->segments()) {
            if (!shown.isEmpty())
                shown +=
                    segment == DtTimeSegment::period ? QStringLiteral(" ") : QStringLiteral(":");
            shown += field->segmentText(segment);
        }
        EXPECT_EQ(shown, c.time);
        EXPECT_EQ(field->timeText(), c.time);
    }
}

TEST_F(PopoverFixture, PickerTimeFollowsEachTypedSegment) {
    auto *p = new DayTimePicker(LocalDateTime(2025, 3, 12, 16, 45, 17), QDate(2025, 3, 14),
                                Qt::Monday, true, &root);
    root.show();
    DtTimeField *field = p->timeField();
    // The cells are found by object name, and findChild gives null for an unknown one, hence the
    // check before keys are sent to them.
    const auto cell = [field](const char *name) {
        return field->findChild<QWidget *>(QStringLiteral("dt-time-field-") + name);
    };
    ASSERT_TRUE(cell("hour") && cell("minute") && cell("second"));
    // Two digits fill the hour; the minutes then start from the new hour, which is kept.
    QTest::keyClicks(cell("hour"), QStringLiteral("09"));
    EXPECT_EQ(field->value(), (DtTimeValue{9, 45, 17}));
    QTest::keyClicks(cell("minute"), QStringLiteral("30"));
    EXPECT_EQ(field->value(), (DtTimeValue{9, 30, 17}));
    QTest::keyClick(cell("second"), Qt::Key_Up);
    // Two steps from 17 must give 19. Starting both from the opening value would stop at 18.
    QTest::keyClick(cell("second"), Qt::Key_Up);
    EXPECT_EQ(field->value(), (DtTimeValue{9, 30, 19})) << "each step starts from the last";
    p->apply();
    ASSERT_TRUE(p->result());
    // The day was never touched, so the result joins the initial date with the edited time.
    EXPECT_EQ(*p->result(), LocalDateTime(2025, 3, 12, 9, 30, 19));
}

} // namespace
} // namespace qn::test

namespace qn::test {
namespace {

// Up and Down in the field move a highlight over the rows, the create row included, and
// Enter takes the highlighted row; typing drops the highlight, so Enter chooses as before.
TEST_F(PopoverFixture, ArrowsHighlightARowAndEnterTakesIt) {
    const std::int64_t cafe = tag(QStringLiteral("Café"));
    const std::int64_t cats = tag(QStringLiteral("Cats"));
    EditorTagField *f = tagField({});
    root.resize(400, 400);
    f->resize(400, 400);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QLineEdit *field = f->queryField()->lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, QStringLiteral("ca"));
    ASSERT_NE(f->createRow(), nullptr);
    EXPECT_EQ(f->highlightedIndex(), std::nullopt);

    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    // With "ca" typed the rows are "Café" at 0, "Cats" at 1 and the create row at 2. No row is
    // highlighted at first, so the first Down gives 0 and the second gives 1.
    EXPECT_EQ(f->highlightedIndex(), 1);
    ASSERT_NE(f->highlightedRow(), nullptr);
    EXPECT_EQ(f->highlightedRow()->objectName(), QStringLiteral("tags-row-%1").arg(cats));
    EXPECT_TRUE(f->highlightedRow()->isHighlighted());
    EXPECT_EQ(QApplication::focusWidget(), field) << "the focus stays in the field";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f->selected(), QSet<std::int64_t>{cats});
    EXPECT_EQ(field->text(), QStringLiteral("ca")) << "a toggle leaves the query";
    // Enter again takes the same row: it toggles the tag off.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f->selected(), QSet<std::int64_t>{});

    // Down stops at the create row, and Enter there creates the tag as typed.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field, Qt::Key_Down);
    ASSERT_EQ(f->highlightedRow(), f->createRow());
    QTest::keyClick(field, Qt::Key_Return);
    // The selection was empty before, so the one tag in it is the new one, and the two checks
    // below rule out the older tags. Creating goes through a save, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return f->selected().size() == 1; }));
    EXPECT_FALSE(f->selected().contains(cafe));
    EXPECT_FALSE(f->selected().contains(cats));
    EXPECT_TRUE(field->text().isEmpty());

    // Up from the first row gives Enter back to the field, and typing drops the highlight.
    QTest::keyClicks(field, QStringLiteral("caf"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(f->highlightedRow(), f->createRow()) << "Up from the field goes to the last row";
    // The text now equals a tag's folded name, and the create row that was highlighted is no
    // longer offered, so the highlight can't stay on it.
    field->setText(QStringLiteral("café"));
    EXPECT_EQ(f->highlightedIndex(), std::nullopt);
    QTest::keyClick(field, Qt::Key_Down);
    // Down highlights the first row, and Up from there leaves the list instead of wrapping to its
    // end.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(f->highlightedIndex(), std::nullopt);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(f->selected().contains(cafe)) << "Enter without a highlight picks the exact name";
}

TEST_F(PopoverFixture, CreatingATagPutsTheFocusBackInTheEmptiedField) {
    EditorTagField *f = tagField({});
    root.resize(400, 400);
    f->resize(400, 400);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QLineEdit *field = f->queryField()->lineEdit();
    // By Enter in the field, and by a press on the create row, which takes the focus.
    for (const QString &name : {QStringLiteral("praia"), QStringLiteral("viagem")}) {
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, name);
        // The tag from the first round stays selected, so the second round waits for one more than
        // it found.
        const qsizetype before = f->selected().size();
        if (name == QLatin1String("praia")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            DtListRow *create = f->createRow();
            ASSERT_TRUE(create);
            // The focus is moved off the field on purpose. Otherwise the check after creating
            // would pass without anything having put it back.
            create->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return f->selected().size() == before + 1; }));
        EXPECT_EQ(QApplication::focusWidget(), field) << name.toStdString();
        EXPECT_TRUE(field->text().isEmpty());
    }
}

} // namespace
} // namespace qn::test
