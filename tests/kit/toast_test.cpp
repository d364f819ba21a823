/*
 * Checks the toast service together with the cards it puts on screen. Each test adds toasts to a
 * service owned by the fixture, lets the window settle, then compares the service's list with the
 * cards in the column of its overlay layer. The tests cover the limit of three, the timers and how
 * hovering pauses them, actions and closing, stacking against dialogs, and what happens to the
 * layer when toasts run out, move to another window or lose theirs.
 */
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_toast.h"
#include "tests/kit/overlay_support.h"

#include <QAccessible>
#include <QEnterEvent>

namespace qn {
namespace {

using namespace std::chrono_literals;

// Holds a fresh service for each test, so toast ids start at 0 every time and the tests can name
// them as plain numbers.
class Toasts : public test::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Routes the free showToast function to this fixture's service. The callback captures the
        // fixture, so it must not stay installed after the test.
        setToastServiceLookup([this] { return &service; });
    }
    // Runs before the fixture is destroyed, so no lookup is left pointing at a dead service.
    void TearDown() override { setToastServiceLookup(nullptr); }

    // Null while no layer is open, which is the case before the first toast and after the last one
    // has gone. Most tests use the result unchecked, so they must have a toast on screen first.
    DtToastColumn *column() const {
        return service.layer() ? qobject_cast<DtToastColumn *>(service.layer()->content())
                               : nullptr;
    }
    std::vector<int> ids() const {
        std::vector<int> out;
        for (const DtToast &t : service.visibleToasts())
            out.push_back(t.id);
        return out;
    }
    // The ids as the cards show them, to be compared with ids(), which asks the service. Needs an
    // open layer, since the column is not checked.
    std::vector<int> cardIds() const {
        std::vector<int> out;
        for (DtToastCard *c : column()->cards())
            out.push_back(c->toastId());
        return out;
    }
    // Sends the enter or leave event straight to the widget, so the result does not depend on
    // where the real cursor is.
    static void hover(QWidget *w, bool in) {
        if (in) {
            QEnterEvent e(QPointF(5, 5), w->mapTo(w->window(), QPointF(5, 5)),
                          w->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(w, &e);
        } else {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        }
    }

    ToastService service;
};

TEST_F(Toasts, AFourthToastDropsTheOldestAtOnceAndTheOthersKeepTheirTimers) {
    for (int i = 0; i < 3; ++i)
        showToast(pane, QStringLiteral("Toast %1").arg(i), DtToastKind::success);
    settle();
    ASSERT_TRUE(column());
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2}));
    // card() takes a toast id, not a position: after the fourth toast, id 1 is the first card in
    // the column and card(1) still finds it.
    DtToastCard *second = column()->card(1);
    ASSERT_TRUE(second && second->isTimerRunning());
    hover(second, true); // paused: it must not restart when the list changes
    service.showToast(pane, QStringLiteral("Toast 3"));
    settle();
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cardIds(), (std::vector<int>{1, 2, 3}));
    // The same widget must survive the change. A rebuilt card would start with a running timer and
    // lose the pause set by the hover above.
    EXPECT_EQ(column()->card(1), second);
    EXPECT_FALSE(second->isTimerRunning());
    EXPECT_TRUE(column()->card(3)->isTimerRunning());
    // Newest at the bottom, 8 px apart, 16 px from the window's right and bottom edges.
    const auto cards = column()->cards();
    for (std::size_t i = 1; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->geometry().top(), cards[i - 1]->geometry().bottom() + 1 + 8);
    // A card's geometry is relative to its parent, so it is mapped to the window before the
    // margins are measured. The + 1 is needed because QRect's right() and bottom() name the last
    // pixel inside: a card with top 0 and height 50 has bottom 49, and the next one starts at 58.
    const QRect last(cards.back()->mapTo(&window, QPoint(0, 0)), cards.back()->size());
    EXPECT_EQ(window.width() - (last.right() + 1), 16);
    EXPECT_EQ(window.height() - (last.bottom() + 1), 16);
    EXPECT_EQ(last.width(), 360);
}

