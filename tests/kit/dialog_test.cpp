/*
 * Opens dialogs over a test window and checks who gets Enter, Escape, Tab and shortcuts, how
 * frames are sized and painted, and which answer a caller receives. Some tests put a DtDialog into
 * a layer with openDtDialog and work on that layer. Others start a coroutine that awaits a dialog
 * function, find the frame through host()->topFocusLayer(), act on it and wait until the coroutine
 * has stored its answer. In those tests an empty outer optional means no answer yet, which is
 * different from an answer of none. The look tests at the end use their own root window and
 * compare pixels.
 */
#include "app/theme/palette_builders.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_inline_editable.h"
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "tests/kit/overlay_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace qn {
namespace {

using test::OverlayWindow;

// Adds nothing to the shared window fixture; it only gives these tests their own suite name.
class Dialogs : public OverlayWindow {};

// Which widget has the focus when Enter is pressed, and whether the default
// action then runs.
TEST_F(Dialogs, EnterRunsTheDefaultActionExceptWhereTheFocusUsesIt) {
    enum class Target { frame, singleLine, multiLine, kitButton, closeButton };
    struct Row {
        const char *name;
        Target target;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // hasDefault marks the OK action as the default, and defaultEnabled decides whether it
        // gets a callback. They vary separately, because a default without a callback must not run
        // either.
        bool hasDefault;
        bool defaultEnabled;
        bool runs;
    };
    const Row rows[] = {
        {"frame", Target::frame, Qt::Key_Return, {}, true, true, true},
        {"frame, numpad Enter", Target::frame, Qt::Key_Enter, Qt::KeypadModifier, true, true, true},
        {"single-line field", Target::singleLine, Qt::Key_Return, {}, true, true, true},
        {"multi-line field", Target::multiLine, Qt::Key_Return, {}, true, true, false},
        {"kit button in content", Target::kitButton, Qt::Key_Return, {}, true, true, false},
        {"close button", Target::closeButton, Qt::Key_Return, {}, true, true, false},
        {"no default action", Target::frame, Qt::Key_Return, {}, false, true, false},
        {"default without callback", Target::frame, Qt::Key_Return, {}, true, false, false},
        {"with Shift", Target::frame, Qt::Key_Return, Qt::ShiftModifier, true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh counters for each row, so a run in one case cannot hide a missing one in the next.
        int defaultRuns = 0, contentTaps = 0;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *single = new DtTextField;
        // A field with several lines keeps Enter for itself, while the single-line one above
        // leaves it to the dialog.
        auto *multi = new DtTextField(nullptr, 4, 2);
        auto *button = new DtButton(DtButtonKind::secondary, QStringLiteral("Inner"));
        button->setOnPressed([&] { ++contentTaps; });
        column->addWidget(single);
        column->addWidget(multi);
        column->addWidget(button);
        DtDialogSpec spec;
        spec.title = QStringLiteral("Title");
        spec.content = content;
        // The callback starts out null and is set only for rows with defaultEnabled, which is how
        // the "default without callback" row comes about.
        DtDialogAction ok{QStringLiteral("OK"), nullptr, DtButtonKind::primary, row.hasDefault};
        if (row.defaultEnabled)
            ok.onPressed = [&](DtDialog &) { ++defaultRuns; };
        spec.actions = {DtDialogAction::closing(QStringLiteral("Cancel"), false), ok};
        auto *dialog = new DtDialog(std::move(spec), pane);
        DtOverlayLayer *layer = openDtDialog(pane, dialog);
        settle();
        // The dialog itself stands for the frame, the widget that holds the focus when no control
        // inside has it.
        QWidget *target = dialog;
        switch (row.target) {
        case Target::frame:
            break;
        case Target::singleLine:
            target = single->editor();
            break;
        case Target::multiLine:
            target = multi->editor();
            break;
        case Target::kitButton:
            target = button;
            break;
        case Target::closeButton:
            target = dialog->closeButton();
            break;
        }
        target->setFocus(Qt::OtherFocusReason);
        // If the target had not taken the focus, the key would go elsewhere and the row would
        // prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), target);
        // Counted before the key, so the check below can tell that Enter added exactly one line to
        // the multi-line field.
        const int lines = multi->plainTextEdit()->document()->blockCount();
        key(row.key, row.mods);
        settle();
        // Where the default must not run, the checks that follow also make sure the focused
        // control used the key: a new line, a tap, or a closed dialog.
        EXPECT_EQ(defaultRuns, row.runs ? 1 : 0);
        if (row.target == Target::multiLine)
            EXPECT_EQ(multi->plainTextEdit()->document()->blockCount(), lines + 1);
        if (row.target == Target::kitButton)
            EXPECT_EQ(contentTaps, 1);
        if (row.target == Target::closeButton)
            EXPECT_FALSE(layer->isOpen()); // the close button took the key and closed it
        layer->dismiss();
        settle();
    }
}

TEST_F(Dialogs, WidthFollowsTheSizeAndShrinksInNarrowWindows) {
    struct Row {
        DtDialogSize size;
        int windowWidth;
        int expected;
    };
    // The width is the size's own, 400, 560 or 880, or the window less 48 when that is smaller.
    // 928 - 48 = 880 just fits, 927 gives 879 and 500 gives 452. For a window of 40 the result
    // would be -8, so it stops at 0.
    const Row rows[] = {
        {DtDialogSize::small, 1000, 400}, {DtDialogSize::medium, 1000, 560},
        {DtDialogSize::large, 1000, 880}, {DtDialogSize::large, 928, 880},
        {DtDialogSize::large, 927, 879},  {DtDialogSize::medium, 500, 452},
        {DtDialogSize::small, 300, 252},  {DtDialogSize::small, 40, 0},
    };
    for (const Row &row : rows) {
        window.resize(row.windowWidth, 700);
        settle();
        DtDialogSpec spec;
        spec.title = QStringLiteral("Title");
        spec.message = QStringLiteral("Message");
        spec.size = row.size;
        auto *dialog = new DtDialog(std::move(spec), pane);
        DtOverlayLayer *layer = openDtDialog(pane, dialog);
        // Read without settle(), so the dialog must have its width by the time openDtDialog
        // returns.
        EXPECT_EQ(dialog->width(), row.expected) << row.windowWidth;
        // The layer covers the whole window, not just the dialog.
        EXPECT_EQ(layer->geometry(), window.rect());
        // Centred in the window.
        if (row.expected > 0)
            EXPECT_NEAR(dialog->geometry().center().x(), window.rect().center().x(), 1);
        layer->dismiss();
        settle();
    }
}

TEST_F(Dialogs, TallDialogsStayInsideTheWindowAndFollowResizes) {
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    QString message;
    // Enough text to need far more height than the window has, so the limit decides and not the
    // content.
    for (int i = 0; i < 200; ++i)
        message += QStringLiteral("A long message that wraps over many lines. ");
    spec.message = message;
    spec.actions = {
        DtDialogAction::closing(QStringLiteral("OK"), true, DtButtonKind::primary, true)};
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    // 24 pixels stay free above and below: the window is 700 high, which leaves 652.
    EXPECT_EQ(dialog->height(), 700 - 48);
    EXPECT_EQ(dialog->y(), 24);
    window.resize(600, 400);
    settle();
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 600, 400));
    // The open dialog follows the new size: (600 - 400) / 2 = 100 from the left, still 24 from the
    // top, and 400 - 48 = 352 high. The width stays 400 because it still fits.
    EXPECT_EQ(dialog->geometry(), QRect(100, 24, 400, 352));
    // The action row stays visible at the bottom; the body scrolls.
    const DtButton *ok = dialog->actionButtons().front();
    // The button's lower edge, moved into the dialog's coordinates, has to end at least 16 above
    // the dialog's own.
    EXPECT_LE(ok->mapTo(dialog, QPoint(0, ok->height())).y(), dialog->height() - 16);
    layer->dismiss();
}

