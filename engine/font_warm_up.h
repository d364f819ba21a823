#pragma once

#include "engine/engine_export.h"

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

} // namespace qn
