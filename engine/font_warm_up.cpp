#include "engine/font_warm_up.h"

#include <fontconfig/fontconfig.h>
#include <mutex>
#include <thread>

namespace qn {

namespace {
struct WarmUp {
    std::mutex lock;
    std::thread thread;
    bool started = false;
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
    // The configuration stays fontconfig's current one, the one Qt's font database uses.
    state.thread = std::thread([] { (void)FcInit(); });
}

void awaitFontconfigWarmUp() {
    WarmUp &state = warmUp();
    std::lock_guard lock(state.lock);
    if (state.thread.joinable())
        state.thread.join();
}

} // namespace qn
