#include "engine/font_warm_up.h"

#include "engine/font_match_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <string>
#include <thread>

namespace qn {

namespace {
struct WarmUp {
    std::mutex lock;
    std::condition_variable read;
    std::thread thread;
    bool started = false;
    bool initialised = false;
    // A process that ends without waiting (a second launch handing over to the first)
    // still lets the read end before it goes.
    ~WarmUp() {
        if (thread.joinable())
            thread.join();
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
    });
}

void awaitFontconfigWarmUp() {
    WarmUp &state = warmUp();
    std::unique_lock lock(state.lock);
    state.read.wait(lock, [&state] { return !state.started || state.initialised; });
}

} // namespace qn
