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

    BinaryMessenger &messenger() { return m_messenger; }
    EngineView *view() const { return m_view; }
    void setView(EngineView *view) { m_view = view; }

    // Loads the App library and calls its entry routine. False (with the
    // reason in errorText) when the library or its entry routine is missing.
    bool loadApplication(const QString &libraryPath, QString *errorText = nullptr);

private:
    Engine() = default;
    BinaryMessenger m_messenger;
    QPointer<EngineView> m_view;
};

} // namespace qn