TEST_F(Dialogs, ShowResolvesWithTheActionsValueAndNoneOnDismissal) {
    struct Row {
        const char *name;
        // What the user does, given the open layer and its dialog. It runs only after the dialog
        // has been found on top.
        std::function<void(DtOverlayLayer *, DtDialog *)> act;
        // No value stands for a dismissal, which differs from any value an action can give.
        std::optional<QVariant> expected;
    };
    const Row rows[] = {
        {"action", [](DtOverlayLayer *, DtDialog *d) { d->actionButtons()[1]->activate(); },
         QVariant(42)},
        {"close button", [](DtOverlayLayer *, DtDialog *d) { d->closeButton()->activate(); },
         std::nullopt},
        {"escape", [](DtOverlayLayer *, DtDialog *) { OverlayWindow::key(Qt::Key_Escape); },
         std::nullopt},
        {"barrier press",
         [](DtOverlayLayer *l, DtDialog *) {
             // A point in the window's corner, well away from the centred dialog, so the press
             // hits the barrier.
             QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(5, 5));
         },
         std::nullopt},
        {"press on the frame",
         [](DtOverlayLayer *l, DtDialog *d) {
             // A point just inside the frame, in the layer's coordinates. If this press dismissed
             // the dialog, the answer would be none; as it must not, the first action is then used
             // to end the dialog with 7.
             QTest::mouseClick(l, Qt::LeftButton, {}, d->geometry().topLeft() + QPoint(2, 30));
             if (l->isOpen())
                 d->actionButtons()[0]->activate();
         },
         QVariant(7)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The outer optional says whether the coroutine has finished, the inner one holds its
        // answer. With a single optional a dismissal would look like a dialog that is still open.
        std::optional<std::optional<QVariant>> answer;
        // The inner lambda is the coroutine and captures nothing. It gets what it needs as
        // parameters, which are copied into the coroutine's frame; captures would live in the
        // lambda object, which is gone once this call returns.
        auto run = [this, &answer]() -> QCoro::Task<> {
            return [](auto *self, auto *answer) -> QCoro::Task<> {
                DtDialogSpec spec;
                spec.title = QStringLiteral("Question");
                spec.actions = {DtDialogAction::closing(QStringLiteral("Seven"), 7),
                                DtDialogAction::closing(QStringLiteral("Answer"), 42,
                                                        DtButtonKind::primary, true)};
                *answer = co_await showDtDialog(self->pane, std::move(spec));
            }(this, &answer);
        };
        // A QCoro task starts at once and runs up to its first wait, so the dialog is being shown
        // although the returned task is dropped. The answer comes back through the optional alone.
        run();
        settle();
        DtOverlayLayer *layer = host()->topFocusLayer();
        ASSERT_TRUE(layer);
        auto *dialog = qobject_cast<DtDialog *>(layer->content());
        ASSERT_TRUE(dialog);
        row.act(layer, dialog);
        // The answer arrives through the event loop, so the test waits for it instead of reading
        // it right after the act.
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, row.expected);
        // By the time the caller has its answer, no layer may be left in the host.
        EXPECT_TRUE(host()->layers().empty());
    }
}

