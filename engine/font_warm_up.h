#pragma once

#include "engine/engine_export.h"

#include <functional>

namespace qn {

// Reads fontconfig's configuration and caches on a thread of its own while the
// application object and the platform are set up: the first font registration and the
// font database's fill would otherwise start with that read, on the path to the first
// frame. Called once, first thing in main, after the application's name is set: the
// system's font list keeps its order beside its cache files (font_match_cache.h). A second
// call does nothing.
QN_ENGINE_EXPORT void startFontconfigWarmUp();
// Returns once the read started above has ended (at once when none was started); the same
// thread then lists the system's fonts for Qt's font database (font_match_cache.h).
QN_ENGINE_EXPORT void awaitFontconfigWarmUp();
// Runs `work` on the warm-up's thread once it has listed the system's fonts: meant for
// the font database's fill, the longest step on the way to the first frame, which then
// starts without waiting for a pool thread and with its heap grown beforehand
// (thread_heap.h); the list it is served stays on that thread until the work is done
// (font_match_cache.h). Only the first work goes there; a later one, or one without a
// warm-up, runs on a thread of its own. Each ends before the process does; a work the
// warm-up's thread has not begun when the process ends is dropped.
QN_ENGINE_EXPORT void runOnFontThread(std::function<void()> work);

} // namespace qn
