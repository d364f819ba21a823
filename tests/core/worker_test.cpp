/*
 * Checks on which thread, and when, an object given to releaseOnWorker is freed. Freed notes the
 * thread that runs its destructor, and drain keeps both the event loop and the pool moving until
 * the result is in.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "core/worker.h"

namespace qn {
namespace {

// Records the thread that frees it.
struct Freed {
    // Shared so that the note outlives the object, and atomic because a pool thread may write it
    // while the test reads.
    std::shared_ptr<std::atomic<QThread *>> by;
    ~Freed() { by->store(QThread::currentThread()); }
};

// Until done() or two seconds.
template <class F> void drain(F done) {
    QElapsedTimer t;
    t.start();
    // Turns the event loop and then gives the pool up to 10 ms, as a release may need both. A
    // timeout is not reported, so callers check the result themselves.
    while (!done() && t.elapsed() < 2000) {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(10);
    }
}

TEST(ReleaseOnWorker, TheLastReferenceGoesOnThePoolAfterTheQueuedEvents) {
    auto by = std::make_shared<std::atomic<QThread *>>(nullptr);
    auto list = std::shared_ptr<const Freed>(new Freed{by});
    // A listener queued before still holds the list while it runs.
    bool heldWhileQueued = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<const Freed>(list), &heldWhileQueued] {
            // A weak pointer keeps nothing alive, so it shows whether the release still held its
            // reference at this point.
            heldWhileQueued = !weak.expired();
        },
        Qt::QueuedConnection);
    releaseOnWorker({list});
    list.reset();
    EXPECT_EQ(by->load(), nullptr);
    drain([&] { return by->load() != nullptr; });
    EXPECT_TRUE(heldWhileQueued);
    // Must come first: after a timeout the pointer is null, and the check below would pass for the
    // wrong reason.
    ASSERT_NE(by->load(), nullptr);
    EXPECT_NE(by->load(), QCoreApplication::instance()->thread());
}

TEST(ReleaseOnWorker, AReferenceHeldElsewhereKeepsItsObject) {
    auto by = std::make_shared<std::atomic<QThread *>>(nullptr);
    auto list = std::shared_ptr<const Freed>(new Freed{by});
    bool ran = false;
    releaseOnWorker({list});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    // ran is queued after the release, so waiting for it and for an idle pool gives a wrong
    // release time to show.
    drain([&] { return ran && QThreadPool::globalInstance()->activeThreadCount() == 0; });
    EXPECT_EQ(by->load(), nullptr);
    list.reset();
    EXPECT_EQ(by->load(), QCoreApplication::instance()->thread());
}

} // namespace
} // namespace qn
