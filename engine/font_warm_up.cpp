#include "engine/font_warm_up.h"

#include <fontconfig/fontconfig.h>
#include <mutex>
#include <thread>
#include <utility>

namespace qn {

namespace {
std::mutex &warmUpLock() {
    static std::mutex lock;
    return lock;
}
std::thread &warmUp() {
    static std::thread thread;
    return thread;
}
bool &warmUpStarted() {
    static bool started = false;
    return started;
}
} // namespace

void startFontconfigWarmUp() {
    std::lock_guard lock(warmUpLock());
    if (std::exchange(warmUpStarted(), true))
        return;
    // The configuration stays fontconfig's current one, the one Qt's font database uses.
    warmUp() = std::thread([] { (void)FcInit(); });
}

void awaitFontconfigWarmUp() {
    std::lock_guard lock(warmUpLock());
    if (warmUp().joinable())
        warmUp().join();
}

} // namespace qn