// A held Enter runs the default action once: the key's repeats are not a new
// press.
TEST_F(Dialogs, AHeldEnterRunsTheDefaultActionOnce) {
    int runs = 0;
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    // The callback only counts and does not close the dialog, so the repeats below still find it
    // open and could run it again.
    spec.actions = {DtDialogAction{QStringLiteral("Add"), [&](DtDialog &) { ++runs; },
                                   DtButtonKind::primary, true}};
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), dialog);
    // One real press followed by two repeats, as a key that is held down sends them.
    for (bool repeat : {false, true, true}) {
        // Built by hand because the last argument is what marks the event as a repeat.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        repeat);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
    settle();
    EXPECT_EQ(runs, 1);
    layer->dismiss();
}

// Escape goes to the focused control first: only when it does not use the key
// does the dialog close.
TEST_F(Dialogs, EscapeIsTheFocusedControlsBeforeItClosesTheDialog) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *search = new DtSearchField;
    // Collects each committed text; it has to stay empty, since the only edit in this test is
    // cancelled.
    std::vector<QString> commits;
    DtInlineEditable::Options editOptions;
    editOptions.onCommit = [&](const QString &t) { commits.push_back(t); };
    auto *editable = new DtInlineEditable(QStringLiteral("Name"), editOptions);
    int reorders = 0;
    DtReorderableList::Options listOptions;
    listOptions.itemBuilder = [](int i, bool) { return new QLabel(QString::number(i)); };
    listOptions.onReorder = [&](int, int) { ++reorders; };
    auto *list = new DtReorderableList(5, listOptions);
    // Tall enough for all five rows, so the drag below stays within the list.
    list->setMinimumHeight(5 * DtReorderableList::kRowExtent);
    column->addWidget(search);
    column->addWidget(editable);
    column->addWidget(list);
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    spec.content = content;
    auto *dialog = new DtDialog(std::move(spec), pane);
    dialog->resize(dialog->sizeHint());
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    settle();

    // A search field with text empties it.
    search->setText(QStringLiteral("abc"));
    // Giving the field the focus is what puts it first in line for Escape.
    search->editor()->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(search->text().isEmpty());
    // Asserted after each step, because the next one needs the dialog to be open still.
    ASSERT_TRUE(layer->isOpen());

    // An inline edit is cancelled.
    editable->startEditing();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), editable->field());
    // The text is changed first, so that a wrong commit would show up in commits.
    editable->field()->setText(QStringLiteral("Other"));
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(editable->isEditing());
    // Leaving the edit is not enough: the changed text must not have been committed on the way
    // out.
    EXPECT_TRUE(commits.empty());
    ASSERT_TRUE(layer->isOpen());

    // A row drag ends without a move.
    QWidget *canvas = list->scrollArea()->widget();
    // A press and two moves with the button held start the drag. The mouse is not released yet, so
    // Escape arrives in the middle of it.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(canvas, QPoint(50, 20));
    QTest::mouseMove(canvas, QPoint(50, 150));
    ASSERT_TRUE(list->isDragging());
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(list->isDragging());
    ASSERT_TRUE(layer->isOpen());
    // The release comes after Escape has ended the drag, so it must not drop the row at its new
    // place.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(50, 150));
    EXPECT_EQ(reorders, 0);

    // With nothing left to use it, Escape closes the dialog.
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(layer->isOpen());

    // Text fields leave Escape to the dialog, whatever they hold.
    for (int lines : {1, 4}) {
        SCOPED_TRACE(lines);
        auto *field = new DtTextField(nullptr, lines, 1);
        field->setText(QStringLiteral("Some text"));
        DtDialogSpec fieldSpec;
        fieldSpec.title = QStringLiteral("Title");
        fieldSpec.content = field;
        DtOverlayLayer *fieldLayer = openDtDialog(pane, new DtDialog(std::move(fieldSpec), pane));
        settle();
        field->editor()->setFocus(Qt::OtherFocusReason);
        key(Qt::Key_Escape);
        settle();
        EXPECT_FALSE(fieldLayer->isOpen());
    }
}

TEST_F(Dialogs, ADialogWithoutActionsHasNoActionRow) {
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    spec.message = QStringLiteral("Only a message.");
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    settle();
    EXPECT_TRUE(dialog->actionButtons().empty());
    // With no default action Enter has nothing to run, and it must not close the dialog either.
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(layer->isOpen());
    // title row 16 + 28 (close button) + 8, message, 16 below the body.
    EXPECT_EQ(dialog->height(), 52 + dialog->messageBlock()->height() + 16);
    layer->dismiss();
}

TEST_F(Dialogs, FocusStaysInsideAndReturnsWhereItWas) {
    auto *outside = new DtButton(DtButtonKind::secondary, QStringLiteral("Outside"), pane);
    outside->setOnPressed([] {});
    outside->show();
    outside->setFocus(Qt::TabFocusReason);
    // The last check of this test is only meaningful if the button really has the focus before the
    // dialog opens.
    ASSERT_EQ(QApplication::focusWidget(), outside);
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    spec.actions = {DtDialogAction::closing(QStringLiteral("A"), 1),
                    DtDialogAction::closing(QStringLiteral("B"), 2, DtButtonKind::primary, true)};
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    settle();
    // The frame takes the focus on opening, not the default button B.
    EXPECT_EQ(QApplication::focusWidget(), dialog);
    // Tab cycles close button → A → B → close button, never leaving.
    std::vector<QWidget *> seen;
    // There are three stops, so a fourth Tab shows that the cycle wraps around.
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(seen, (std::vector<QWidget *>{dialog->closeButton(), dialog->actionButtons()[0],
                                            dialog->actionButtons()[1], dialog->closeButton()}));
    // Going backwards from the close button wraps to the last action.
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->actionButtons()[1]);
    // Something beneath asking for the focus does not get it.
    outside->setFocus(Qt::OtherFocusReason);
    // It does not matter which widget in the dialog has the focus now, as long as it is the dialog
    // or something inside it.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == dialog);
    layer->dismiss();
    settle();
    // Closing gives the focus back to the button that had it before, even though that button's own
    // request in between was turned down.
    EXPECT_EQ(QApplication::focusWidget(), outside);
}