TEST_F(Toasts, HoverPausesAndLeavingRestartsTheFullDuration) {
    service.showToast(pane, QStringLiteral("Saved"), {.duration = 2000ms});
    settle();
    DtToastCard *card = column()->cards().front();
    EXPECT_TRUE(card->isTimerRunning());
    hover(card, true);
    EXPECT_FALSE(card->isTimerRunning());
    hover(card, false);
    EXPECT_TRUE(card->isTimerRunning());
    // The 100 ms of slack covers the time between the restart and this reading.
    EXPECT_GE(card->remainingMs(), 1900);
}

TEST_F(Toasts, ATimerDismissesOnlyItsOwnToast) {
    service.showToast(pane, QStringLiteral("Short"), {.duration = 30ms});
    service.showToast(pane, QStringLiteral("Long"));
    settle();
    // Polls, because the 30 ms timer fires on the event loop. The second toast has the default
    // duration and must still be there when the first has gone.
    ASSERT_TRUE(test::waitUntil([&] { return service.visibleToasts().size() == 1; }));
    EXPECT_EQ(service.visibleToasts().front().message, QStringLiteral("Long"));
}

TEST_F(Toasts, StickyToastsStayUntilClosed) {
    // Zero and negative durations both mean that the toast has no timer.
    for (auto duration : {0ms, -5ms}) {
        service.showToast(pane, QStringLiteral("Sticky"), {.duration = duration});
        settle();
        DtToastCard *card = column()->cards().back();
        EXPECT_FALSE(card->isTimerRunning());
        // Leaving a card restarts its timer, so a sticky card must be shown not to gain one this
        // way.
        hover(card, true);
        hover(card, false);
        EXPECT_FALSE(card->isTimerRunning());
        card->closeButton()->activate();
        settle();
        EXPECT_TRUE(service.visibleToasts().empty());
        // The last one gone takes the layer with it.
        EXPECT_EQ(service.layer(), nullptr);
        EXPECT_TRUE(host()->layers().empty());
    }
}

TEST_F(Toasts, ActionRunsThenDismissesOnlyThatToast) {
    int runs = 0;
    bool visibleDuringAction = false;
    service.showToast(pane, QStringLiteral("Other"));
    service.showToast(pane, QStringLiteral("Backup saved"),
                      {.actionLabel = QStringLiteral("Show in folder"), .onAction = [&] {
                           ++runs;
                           // Two toasts are still listed while the action runs, which shows that
                           // the dismissal comes after it and not before.
                           visibleDuringAction = service.visibleToasts().size() == 2;
                       }});
    settle();
    DtToastCard *card = column()->card(1);
    ASSERT_TRUE(card->actionButton());
    EXPECT_EQ(card->actionButton()->label(), QStringLiteral("Show in folder"));
    EXPECT_EQ(card->actionButton()->effectiveKind(), DtButtonKind::text);
    EXPECT_EQ(column()->card(0)->actionButton(), nullptr);
    card->actionButton()->activate();
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(visibleDuringAction);
    // The toast without an action had id 0 and is the one left.
    EXPECT_EQ(ids(), std::vector<int>{0});
}

// A message the action would cut short takes the card's width, and the action
// goes under it; a short one keeps the action beside it.
TEST_F(Toasts, AnActionNeverCutsTheMessageShort) {
    const QString longMessage =
        QStringLiteral("Copia de seguridad guardada en saves/quillnest-copia-2027-01-01.zip.");
    service.showToast(pane, QStringLiteral("Backup saved"),
                      {.actionLabel = QStringLiteral("Show in folder"), .onAction = [] {}});
    service.showToast(pane, longMessage,
                      {.actionLabel = QStringLiteral("Mostrar en la carpeta"), .onAction = [] {}});
    settle();
    for (DtToastCard *card : column()->cards())
        card->resize(card->width(), card->heightForWidth(card->width()));
    DtToastCard *shortCard = column()->card(0);
    DtToastCard *longCard = column()->card(1);
    const QRect shortText = shortCard->messageBlock()->geometry();
    EXPECT_LT(shortText.right(), shortCard->actionButton()->geometry().left());
    const QRect longText = longCard->messageBlock()->geometry();
    // The message has room for its full text at the width it was given, so nothing is cut.
    EXPECT_TRUE(longCard->messageBlock()->fitsWidth(longText.width()));
    EXPECT_GE(longCard->actionButton()->geometry().top(), longText.bottom());
    EXPECT_LE(longCard->actionButton()->geometry().bottom(), longCard->height());
}

