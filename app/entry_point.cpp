#include <QTimer>
#include <QWidget>

#include "engine/engine.h"
#include "engine/engine_view.h"

extern "C" __attribute__((visibility("default"))) void quillnest_start_application() {
    // Replaced by the full start-up routine.
    auto *root = new QWidget();
    if (auto *view = qn::Engine::instance().view())
        view->runApp(root);
}