TEST_F(Dialogs, WindowShortcutsDoNotFireBeneathADialog) {
    int fired = 0;
    // The shortcut belongs to the window beneath, not to the dialog.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    // First shows that the shortcut works without a dialog; otherwise its silence under one would
    // prove nothing.
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    DtDialogSpec spec;
    spec.title = QStringLiteral("Title");
    DtOverlayLayer *layer = openDtDialog(pane, new DtDialog(std::move(spec), pane));
    settle();
    key(Qt::Key_N, Qt::ControlModifier);
    // Still 1: the same keys do nothing while the dialog is open. After closing they work again
    // and the count becomes 2.
    EXPECT_EQ(fired, 1);
    layer->dismiss();
    settle();
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired, 2);
}

TEST_F(Dialogs, OwnerOrWindowGoingAwayAnswersNone) {
    // Three ways to lose what a dialog depends on: its owner is deleted, the window is hidden, or
    // the owner of two stacked dialogs is deleted.
    enum class Goes { owner, windowHidden, ownerOfAStack };
    for (Goes goes : {Goes::owner, Goes::windowHidden, Goes::ownerOfAStack}) {
        // The round that hides the window leaves it hidden, so each round shows and activates it
        // again.
        window.show();
        QApplication::setActiveWindow(&window);
        // Guarded, because two of the three rounds delete the widget before the end of the loop
        // body.
        QPointer<QWidget> owner = new QWidget(pane);
        owner->show();
        std::optional<std::optional<QVariant>> first, second;
        // Starts true, so it becomes false only if a coroutine resumes and finds its owner gone.
        bool resumedWithOwner = true;
        // Takes the place for the answer as an argument, so the same lambda can open the second
        // dialog of the stack.
        auto run = [&owner, &resumedWithOwner](
                       std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
            return [](auto *owner, auto *resumedWithOwner,
                      std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
                // Taken before the first wait, while the owner is alive. After the wait it is null
                // if the owner was destroyed in the meantime.
                QPointer<QWidget> guard = owner->data();
                DtDialogSpec spec;
                spec.title = QStringLiteral("Open");
                spec.actions = {DtDialogAction::closing(QStringLiteral("OK"), 1)};
                *out = co_await showDtDialog(*owner, std::move(spec));
                *resumedWithOwner = !guard.isNull();
            }(&owner, &resumedWithOwner, std::move(out));
        };
        run(&first);
        if (goes == Goes::ownerOfAStack)
            run(&second);
        settle();
        // The dialog must still be waiting, or the answer below would not come from what happens
        // next.
        ASSERT_FALSE(first.has_value());
        switch (goes) {
        case Goes::owner:
        case Goes::ownerOfAStack:
            // Deletes the owner while its dialogs are open, both of them in the stacked round.
            delete owner.data();
            break;
        case Goes::windowHidden:
            window.hide();
            break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
        // The caller is still answered, with none. It does not wait for a dialog that can no
        // longer be used.
        EXPECT_EQ(*first, std::nullopt);
        if (goes == Goes::ownerOfAStack) {
            ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }));
            EXPECT_EQ(*second, std::nullopt);
        }
        // After a deletion the caller may resume only once the owner is gone. Hiding the window
        // keeps the owner alive, so that round is left out.
        if (goes != Goes::windowHidden)
            EXPECT_FALSE(resumedWithOwner);
        EXPECT_TRUE(host()->layers().empty());
        // Cleans up after the hidden round. In the other two the pointer is already null, and
        // deleting null does nothing.
        delete owner.data();
    }
}

TEST_F(Dialogs, WindowDestroyedWhileOpenAnswersNone) {
    // A window separate from the fixture's, since this one is destroyed in the middle of the test.
    auto *other = new QWidget;
    other->resize(500, 400);
    other->show();
    std::optional<bool> answer;
    auto run = [&answer, &other]() -> QCoro::Task<> {
        return [](auto *answer, auto *other) -> QCoro::Task<> {
            *answer = co_await confirmDialog(*other, {.title = QStringLiteral("Sure?"),
                                                      .message = QStringLiteral("Really."),
                                                      .confirmLabel = QStringLiteral("Yes")});
        }(&answer, &other);
    };
    run();
    settle();
    // Makes sure that the question is still open, so the answer can only come from the deletion.
    ASSERT_FALSE(answer);
    // Takes the whole window away, with the overlay and the open question in it.
    delete other;
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    // A yes or no question has no third answer, so losing the window counts as not confirmed.
    EXPECT_FALSE(*answer);
}

