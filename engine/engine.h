#pragma once

#include <QPointer>
#include <QString>

#include "engine/binary_messenger.h"
#include "engine/engine_export.h"

namespace qn {

}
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

private:
    Engine() { BinaryMessenger::pair(m_appSide, m_hostSide); }
    BinaryMessenger m_appSide;
    BinaryMessenger m_hostSide;
    QPointer<EngineView> m_view;
};

} // namespace qn
