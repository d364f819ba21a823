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
    m_stop = reinterpret_cast<Entry>(library.resolve("quillnest_stop_application"));
    entry();
    return true;
}

void Engine::stopApplication() {
    if (auto stop = std::exchange(m_stop, nullptr))
        stop();
}

QCoro::Task<bool> Engine::requestAppExit() {
    if (!m_exitRequestHandler)
        co_return true;
    // A copy: the handler may be replaced while it runs.
    const ExitRequestHandler handler = m_exitRequestHandler;
    const bool ok = co_await handler();
    co_return ok;
}

} // namespace qn