TEST_F(Dialogs, ConfirmationsAnswerTrueOnlyWhenConfirmed) {
    enum class Act { confirm, decline, enter, barrier, escape };
    struct Row {
        const char *name;
        bool destructive;
        Act act;
        // True only for the rows that press the confirm button or, in a plain confirmation, Enter,
        // which runs the default.
        bool expected;
    };
    const Row rows[] = {
        {"confirm", false, Act::confirm, true},
        {"decline", false, Act::decline, false},
        {"enter", false, Act::enter, true},
        {"barrier", false, Act::barrier, false},
        {"escape", false, Act::escape, false},
        {"destructive confirm", true, Act::confirm, true},
        // Cancel holds the focus: Enter cancels.
        {"destructive enter", true, Act::enter, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // One optional is enough here: the question answers with a plain bool, and empty means no
        // answer yet.
        std::optional<bool> answer;
        auto run = [this, &answer, &row]() -> QCoro::Task<> {
            return [](auto *self, auto *answer, auto *row) -> QCoro::Task<> {
                *answer =
                    co_await confirmDialog(self->pane, {.title = QStringLiteral("Delete?"),
                                                        .message = QStringLiteral("It goes."),
                                                        .confirmLabel = QStringLiteral("Delete"),
                                                        .destructive = row->destructive});
            }(this, &answer, &row);
        };
        run();
        settle();
        DtOverlayLayer *layer = host()->topFocusLayer();
        auto *dialog = qobject_cast<DtDialog *>(layer->content());
        // The buttons are picked by index below, so their number is asserted first.
        ASSERT_EQ(dialog->actionButtons().size(), 2u);
        // A destructive confirmation puts Cancel last, as the default.
        DtButton *cancel = dialog->actionButtons()[row.destructive ? 1 : 0];
        // The order depends on the kind: a plain question has Cancel first and the confirm button
        // last, a destructive one the other way round. The label check below proves that the right
        // one was picked.
        DtButton *confirm = dialog->actionButtons()[row.destructive ? 0 : 1];
        EXPECT_EQ(cancel->label(), QStringLiteral("Cancel"));
        if (row.destructive)
            EXPECT_EQ(QApplication::focusWidget(), cancel);
        else
            EXPECT_EQ(QApplication::focusWidget(), dialog);
        // Barrier and Escape act from outside the buttons and must give the same answer as Cancel.
        switch (row.act) {
        case Act::confirm:
            confirm->activate();
            break;
        case Act::decline:
            cancel->activate();
            break;
        case Act::enter:
            key(Qt::Key_Return);
            break;
        case Act::barrier:
            // A point in the layer's corner, away from the centred dialog.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Act::escape:
            key(Qt::Key_Escape);
            break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, row.expected);
    }
}

TEST_F(Dialogs, EnterNeverDeletesEvenWithTheFocusOnTheFrame) {
    std::optional<bool> answer;
    auto run = [this, &answer]() -> QCoro::Task<> {
        return [](auto *self, auto *answer) -> QCoro::Task<> {
            *answer = co_await confirmDialog(self->pane, {.title = QStringLiteral("Delete?"),
                                                          .confirmLabel = QStringLiteral("Delete"),
                                                          .destructive = true});
        }(this, &answer);
    };
    run();
    settle();
    DtOverlayLayer *layer = host()->topFocusLayer();
    auto *dialog = qobject_cast<DtDialog *>(layer->content());
    // A click on the frame moves the focus off Cancel.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(30, 60));
    // Puts the focus on the frame for certain, whatever the click did. Enter is then no longer
    // handled by the focused Cancel button and has to go through the dialog's default action.
    dialog->setFocus(Qt::MouseFocusReason);
    // The delete button is a plain one before the default Cancel.
    EXPECT_EQ(dialog->actionButtons()[0]->effectiveKind(), DtButtonKind::secondary);
    EXPECT_EQ(dialog->actionButtons()[1]->effectiveKind(), DtButtonKind::primary);
    // Enter runs the default, which cancels.
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    // The answer is the same as with the focus on Cancel, so the way Enter takes makes no
    // difference.
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(layer->isOpen());
}

// Every confirmation that deletes or discards has one order and one safe
// default: the destructive choice first as a plain button, then the safe one,
// the default drawn as primary, holding the focus; Enter keeps.
TEST_F(Dialogs, EveryDestructiveConfirmationHasOneOrderAndASafeDefault) {
    const struct {
        const char *name;
        // Each function asks its question and answers true only when the destructive choice is
        // made, so one check fits all of them.
        std::function<QCoro::Task<bool>(QWidget *)> ask;
    } cases[] = {
        {"confirm, destructive",
         [](QWidget *w) {
             return confirmDialog(w, {.title = QStringLiteral("Delete tag?"),
                                      .confirmLabel = QStringLiteral("Delete tag"),
                                      .destructive = true});
         }},
        {"delete question",
         [](QWidget *w) {
             return askBeforeDeleting(w, {.title = QStringLiteral("Delete this entry?"),
                                          .deleteLabel = QStringLiteral("Delete")});
         }},
        {"keep or continue",
         [](QWidget *w) {
             return askKeepOrContinue(w, {.title = QStringLiteral("Delete tag?"),
                                          .continueLabel = QStringLiteral("Delete tag")});
         }},
        {"discard changes", [](QWidget *w) { return confirmDiscardChanges(w); }},
    };
    for (const auto &c : cases) {
        // Each question is asked twice: once answered with Enter, once by using the destructive
        // button.
        for (bool enter : {true, false}) {
            SCOPED_TRACE(c.name);
            std::optional<bool> answer;
            auto run = [this, &answer, &c]() -> QCoro::Task<> {
                return [](auto *self, auto *answer, auto *c) -> QCoro::Task<> {
                    *answer = co_await c->ask(self->pane);
                }(this, &answer, &c);
            };
            run();
            settle();
            auto *dialog = qobject_cast<DtDialog *>(host()->topFocusLayer()->content());
            ASSERT_TRUE(dialog);
            // front() and back() are the two choices only if there are exactly two.
            ASSERT_EQ(dialog->actionButtons().size(), 2u);
            DtButton *destroy = dialog->actionButtons().front();
            DtButton *safe = dialog->actionButtons().back();
            EXPECT_EQ(destroy->effectiveKind(), DtButtonKind::secondary);
            // Drawing and behaviour are checked separately: a button could look plain and still be
            // what Enter runs.
            EXPECT_FALSE(destroy->isDefault());
            EXPECT_TRUE(safe->isDefault());
            EXPECT_EQ(QApplication::focusWidget(), safe);
            if (enter)
                key(Qt::Key_Return);
            else
                destroy->activate();
            ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
            // Enter takes the safe choice and answers false; the destructive button answers true.
            // That is why the expected value is the opposite of enter.
            EXPECT_EQ(*answer, !enter);
        }
    }
}

TEST_F(Dialogs, KeepOrContinueAndDiscardKeepTheSafeChoiceOnEnter) {
    for (bool discard : {false, true}) {
        std::optional<bool> answer;
        // Started twice in each round. It picks the question by the flag and writes into the same
        // optional each time.
        auto run = [this, &discard, &answer]() -> QCoro::Task<> {
            return [](auto *self, auto *discard, auto *answer) -> QCoro::Task<> {
                if (*discard)
                    *answer = co_await confirmDiscardChanges(self->pane);
                else
                    *answer = co_await askKeepOrContinue(
                        self->pane, {.title = QStringLiteral("Delete tag?"),
                                     .message = QStringLiteral("Entries keep."),
                                     .continueLabel = QStringLiteral("Delete")});
            }(this, &discard, &answer);
        };
        run();
        settle();
        auto *dialog = qobject_cast<DtDialog *>(host()->topFocusLayer()->content());
        EXPECT_EQ(QApplication::focusWidget(), dialog->actionButtons()[1]);
        EXPECT_EQ(dialog->actionButtons()[1]->label(),
                  discard ? QStringLiteral("Keep Editing") : QStringLiteral("Keep"));
        if (discard)
            EXPECT_EQ(dialog->title(), QStringLiteral("Leave without saving?"));
        // Enter goes to the safe button, which holds the focus, so the answer is false: the tag or
        // the edits are kept.
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);

        // Emptied before the second question; otherwise the next wait would end at once with the
        // old answer.
        answer.reset();
        run();
        settle();
        // Looked up again, as the second run has opened a new dialog.
        dialog = qobject_cast<DtDialog *>(host()->topFocusLayer()->content());
        // The first button is the one that goes ahead, so now the answer is true.
        dialog->actionButtons()[0]->activate();
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
    }
}

