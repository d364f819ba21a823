/*
 * Sends pointer, key, focus and touch events to a DtInteractive nested in another one, and checks
 * the taps, context requests, state flags and accessible node that result. The inner surface
 * starts with a callback that counts taps; tests add context callbacks that record into locals.
 * The keyboard mode object and the Apple platform override outlive a single test, so set-up puts
 * both into a known state. Events are built by hand where the auto-repeat flag, the timestamp, the
 * device or the accepted flag matters, and come from QTest elsewhere.
 */
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/keyboard_mode.h"

#include <QAccessible>
#include <QApplication>
#include <QPointingDevice>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

namespace qn {
namespace {

using S = DtInteractionState;

// The outer surface fills the 300 by 200 window and the inner one covers 100 by 40 at (50, 50), so
// a point such as (290, 190) lies outside the inner one.
class Interactive : public ::testing::Test {
protected:
    void SetUp() override {
        // One object serves all tests, so a key pressed in an earlier test would otherwise leave
        // the mode on.
        ensureKeyboardModeObservers().setValue(false);
        // Pinned to "not Apple" so that a click with Control means the same on whichever system
        // the tests run.
        DtInteractive::setApplePlatformOverride(false);
        window.resize(300, 200);
        outer = new DtInteractive(&window);
        outer->setGeometry(0, 0, 300, 200);
        surface = new DtInteractive(outer);
        surface->setGeometry(50, 50, 100, 40);
        surface->setOnTap([this] { ++taps; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Passing nullopt removes the override, where false would keep forcing "not Apple" on later
    // tests.
    void TearDown() override { DtInteractive::setApplePlatformOverride(std::nullopt); }

    QPoint centre() const { return surface->rect().center(); }

    QWidget window;
    DtInteractive *outer = nullptr;
    DtInteractive *surface = nullptr;
    int taps = 0;
};

TEST_F(Interactive, PointerTapPressAndRelease) {
    QTest::mousePress(surface, Qt::LeftButton, {}, centre());
    EXPECT_TRUE(surface->states().testFlag(S::pressed));
    EXPECT_EQ(taps, 0);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
    EXPECT_FALSE(surface->states().testFlag(S::pressed));
    EXPECT_EQ(taps, 1);
    // Released outside: no tap.
    QTest::mousePress(surface, Qt::LeftButton, {}, centre());
    // The point is relative to the surface and lies above and left of it. QTest still sends the
    // release to the surface, which has to compare the position with its own area.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(taps, 1);
}

TEST_F(Interactive, KeysActivateAndOthersPassOn) {
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool activates;
    };
    const Row rows[] = {
        {Qt::Key_Return, {}, true}, {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_A, {}, false},     {Qt::Key_Escape, {}, false},
        {Qt::Key_Tab, {}, false},   {Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const auto &r : rows) {
        // The count runs on across the rows, so a row is judged by the difference.
        const int before = taps;
        QKeyEvent event(QEvent::KeyPress, r.key, r.mods);
        QApplication::sendEvent(surface, &event);
        EXPECT_EQ(taps - before, r.activates ? 1 : 0) << r.key;
        // Accepting goes with activating: a key that does not activate must stay unaccepted, as Qt
        // offers such a key to the parent widget next. Return with Control is one of these.
        EXPECT_EQ(event.isAccepted(), r.activates) << r.key;
    }
}

// A held key activates once; Space shows the press while held and activates
// on release, as a push button does.
TEST_F(Interactive, HeldKeysActivateOnceAndSpaceOnRelease) {
    // Sends one key event straight to the surface, with the auto-repeat flag chosen by the caller,
    // and returns whether it was accepted.
    const auto send = [this](QEvent::Type type, Qt::Key key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(surface, &event);
        return event.isAccepted();
    };
    // The five repeats are accepted as well, so they do not travel on to a parent, but they add no
    // tap: the count is still 1 after the release.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Return, false));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Return, true));
    send(QEvent::KeyRelease, Qt::Key_Return, false);
    EXPECT_EQ(taps, 1);

    taps = 0;
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, false));
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(surface->states().testFlag(S::pressed));
    // A held key can arrive as pairs of release and press marked as auto-repeat. Were those
    // releases taken for the real one, these five pairs would tap five times.
    for (int i = 0; i < 5; ++i) {
        send(QEvent::KeyRelease, Qt::Key_Space, true);
        send(QEvent::KeyPress, Qt::Key_Space, true);
    }
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Space, false));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(surface->states().testFlag(S::pressed));

