#include "engine/engine.h"

#include <QLibrary>

namespace qn {

Engine &Engine::instance() {
    // Never destroyed: the host and App may both touch it during process exit.
    static Engine *engine = new Engine();
    return *engine;
}

bool Engine::loadApplication(const QString &libraryPath, QString *errorText) {
    QLibrary library(libraryPath);
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library.load()) {
        if (errorText)
            *errorText = library.errorString();
        return false;
    }
    using Entry = void (*)();
    auto entry = reinterpret_cast<Entry>(library.resolve("quillnest_start_application"));
    if (!entry) {
        if (errorText)
            *errorText = library.errorString();
        return false;
    }
    entry();
    return true;
}

} // namespace qn
