#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/binary_messenger.h"
#include "engine/engine_export.h"

namespace qn {}
#include "engine/engine_view.h"
namespace qn {

// The process-wide engine: one messenger shared by the host and App, and the
// view App draws into. Host and App both link this library, so they share it.
class QN_ENGINE_EXPORT Engine {
public:
    static Engine &instance();

    // The application's side of the channels, and the host's.
    BinaryMessenger &messenger() { return m_appSide; }
    BinaryMessenger &hostMessenger() { return m_hostSide; }
    EngineView *view() const { return m_view; }
    void setView(EngineView *view) { m_view = view; }

    // Loads the App library and calls its entry routine. False (with the
    // reason in errorText) when the library or its entry routine is missing.
    bool loadApplication(const QString &libraryPath, QString *errorText = nullptr);
    // Lets App release its services once the event loop has ended and its view is
    // gone; does nothing when App has no stop routine.
    void stopApplication();

    // The application lifecycle's exit request: the system asks the process to end
    // (a signal, the session's logout). The handler answers whether the application
    // may exit; without one the answer is yes.
    using ExitRequestHandler = std::function<QCoro::Task<bool>()>;
    void setExitRequestHandler(ExitRequestHandler handler) {
        m_exitRequestHandler = std::move(handler);
    }
    bool hasExitRequestHandler() const { return static_cast<bool>(m_exitRequestHandler); }
    QCoro::Task<bool> requestAppExit();

private:
    Engine() { BinaryMessenger::pair(m_appSide, m_hostSide); }
    BinaryMessenger m_appSide;
    BinaryMessenger m_hostSide;
    QPointer<EngineView> m_view;
    ExitRequestHandler m_exitRequestHandler;
    void (*m_stop)() = nullptr;
};

} // namespace qn
