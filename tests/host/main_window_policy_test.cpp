/*
 * Covers two decisions the host makes about its main window: whether to run unseen in the
 * background, and when closing the window ends the process. The first is read from an environment
 * variable and applied to a plain widget. For the second, a closing window leads to an
 * asynchronous question to the application, and the quit callback runs if the answer is yes. The
 * tests count questions and quits, turning the event loop between the close and the checks.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QWidget>

#include "host/linux/main_window_policy.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(HostLaunchPolicy, OnlyTheExactValueOneRunsInTheBackground) {
    // The value is compared whole: a trailing space is enough to make "1 " count as not set.
    const struct {
        std::optional<QByteArray> value;
        bool background;
    } cases[] = {{QByteArray("1"), true}, {QByteArray("1 "), false}, {QByteArray("true"), false},
                 {QByteArray(""), false}, {QByteArray("0"), false},  {std::nullopt, false}};
    for (const auto &c : cases)
        EXPECT_EQ(host::isBackgroundOnlyValue(c.value), c.background)
            << (c.value ? c.value->toStdString() : "absent");

    qputenv("QUILLNEST_PROVA_FUNDO", "1");
    EXPECT_TRUE(host::backgroundOnly());
    qputenv("QUILLNEST_PROVA_FUNDO", "yes");
    EXPECT_FALSE(host::backgroundOnly()) << "read anew on every use";
    // Removed again so that later tests in this process do not inherit it.
    qunsetenv("QUILLNEST_PROVA_FUNDO");
    EXPECT_FALSE(host::backgroundOnly());
}

TEST(HostLaunchPolicy, TheBackgroundLookIsShownButUnseenAndLetsThePointerThrough) {
    QWidget window;
    // Applied before show, since changing the window flags of a visible widget hides it.
    host::applyBackgroundOnlyLook(window);
    window.resize(300, 200);
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 0.0);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
}

// Stands for the application's own handling of the close button: it holds a close
// back (and may hide the window) unless it lets it through.
class AppCloseFilter : public QObject {
public:
    bool block = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Close || !block)
            return false;
        // A close event starts out accepted, so returning true is not enough: ignoring it is what
        // makes close() leave the window open.
        event->ignore();
        return true;
    }
};

TEST(HostMainWindowClosing, TheProcessEndsWhenTheMainWindowReallyClosesAndTheAppAgrees) {
    enum class Window { shown, hidden };
    enum class Answer { exit, cancel };
    const struct {
        const char *name;
        Window window;
        bool appHoldsTheClose;
        Answer answer;
        // Whether the application is expected to be asked at all. With a held-back close there is
        // no question, so its exit answer is never used.
        bool asked;
        bool quits;
    } cases[] = {
        {"shown window closes", Window::shown, false, Answer::exit, true, true},
        {"hidden window closes", Window::hidden, false, Answer::exit, true, true},
        {"the app answers cancel", Window::shown, false, Answer::cancel, true, false},
        {"the app holds the close back", Window::shown, true, Answer::exit, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget main;
        main.resize(300, 200);
        int asked = 0;
        int quits = 0;
        host::MainWindowClosing closing(
            main,
            [&asked, &c]() -> QCoro::Task<bool> {
                // The inner lambda takes pointers as parameters, which are copied into the
                // coroutine's frame, so the coroutine does not depend on the captures of the outer
                // lambda.
                return [](auto *asked, auto *c) -> QCoro::Task<bool> {
                    ++*asked;
                    co_return c->answer == Answer::exit;
                }(&asked, &c);
            },
            [&] { ++quits; });
        AppCloseFilter app;
        app.block = c.appHoldsTheClose;
        // Qt runs the filter installed last first, so this one sees the close ahead of filters
        // already on the window and can keep it from them.
        main.installEventFilter(&app);
        main.show();
        if (c.window == Window::hidden)
            main.hide();

        main.close();
        EXPECT_EQ(asked, 0) << "asked after the close has finished, not inside it";
        if (c.asked)
            ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }));
        // One more turn of the loop for an answer that might follow.
        test::waitFor([]() -> QCoro::Task<> { co_return; }());
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        // A closed window and a quit are separate: when the app answers cancel, the window counts
        // as closed though quits stays 0.
        EXPECT_EQ(closing.windowClosed(), !c.appHoldsTheClose);
    }
}

TEST(HostMainWindowClosing, AnotherWindowClosingEndsNothing) {
    QWidget main;
    QWidget other;
    int asked = 0;
    host::MainWindowClosing closing(
        main,
        [&asked]() -> QCoro::Task<bool> {
            return [](auto *asked) -> QCoro::Task<bool> {
                ++*asked;
                co_return true;
            }(&asked);
        },
        [] {});
    // With the main window hidden, the other one is the last visible window; its closing must
    // still not be taken for the main window's.
    main.hide();
    other.show();
    other.close();
    // The question comes after a close has finished, so the loop is turned before the count of
    // zero means anything.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(closing.windowClosed());
}

} // namespace
} // namespace qn
