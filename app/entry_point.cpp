#include "app/start_application.h"

// The engine resolves this symbol after loading App and calls it once, on the UI thread.
extern "C" __attribute__((visibility("default"))) void quillnest_start_application() {
    // The routine runs as its own task on the event loop; it handles its own failures.
    qn::startApplication();
}

// Called by the engine after the event loop has ended and the view is gone.
extern "C" __attribute__((visibility("default"))) void quillnest_stop_application() {
    qn::stopApplication();
}
