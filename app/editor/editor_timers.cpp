#include "app/editor/editor_timers.h"

namespace qn {
namespace {

class QtEditorTimer final : public EditorTimer {
public:
    QtEditorTimer(int ms, std::function<void()> fire) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The callback may destroy this timer; it runs from a copy, so nothing of the
        // destroyed slot is touched afterwards.
        QObject::connect(&m_timer, &QTimer::timeout, [fire = std::move(fire)] {
            const std::function<void()> run = fire;
            run();
        });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<EditorTimer> QtEditorTimers::singleShot(int ms, std::function<void()> fire) {
    return std::make_unique<QtEditorTimer>(ms, std::move(fire));
}

} // namespace qn