// A validation the test answers by hand.
struct PendingCheck {
    // Counts the checks that were started, which shows whether a second submit got through.
    int calls = 0;
    QStringList texts;
    // What check() will return: a text is the error to show, none accepts the input.
    std::optional<QString> reply;
    bool answered = false;
    // True from the start of a check until it has seen its answer. The destructor waits for it to
    // become false.
    bool running = false;
    // Stays pending until answer() is called, looking again about every millisecond. The waits go
    // through the event loop, so the dialog keeps working meanwhile and the test can act on it.
    QCoro::Task<std::optional<QString>> check(QString text) {
        ++calls;
        texts << text;
        // Cleared for each check, so the answer to an earlier one does not settle the next.
        answered = false;
        running = true;
        while (!answered) {
            QTimer timer;
            timer.start(1);
            co_await timer;
        }
        running = false;
        co_return reply;
    }
    // A check still waiting must not outlive the test.
    ~PendingCheck() {
        // Lets a waiting check finish and runs the event loop until it has. Otherwise the
        // coroutine would wake up later and read members that no longer exist.
        answered = true;
        test::waitUntil([this] { return !running; });
    }
    // Does not resume the check itself; the loop in check() notices the flag at its next look, so
    // callers have to process events before they see the effect.
    void answer(std::optional<QString> value) {
        reply = std::move(value);
        answered = true;
    }
};

