#include "engine/font_warm_up.h"

#include "engine/font_match_cache.h"
#include "engine/thread_heap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qn {

namespace {
struct WarmUp {
    std::mutex lock;
    std::condition_variable read;
    std::thread thread;
    std::vector<std::thread> others; // works that found the warm-up's thread taken
    std::function<void()> work;
    bool started = false;
    bool initialised = false;
    bool workGiven = false;
    bool ending = false;
    // A process that ends without waiting (a second launch handing over to the first)
    // still lets the read end before it goes; a thread still waiting for its work ends.
    ~WarmUp() {
        {
            std::lock_guard guard(lock);
            ending = true;
        }
        read.notify_all();
        if (thread.joinable())
            thread.join();
        for (std::thread &other : others)
            if (other.joinable())
                other.join();
    }
};

WarmUp &warmUp() {
    static WarmUp state;
    return state;
}
} // namespace

void startFontconfigWarmUp() {
    WarmUp &state = warmUp();
    std::lock_guard lock(state.lock);
    if (state.started)
        return;
    state.started = true;
    expectFontListAhead();
    // Beside the application's other start records, once it has a name.
    std::string orderFile;
    if (!QCoreApplication::applicationName().isEmpty())
        orderFile =
            QFile::encodeName(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                  .filePath(QStringLiteral("font-list-order.txt")))
                .toStdString();
    // The configuration stays fontconfig's current one, the one Qt's font database uses;
    // the system's fonts are listed for its fill while the application's fonts register.
    state.thread = std::thread([&state, orderFile = std::move(orderFile)] {
        (void)FcInit();
        {
            std::lock_guard read(state.lock);
            state.initialised = true;
        }
        state.read.notify_all();
        listFontsAhead(orderFile);
        // The room the work below fills, grown while the application is set up instead of
        // on the way to the first frame.
        void *reserved = reserveThreadHeap(std::size_t{8} << 20);
        std::function<void()> work;
        {
            std::unique_lock wait(state.lock);
            state.read.wait(wait, [&state] { return state.work || state.ending; });
            // A process already ending runs no more of its start.
            if (!state.ending)
                work = std::move(state.work);
            state.work = nullptr;
        }
        if (work) {
            keepServedFontListHere();
            work();
            destroyServedFontListKept();
        }
        std::free(reserved);
    });
}

void runOnFontThread(std::function<void()> work) {
    WarmUp &state = warmUp();
    {
        std::lock_guard guard(state.lock);
        if (state.started && !state.workGiven && !state.ending) {
            state.workGiven = true;
            state.work = std::move(work);
            state.read.notify_all();
            return;
        }
        try {
            state.others.emplace_back(work);
            return;
        } catch (const std::system_error &) {
        }
    }
    work(); // no thread to be had: done here, outside the lock the work may take
}

void awaitFontconfigWarmUp() {
    WarmUp &state = warmUp();
    std::unique_lock lock(state.lock);
    state.read.wait(lock, [&state] { return !state.started || state.initialised; });
}

} // namespace qn