TEST_F(Toasts, ToastsStayAboveDialogsAndTakeNoFocus) {
    auto *modal = host()->open(pane, new QWidget, {});
    settle();
    // Read after the dialog has settled, so a change can come only from the toast.
    QWidget *focusBefore = QApplication::focusWidget();
    service.showToast(pane, QStringLiteral("Above"));
    settle();
    const auto layers = host()->layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.back(), service.layer());
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    // A later modal layer still goes beneath the toasts.
    auto *second = host()->open(pane, new QWidget, {});
    settle();
    const auto children = window.children();
    // Qt keeps sibling widgets in stacking order within children(), the topmost last, so a higher
    // index means the toast layer is in front.
    EXPECT_GT(children.indexOf(service.layer()), children.indexOf(second));
    // The toast layer takes presses only on its cards.
    EXPECT_FALSE(service.layer()->mask().contains(QPoint(5, 5)));
    second->dismiss();
    modal->dismiss();
}

TEST_F(Toasts, DismissingUnknownIdsChangesNothingAndIdsKeepGrowing) {
    int published = 0;
    QObject::connect(&service, &ToastService::toastsChanged, [&] { ++published; });
    service.showToast(pane, QStringLiteral("A"));
    // No toast has id 99, so the list stays as it is and no change is signalled.
    service.dismissToast(99);
    EXPECT_EQ(published, 1);
    service.dismissToast(0);
    EXPECT_EQ(published, 2);
    service.showToast(pane, QStringLiteral("B"));
    // The second toast gets id 1 although id 0 is free again. Reusing ids could let a late
    // dismissal hit the wrong toast.
    EXPECT_EQ(ids(), std::vector<int>{1});
}

TEST_F(Toasts, AToastFromAnotherWindowMovesTheLayer) {
    QWidget other;
    other.resize(500, 400);
    other.show();
    service.showToast(pane, QStringLiteral("Here"));
    settle();
    // A guarded pointer, because the old layer may be deleted once the toasts move. The check
    // below accepts a deleted layer as well as a closed one.
    QPointer<DtOverlayLayer> first = service.layer();
    service.showToast(&other, QStringLiteral("There"));
    settle();
    ASSERT_TRUE(service.layer());
    EXPECT_EQ(service.layer()->parentWidget(), &other);
    EXPECT_TRUE(!first || !first->isOpen());
    // Both toasts are still listed; the new layer shows them.
    EXPECT_EQ(column()->cards().size(), 2u);
}

// The card is an alert: assistive technology announces it when it shows.
// (The offscreen platform has no accessibility bridge to observe the event.)
TEST_F(Toasts, EachToastIsAnAlertAndDrawsItsMessageAsPlainText) {
    // Markup in the message shows whether anything interprets it: the accessible name and the
    // drawn text must both keep the tags.
    service.showToast(pane, QStringLiteral("<b>not bold</b>"), {.kind = DtToastKind::error});
    settle();
    DtToastCard *card = column()->cards().front();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(card);
    EXPECT_EQ(node->role(), QAccessible::AlertMessage);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(card->messageBlock()->text(), QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(card->messageBlock()->maxLines(), std::optional<int>(3));
    EXPECT_EQ(card->closeButton()->tooltip(), QStringLiteral("Dismiss"));
}

TEST_F(Toasts, HidingTheWindowTakesTheToastsAway) {
    service.showToast(pane, QStringLiteral("Bye"));
    settle();
    window.hide();
    settle();
    // Hiding the window empties the service's list as well as closing the layer, so the old toast
    // does not come back when the window is shown again.
    EXPECT_TRUE(service.visibleToasts().empty());
    EXPECT_EQ(service.layer(), nullptr);
    window.show();
    service.showToast(pane, QStringLiteral("Back"));
    settle();
    EXPECT_TRUE(service.layer() && service.layer()->isOpen());
}

} // namespace
} // namespace qn