TEST_F(Dialogs, TextInputValidatesOnceAtATimeAndStaysOpenWithTheError) {
    PendingCheck check;
    std::optional<std::optional<QString>> answer;
    // The validate function refers to a parameter of the inner coroutine. That lives in the
    // coroutine's frame, which stays alive while the dialog is awaited.
    auto run = [this, &answer, &check]() -> QCoro::Task<> {
        return [](auto *self, auto *answer, auto *check) -> QCoro::Task<> {
            *answer = co_await showTextInputDialog(
                self->pane, {.title = QStringLiteral("Rename tag"),
                             .initialValue = QStringLiteral("travel"),
                             .fieldLabel = QStringLiteral("Name"),
                             .validate = [&](QString t) { return check->check(std::move(t)); },
                             .maxLength = 8});
        }(this, &answer, &check);
    };
    run();
    settle();
    auto *frame = qobject_cast<DtTextInputDialogFrame *>(host()->topFocusLayer()->content());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), DtDialogSize::medium);
    EXPECT_EQ(frame->width(), 560);
    QLineEdit *edit = frame->field()->lineEdit();
    EXPECT_EQ(frame->field()->objectName(), QStringLiteral("name-edit-field"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // The initial value is there whole, selected; typing is capped at maxLength.
    EXPECT_EQ(edit->text(), QStringLiteral("travel"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("travel"));
    // The typing replaces the selected text. Of the new text the first 8 characters fit: a space,
    // "trips", a space and "a".
    QTest::keyClicks(edit, QStringLiteral(" trips and more"));
    EXPECT_EQ(edit->text(), QStringLiteral(" trips a"));

    // Enter submits; a second submit while the check runs is ignored.
    key(Qt::Key_Return);
    EXPECT_TRUE(frame->isBusy());
    // While the check runs the Save button has no callback, so a click on it cannot submit either.
    EXPECT_FALSE(frame->actionButtons()[1]->hasOnTap());
    // Two more attempts, one by key and one by a direct call. Both must be dropped, so that the
    // count stays at 1.
    key(Qt::Key_Return);
    frame->submit();
    settle();
    EXPECT_EQ(check.calls, 1);
    EXPECT_EQ(check.texts, QStringList{QStringLiteral(" trips a")}); // not trimmed
    // A text refuses the input: the dialog stays open and shows it as the error.
    check.answer(QStringLiteral("A tag with this name exists."));
    ASSERT_TRUE(test::waitUntil([&] { return !frame->isBusy(); }));
    // A refused input is not an answer; the caller is still waiting.
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(frame->errorText(), QStringLiteral("A tag with this name exists."));
    // The rebuilt buttons stand side by side at the end of their row again.
    settle();
    // Fetched again, because the buttons were rebuilt when the dialog stopped being busy.
    const auto buttons = frame->actionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // The gap between the buttons is 8, and the second one ends flush with its row. right() is the
    // last pixel inside, hence the added 1.
    EXPECT_EQ(buttons[0]->geometry().right() + 1 + 8, buttons[1]->geometry().left());
    EXPECT_EQ(buttons[1]->geometry().right() + 1, buttons[1]->parentWidget()->width());
    // Typing removes the error.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(frame->errorText(), std::nullopt);
    // Save (the primary action) submits too; a check that accepts closes with the text.
    frame->actionButtons()[1]->activate();
    settle();
    // Once the first check is over a new submit is accepted again.
    EXPECT_EQ(check.calls, 2);
    check.answer(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    // The text comes back as typed, with the spaces at both ends.
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral(" trips ")));
}

TEST_F(Dialogs, TextInputDismissedOrGoneWhileCheckingAnswersNone) {
    // First round: the dialog is cancelled with no check running. Second round: it is dismissed
    // while a check is still waiting.
    for (bool closeWhileChecking : {false, true}) {
        PendingCheck check;
        std::optional<std::optional<QString>> answer;
        auto run = [this, &answer, &check]() -> QCoro::Task<> {
            return [](auto *self, auto *answer, auto *check) -> QCoro::Task<> {
                *answer = co_await showTextInputDialog(
                    self->pane,
                    {.title = QStringLiteral("Name"),
                     .fieldLabel = QStringLiteral("Name"),
                     .validate = [&](QString t) { return check->check(std::move(t)); }});
            }(this, &answer, &check);
        };
        run();
        settle();
        DtOverlayLayer *layer = host()->topFocusLayer();
        auto *frame = qobject_cast<DtTextInputDialogFrame *>(layer->content());
        // Without an initial value the field starts empty.
        EXPECT_EQ(frame->field()->text(), QString());
        if (closeWhileChecking) {
            frame->submit();
            settle();
            // The barrier closes the dialog even while it is busy, and the caller has its answer
            // before the check does.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
            ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
            // The late answer changes nothing and touches nothing that went.
            check.answer(std::nullopt);
            settle();
        } else {
            // The first button is Cancel, which never starts the check.
            frame->actionButtons()[0]->activate();
            ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        }
        // Both ways give none, even though the check in the second round accepted the text
        // afterwards.
        EXPECT_EQ(*answer, std::nullopt);
    }
}

// A window of its own in the palette, that dialogs open over.
void showAsRoot(QnScope &scope, const ThemePalette &palette, QSize size) {
    // The palette is set before the window is shown, so the first painting already uses it.
    scope.setThemePalette(palette);
    scope.resize(size);
    // Marks this window as the root for overlays, so that the dialogs open inside it and not in
    // the fixture's window, which these tests do not have.
    DtOverlayHost::markAsRoot(&scope);
    scope.show();
    // Pixels are compared later, so the window has to be on screen first. The macro returns from
    // the function it is in, which is why this one returns void.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
}

DtDialog *deleteTagDialog(QWidget *parent) {
    // Only builds the frame; the caller opens it with openDtDialog. The destructive form gives it
    // two buttons.
    return buildConfirmDialog(parent, {.title = QStringLiteral("Delete tag?"),
                                       .confirmLabel = QStringLiteral("Delete"),
                                       .destructive = true});
}

// In high contrast a dialog's frame has an outline in the text colour, since no
// shadow sets it off the barrier; other palettes keep the plain surface.
TEST(DialogLook, HighContrastFramesHaveAnOutline) {
    // One palette with the outline and one without, so the test also notices an outline where none
    // belongs.
    for (const ThemePalette *palette : {&highContrastPalette(), &standardLightPalette()}) {
        QnScope scope;
        showAsRoot(scope, *palette, QSize(640, 420));
        DtDialog *dialog = deleteTagDialog(&scope);
        openDtDialog(&scope, dialog);
        // Not opened in a layer here: it is placed in the window by hand further down and deleted
        // at the end of the round. An empty widget serves as its page.
        auto *settings = new DtSettingsDialog([](DtSettingsDialog &) { return new QWidget; },
                                              QStringLiteral("Settings"));
        QCoreApplication::processEvents();
        for (QWidget *frame : {static_cast<QWidget *>(dialog)}) {
            const QImage image = frame->grab().toImage();
            // The middle of the topmost pixel row: on the outline if there is one, and far from
            // the rounded corners.
            const QColor edge = image.pixelColor(image.width() / 2, 0);
            // Only brightness is compared, on a scale of 0 to 255. In high contrast the edge has
            // to be within 60 of the text colour, otherwise within 8 of the background.
            if (palette->highContrast)
                EXPECT_LT(qAbs(qGray(edge.rgb()) - qGray(palette->text.rgb())), 60)
                    << qPrintable(edge.name());
            else
                EXPECT_LT(qAbs(qGray(edge.rgb()) - qGray(palette->background.rgb())), 8)
                    << qPrintable(edge.name());
        }
        // The settings frame's panes fill it; the outline lies above them.
        settings->setParent(&scope);
        // Given a size by hand, since no layer lays it out.
        settings->setGeometry(20, 20, 500, 360);
        settings->show();
        QCoreApplication::processEvents();
        const QImage image = settings->grab().toImage();
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        // Taken at the same spot. If the panes covered the outline, this pixel would show their
        // colour and not that of the text.
        if (palette->highContrast)
            EXPECT_LT(qAbs(qGray(edge.rgb()) - qGray(palette->text.rgb())), 60)
                << qPrintable(edge.name());
        if (DtOverlayHost *host = DtOverlayHost::existing(&scope))
            host->dismissAll();
        // No layer ever took this frame, so the test deletes it, before the window it was placed
        // in goes away at the end of the round.
        delete settings;
    }
}

// A dialog's frame paints all of itself but its rounded corners, so its layer draws
// nothing there (the barrier, the still picture and the shadow would all be covered).
TEST(DialogLook, TheLayerLeavesWhatTheFrameCoversToTheFrame) {
    // Each palette is tried, as the colours and the edge of a frame may differ between them.
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        QnScope scope;
        showAsRoot(scope, *palette, QSize(800, 560));
        DtDialog *dialog = deleteTagDialog(&scope);
        auto *settings = new DtSettingsDialog([](DtSettingsDialog &) { return new QWidget; },
                                              QStringLiteral("Settings"));
        // The same checks for both kinds of frame, one after the other in the same window. The
        // first is dismissed at the end of its round, so the second opens on its own.
        for (const bool ofSettings : {false, true}) {
            DtOverlayLayer *layer =
                ofSettings ? openDtSettingsDialog(&scope, settings) : openDtDialog(&scope, dialog);
            ASSERT_TRUE(layer);
            QCoreApplication::processEvents();
            const QRect frame = layer->contentGeometry();
            // The part of the layer that it leaves to the frame, in the layer's coordinates. It
            // has to lie within the frame, since outside it nothing would cover the gap.
            const QRect covered = layer->coveredByContent();
            ASSERT_FALSE(covered.isEmpty());
            EXPECT_TRUE(frame.contains(covered));
            // Keeps the test honest: a tiny covered area would pass the pixel checks below without
            // saving any painting. It may be less than 40 narrower than the frame.
            EXPECT_GT(covered.width(), frame.width() - 40);

            // The frame alone is opaque over all of that middle.
            const QImage own =
                layer->content()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // Moved from the layer's coordinates to those of the frame's own picture: with the
            // frame at (200, 100), a covered area starting at (210, 110) starts at (10, 10) in the
            // picture.
            const QRect inFrame = covered.translated(-frame.topLeft());
            // Counts the pixels that are not fully opaque. A single one would let through the spot
            // where the layer has drawn nothing.
            int seeThrough = 0;
            for (int y = inFrame.top(); y <= inFrame.bottom(); ++y)
                for (int x = inFrame.left(); x <= inFrame.right(); ++x)
                    seeThrough += qAlpha(own.pixel(x, y)) != 255;
            EXPECT_EQ(seeThrough, 0) << ofSettings;

            // The layer by itself: nothing drawn there, the barrier and shadow around it.
            const QColor untouched(255, 0, 255);
            QImage alone(layer->size(), QImage::Format_ARGB32);
            alone.fill(untouched);
            // Empty flags leave out the children, which are drawn by default. The frame is such a
            // child, so the picture shows only what the layer itself paints.
            layer->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
            // Counts the pixels in the covered area that the layer has changed; there must be
            // none.
            int drawnUnder = 0;
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                for (int x = covered.left(); x <= covered.right(); ++x)
                    drawnUnder += alone.pixelColor(x, y) != untouched;
            EXPECT_EQ(drawnUnder, 0) << ofSettings;
            // The opposite check, so that a layer drawing nothing at all does not pass: the
            // barrier in the window's corner and, next, a spot 6 below the frame.
            EXPECT_NE(alone.pixelColor(2, 2), untouched) << ofSettings;
            EXPECT_NE(alone.pixelColor(frame.center().x(), frame.bottom() + 6), untouched)
                << ofSettings;
            // Just inside the frame's corner. The frame is rounded there and does not cover
            // everything, so the layer has to paint beneath it.
            EXPECT_NE(alone.pixelColor(frame.left() + 2, frame.top() + 2), untouched) << ofSettings;
            layer->dismiss();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace qn