    // Focus lost while Space is held: the release elsewhere does nothing.
    surface->setFocus();
    send(QEvent::KeyPress, Qt::Key_Space, false);
    surface->clearFocus();
    send(QEvent::KeyRelease, Qt::Key_Space, false);
    // Still the 1 from the release above: the last release found no press to complete.
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(surface->states().testFlag(S::pressed));
}

TEST_F(Interactive, WithoutOnTapTheSurfaceIsDisabled) {
    // The tap callback decides more than the tap: without it the surface is disabled, shows the
    // plain arrow, refuses the focus and ignores press and Return.
    surface->setOnTap(nullptr);
    EXPECT_TRUE(surface->states().testFlag(S::disabled));
    EXPECT_EQ(surface->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(surface->focusPolicy(), Qt::NoFocus);
    QTest::mousePress(surface, Qt::LeftButton, {}, centre());
    EXPECT_FALSE(surface->states().testFlag(S::pressed));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
    QTest::keyClick(surface, Qt::Key_Return);
    EXPECT_EQ(taps, 0);

    // A context callback alone still makes it focusable and answers Shift+F10.
    std::vector<QPoint> requests;
    // The tap callback is still unset here, so either callback must be enough to make the surface
    // focusable.
    surface->setOnContextRequest([&](QPoint p) { requests.push_back(p); });
    EXPECT_NE(surface->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(surface, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(requests.size(), 1u);
    // A key has no pointer position, so the request names the centre, in global coordinates.
    EXPECT_EQ(requests[0], surface->mapToGlobal(surface->rect().center()));

    surface->setOnTap([this] { ++taps; });
    EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(surface->states().testFlag(S::disabled));
}

TEST_F(Interactive, SecondaryClickAsksForContextAndDoesNotTap) {
    std::vector<QPoint> requests;
    surface->setOnContextRequest([&](QPoint p) { requests.push_back(p); });
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(10, 12));
    ASSERT_EQ(requests.size(), 1u);
    // The point (10, 12) is away from the centre, so this also tells the clicked position from the
    // one that key requests use.
    EXPECT_EQ(requests[0], surface->mapToGlobal(QPoint(10, 12)));
    EXPECT_EQ(taps, 0);
}

TEST_F(Interactive, ControlClickIsAContextClickOnlyOnApplePlatforms) {
    int contexts = 0;
    surface->setOnContextRequest([&](QPoint) { ++contexts; });
    struct Row {
        bool apple;
        int contexts;
        int taps;
    };
    // The same click with Control gives one request and no tap under the Apple rule, and no
    // request and one tap under the other.
    for (const Row r : {Row{true, 1, 0}, Row{false, 0, 1}}) {
        DtInteractive::setApplePlatformOverride(r.apple);
        contexts = 0;
        taps = 0;
        QTest::mouseClick(surface, Qt::LeftButton, Qt::ControlModifier, centre());
        EXPECT_EQ(contexts, r.contexts) << "apple " << r.apple;
        EXPECT_EQ(taps, r.taps) << "apple " << r.apple;
        // The next plain click taps again.
        QTest::mouseClick(surface, Qt::LeftButton, {}, centre(), 10);
        // Taps go from 0 to 1 in the first row and from 1 to 2 in the second: a context click must
        // leave nothing behind that swallows the next tap.
        EXPECT_EQ(taps, r.taps + 1) << "apple " << r.apple;
        EXPECT_EQ(contexts, r.contexts);
    }
}

TEST_F(Interactive, NestedSurfacesAnswerOneRightClickOnceAtTheInnermost) {
    int inner = 0, outerCount = 0;
    outer->setOnContextRequest([&](QPoint) { ++outerCount; });
    surface->setOnContextRequest([&](QPoint) { ++inner; });
    QTest::mouseClick(surface, Qt::RightButton, {}, centre());
    EXPECT_EQ(inner, 1);
    // The outer surface has a callback too and contains the point, so the inner one has to stop
    // the press from reaching it.
    EXPECT_EQ(outerCount, 0);
    // An inner surface without a context callback leaves the press to the outer one.
    surface->setOnContextRequest(nullptr);
    QTest::mouseClick(surface, Qt::RightButton, {}, centre(), 10);
    // Still 1 from the first click; this time only the outer count moves.
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outerCount, 1);
}

TEST_F(Interactive, SameContextPressIsNotAnsweredTwice) {
    int contexts = 0;
    surface->setOnContextRequest([&](QPoint) { ++contexts; });
    const QPoint local = centre();
    QMouseEvent press(QEvent::MouseButtonPress, local, surface->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    press.setTimestamp(777777);
    QApplication::sendEvent(surface, &press);
    QMouseEvent again(QEvent::MouseButtonPress, local, surface->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Both event objects carry the same time, button and position, so they stand for one press
    // delivered twice. The surface has to recognise the second and answer only the first.
    again.setTimestamp(777777);
    QApplication::sendEvent(surface, &again);
    EXPECT_EQ(contexts, 1);
}

TEST_F(Interactive, TouchPressWithSecondaryButtonIsNoContextClick) {
    int contexts = 0;
    surface->setOnContextRequest([&](QPoint) { ++contexts; });
    // The press below carries the right button just like a mouse press; what sets it apart is this
    // device, a touch screen used with a finger.
    static const QPointingDevice touch(
        QStringLiteral("test touch"), 4242, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    const QPoint local = centre();
    QMouseEvent press(QEvent::MouseButtonPress, local, surface->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier, &touch);
    // The static check and the real delivery have to agree, so both are tried with the same event.
    EXPECT_FALSE(DtInteractive::isContextClick(surface, &press));
    QApplication::sendEvent(surface, &press);
    EXPECT_EQ(contexts, 0);
}

TEST_F(Interactive, MenuKeyAndShiftF10AskForContextAtTheCentre) {
    std::vector<QPoint> requests;
    surface->setOnContextRequest([&](QPoint p) { requests.push_back(p); });
    QTest::keyClick(surface, Qt::Key_Menu);
    QTest::keyClick(surface, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(surface, Qt::Key_F10); // plain F10 is not a context request
    ASSERT_EQ(requests.size(), 2u);
    for (const QPoint &p : requests)
        EXPECT_EQ(p, surface->mapToGlobal(surface->rect().center()));
    // Before layout (not shown) the request is ignored.
    DtInteractive hidden;
    int hiddenRequests = 0;
    hidden.setOnContextRequest([&](QPoint) { ++hiddenRequests; });
    QTest::keyClick(&hidden, Qt::Key_Menu);
    EXPECT_EQ(hiddenRequests, 0);
}

TEST_F(Interactive, FocusedStateOnlyInKeyboardMode) {
    // With this on, the click leaves the surface focused. That separates having the focus from
    // showing it: the focused flag needs the focus and keyboard mode together.
    surface->setFocusOnTap(true);
    QTest::mouseClick(surface, Qt::LeftButton, {}, centre());
    ASSERT_TRUE(surface->hasFocus());
    EXPECT_FALSE(surface->states().testFlag(S::focused));
    EXPECT_FALSE(ensureKeyboardModeObservers().value());

    // A modifier pressed alone is enough to turn the mode on, though it activates nothing.
    QTest::keyClick(surface, Qt::Key_Shift);
    EXPECT_TRUE(ensureKeyboardModeObservers().value());
    EXPECT_TRUE(surface->states().testFlag(S::focused));

    // A pointer-down anywhere ends keyboard mode.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(290, 190));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(290, 190));
    EXPECT_FALSE(ensureKeyboardModeObservers().value());
    EXPECT_FALSE(surface->states().testFlag(S::focused));

    // Auto-repeat does not set it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(surface, &repeat);
    EXPECT_FALSE(ensureKeyboardModeObservers().value());
}

TEST_F(Interactive, KeyThatFiresAShortcutAlsoTurnsKeyboardModeOn) {
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    surface->setFocusOnTap(true);
    QTest::mouseClick(surface, Qt::LeftButton, {}, centre());
    // The mode must be off at this point, or the check after the key would prove nothing.
    ASSERT_FALSE(ensureKeyboardModeObservers().value());
    // Qt turns a key that matches a shortcut into a shortcut event, and the focused widget gets no
    // ordinary key press. Setting the mode in the widget's key handling would therefore miss this
    // case.
    QTest::keyClick(surface, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(ensureKeyboardModeObservers().value());
}

TEST_F(Interactive, KeyboardModeTellsOnlyOnChange) {
    KeyboardMode &mode = ensureKeyboardModeObservers();
    EXPECT_EQ(&mode, &ensureKeyboardModeObservers());
    int changes = 0;
    auto connection = QObject::connect(&mode, &KeyboardMode::changed, [&] { ++changes; });
    QTest::keyClick(surface, Qt::Key_A);
    QTest::keyClick(surface, Qt::Key_B);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(290, 190));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(290, 190), 10);
    // From off, A turns the mode on (1) and B changes nothing; the first click turns it off (2)
    // and the second changes nothing.
    EXPECT_EQ(changes, 2);
    // The mode object outlives this test, and the connected lambda writes to a local, so the
    // connection must end before the local does.
    QObject::disconnect(connection);
}

TEST_F(Interactive, SelectedAndHoveredStates) {
    surface->setSelected(true);
    EXPECT_TRUE(surface->states().testFlag(S::selected));
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), surface->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(surface, &enter);
    EXPECT_TRUE(surface->states().testFlag(S::hovered));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface, &leave);
    EXPECT_FALSE(surface->states().testFlag(S::hovered));
}

TEST_F(Interactive, AccessibleButtonNode) {
    surface->setSemanticLabel(QStringLiteral("Save"));
    surface->setSelected(true);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(surface);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), "Save");
    EXPECT_FALSE(node->state().disabled);
    EXPECT_TRUE(node->state().selected);
    EXPECT_TRUE(node->state().focusable);
    ASSERT_NE(node->actionInterface(), nullptr);
    // Assistive technology presses through this interface, without pointer or key, and must reach
    // the same tap callback.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);

    surface->setOnTap(nullptr);
    // The node obtained earlier is asked again on purpose: its state and role must follow the
    // surface as it is now, not as it was when the node was fetched.
    EXPECT_TRUE(node->state().disabled);
    surface->setIsButton(false);
    EXPECT_NE(node->role(), QAccessible::Button);
}

} // namespace
} // namespace qn
