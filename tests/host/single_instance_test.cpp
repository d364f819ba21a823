/*
 * Checks, against real files, sockets and signals, how one process comes to hold a data folder,
 * how that result is reported, how a later launch reaches the holder, and how signals and a logout
 * lead to an exit. The lock tests put several SingleInstance objects in one process, so a second
 * object plays the part of a second launch. The channel tests keep both ends of the messenger in
 * the process and let the event loop carry calls and replies, hence the wait helpers. The exit
 * tests set a coroutine that answers against one that stays pending, to show both the answer and
 * the time limit at work.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <sys/stat.h>

#include "engine/method_channel.h"
#include "host/linux/exit_signals.h"
#include "host/linux/instance_channel.h"
#include "host/linux/single_instance.h"
#include "host/linux/window_channel.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(HostSingleInstance, TheDataFolderLockDecidesOneProcessPerFolder) {
    test::UsualUmask umask;
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    // Held by pointer so that reset() can end this holder in mid-test while the second object
    // lives on and tries again.
    auto first = std::make_unique<host::SingleInstance>(folder);
    host::SingleInstance second(folder);
    host::SingleInstance elsewhere(dir.filePath("other"));
    using Outcome = host::SingleInstance::Outcome;
    EXPECT_EQ(first->acquire(), Outcome::held);
    EXPECT_EQ(test::fileMode(folder), "0700") << "the data folder is the user's alone";
    EXPECT_EQ(second.acquire(), Outcome::busy) << "held by the first";
    EXPECT_EQ(elsewhere.acquire(), Outcome::held) << "another data folder is another instance";
    // The socket path follows from the data folder: two objects on one folder agree on it even
    // when one of them found the lock busy, which is how a refused launch knows where to find the
    // holder.
    EXPECT_NE(first->socketPath(), elsewhere.socketPath());
    EXPECT_EQ(first->socketPath(), second.socketPath());
    first.reset();
    EXPECT_EQ(second.acquire(), Outcome::held) << "released when its holder ends";
    // A data folder that cannot be made is neither held nor busy.
    QFile blocker(dir.filePath("file"));
    // A regular file stands where the parent folder would have to be, so "file/data" cannot be
    // made whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(host::SingleInstance(dir.filePath("file/data")).acquire(), Outcome::unavailable);
}

// A lock file that cannot be opened or locked is refused, with the system's reason: the
// lock would simply be missing, so App opens no journal.
TEST(HostSingleInstance, ALockFileThatCannotBeTakenRefusesTheLaunch) {
    QTemporaryDir dir;
    using Outcome = host::SingleInstance::Outcome;
    const QString asFolder = dir.filePath("folder");
    // A folder under the lock file's own name makes the open fail even for a user whom permission
    // bits would not stop.
    ASSERT_TRUE(QDir().mkpath(asFolder + "/quillnest.lock"));
    host::SingleInstance folder(asFolder);
    EXPECT_EQ(folder.acquire(), Outcome::refused);
    EXPECT_FALSE(folder.isHeld());
    EXPECT_EQ(folder.lockFilePath(), asFolder + "/quillnest.lock");
    EXPECT_FALSE(folder.failure().isEmpty());

    const QString asLink = dir.filePath("link");
    ASSERT_TRUE(QDir().mkpath(asLink));
    // The link's target was never created. An open that followed the link would make that file, so
    // its absence at the end shows that the link was not followed.
    ASSERT_TRUE(QFile::link(dir.filePath("target"), asLink + "/quillnest.lock"));
    EXPECT_EQ(host::SingleInstance(asLink).acquire(), Outcome::refused);
    EXPECT_FALSE(QFile::exists(dir.filePath("target")));
}

// What the host tells App of the lock: the state by the system's error, its words and
// the lock file.
TEST(HostSingleInstance, TheLockStateIsAnsweredOnTheInstanceChannel) {
    using State = host::DataFolderLock::State;
    // EACCES and EPERM share one state. An error without a state of its own, such as EISDIR or
    // ELOOP, falls to other.
    EXPECT_EQ(host::lockStateOfError(EROFS), State::readOnly);
    EXPECT_EQ(host::lockStateOfError(EACCES), State::notAllowed);
    EXPECT_EQ(host::lockStateOfError(EPERM), State::notAllowed);
    EXPECT_EQ(host::lockStateOfError(EWOULDBLOCK), State::inUse);
    EXPECT_EQ(host::lockStateOfError(EISDIR), State::other);
    EXPECT_EQ(host::lockStateOfError(ELOOP), State::other);

    QTemporaryDir dir;
    const QString asFolder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(asFolder + "/quillnest.lock"));
    host::SingleInstance refused(asFolder);
    ASSERT_EQ(refused.acquire(), host::SingleInstance::Outcome::refused);
    // The code kept is the plain errno value, the same number that lockStateOfError takes above.
    EXPECT_EQ(refused.failureCode(), EISDIR);

    BinaryMessenger messenger;
    // The optional lets one messenger serve two channels of the same name in turn: the first is
    // destroyed before the second is built with another lock state.
    std::optional<host::InstanceChannel> channel;
    channel.emplace(messenger, host::DataFolderLock{});
    MethodChannel app(messenger, "quillnest/instance");
    // A default DataFolderLock reads as held. The maps are compared whole, so a held lock must
    // answer with "state" alone, and "detail" and "lockFile" come only with the failure below.
    EXPECT_EQ(test::waitFor(app.invokeMethod("dataFolderLock")),
              EncodableValue(EncodableMap{{"state", "held"}}));
    channel.reset();
    channel.emplace(messenger, host::DataFolderLock{State::readOnly, "Read-only file system",
                                                    asFolder + "/quillnest.lock"});
    EXPECT_EQ(
        test::waitFor(app.invokeMethod("dataFolderLock")),
        EncodableValue(EncodableMap{{"state", "readOnly"},
                                    {"detail", "Read-only file system"},
                                    {"lockFile", (asFolder + "/quillnest.lock").toStdString()}}));
}

TEST(HostSingleInstance, SocketLivesOnlyInAPrivateRuntimeFolder) {
    QTemporaryDir dir;
    const QString open = dir.filePath("open"), closed = dir.filePath("closed");
    // The mode mkpath leaves depends on the umask, so chmod sets both exactly: 0755 lets others in
    // and is not private, 0700 is. A missing folder counts as not private.
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QDir().mkpath(closed));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    EXPECT_FALSE(host::SingleInstance::isPrivateFolder(open));
    EXPECT_TRUE(host::SingleInstance::isPrivateFolder(closed));
    EXPECT_FALSE(host::SingleInstance::isPrivateFolder(dir.filePath("missing")));

    // The path can be asked for without acquire(); this temporary never takes the lock.
    const QString path = host::SingleInstance(dir.filePath("data")).socketPath();
    ASSERT_FALSE(path.isEmpty());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(path.startsWith(runtime + "/")) << path.toStdString();
    EXPECT_TRUE(host::SingleInstance::isPrivateFolder(runtime));
}

TEST(HostSingleInstance, HolderReplacesAStaleSocketAndALaterLaunchReachesIt) {
    QTemporaryDir dir;
    host::SingleInstance holder(dir.filePath("data"));
    ASSERT_EQ(holder.acquire(), host::SingleInstance::Outcome::held);
    const QString path = holder.socketPath();
    {
        // Left behind by a process that crashed.
        QFile stale(path);
        // A plain file now occupies the socket's name, and binding to a name that exists fails.
        // Since the lock was acquired first, listen() may replace the file: it cannot belong to
        // another live holder.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    BinaryMessenger app, hostSide;
    // Joins the two messengers, so that a call the WindowChannel makes on hostSide arrives at the
    // handler set on app.
    BinaryMessenger::pair(app, hostSide);
    MethodChannel appWindow(app, "desktop_qn/window");
    int reopens = 0;
    appWindow.setMethodCallHandler([&reopens](MethodCall call) -> QCoro::Task<EncodableValue> {
        // The coroutine is a lambda without captures that gets its data as parameters. Parameters
        // are copied into the coroutine frame, while captures stay in the lambda object, which may
        // be gone when the coroutine resumes.
        return [](auto *reopens, MethodCall call) -> QCoro::Task<EncodableValue> {
            if (call.method == "reopen")
                ++*reopens;
            co_return EncodableValue();
        }(&reopens, std::move(call));
    });
    host::WindowChannel window(hostSide);
    ASSERT_TRUE(window.listen(path));
    EXPECT_TRUE(host::WindowChannel::askRunningInstanceToReopen(path, 0));
    EXPECT_TRUE(test::waitUntil([&] { return reopens == 1; }));

    // Two failures that must come back as false: a socket in a folder that does not exist, and a
    // request to a path where nobody listens.
    EXPECT_FALSE(window.listen(dir.filePath("missing/quillnest.socket")))
        << "a failed listen says so";
    EXPECT_FALSE(host::WindowChannel::askRunningInstanceToReopen(dir.filePath("nobody.socket"), 0));
}

TEST(HostExitSignals, EachSignalBecomesAnExitRequestOnTheEventLoop) {
    host::ExitSignals exitSignals;
    // Without the handlers, the default action of the first raise() below would end the test
    // process, so the test stops here if they are not in place.
    ASSERT_TRUE(exitSignals.isInstalled());
    QList<int> seen;
    QObject::connect(&exitSignals, &host::ExitSignals::exitRequested, [&](int n) { seen << n; });
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::raise(number);
    // All three signals are raised before the loop turns, so this also shows that none is dropped
    // or merged and that their order is kept.
    EXPECT_TRUE(test::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(HostExitSignals, ExitWaitsForTheAppButNotBeyondTheLimit) {
    int quits = 0;
    bool answered = false;
    // The limit of 10 seconds is far above the 10 ms the answer takes. The answer is false and
    // quit still follows, so false does not hold up this exit.
    host::exitWithin(
        10000,
        [&answered]() -> QCoro::Task<bool> {
            return [](auto *answered) -> QCoro::Task<bool> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                *answered = true;
                co_return false;
            }(&answered);
        },
        [&] { ++quits; });
    EXPECT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_TRUE(answered) << "the flush hooks ran first";

    // An app that never answers: the limit ends it.
    QPromise<bool> never;
    // A promise that is started but has no result keeps its future pending, so the coroutine
    // awaiting it stays suspended.
    never.start();
    QFuture<bool> pending = never.future();
    host::exitWithin(
        50,
        [pending]() -> QCoro::Task<bool> {
            // Copies of a QFuture share one state, so the copy in the coroutine frame still sees
            // the result added later through the promise.
            return [](auto pending) -> QCoro::Task<bool> {
                const bool ok = co_await pending;
                co_return ok;
            }(pending);
        },
        [&] { ++quits; });
    EXPECT_TRUE(test::waitUntil([&] { return quits == 2; }));
    // The answer comes after the limit has already quit. It lets the suspended coroutine run to
    // its end and must not call quit again.
    never.addResult(true);
    never.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 2) << "quit once";
}

TEST(HostExitSignals, LogoutIsAnsweredBeforeItReturns) {
    int runs = 0;
    // Builds a question that gives the wanted answer after 10 ms and counts how often it was
    // asked.
    auto ask = [&](bool answer) {
        return [&runs, answer]() -> QCoro::Task<bool> {
            return [](auto *runs, auto answer) -> QCoro::Task<bool> {
                ++*runs;
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                co_return answer;
            }(&runs, answer);
        };
    };
    // The result is a plain bool, not a task, so the call has to keep the event loop turning while
    // it waits; the 10 ms timer could not fire otherwise.
    EXPECT_TRUE(host::answerLogout(5000, ask(true)));
    EXPECT_FALSE(host::answerLogout(5000, ask(false))) << "the app cancelled";
    EXPECT_EQ(runs, 2);
    // Nobody answers in time: the logout goes on.
    QPromise<bool> never;
    never.start();
    QFuture<bool> pending = never.future();
    // Silence beyond 30 ms counts as consent, so false comes back only when the app really answers
    // false in time.
    EXPECT_TRUE(host::answerLogout(30, [pending]() -> QCoro::Task<bool> {
        return [](auto pending) -> QCoro::Task<bool> {
            const bool ok = co_await pending;
            co_return ok;
        }(pending);
    }));
    // Finishes the question left open, so its coroutine ends while the test's locals still exist.
    never.addResult(false);
    never.finish();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace qn
