#include "app/editor/editor_timers.h"

namespace qn {
namespace {

class QtEditorTimer final : public EditorTimer {
public:
    QtEditorTimer(int ms, std::function<void()> fire)
        : m_timer(new QTimer) {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [fire = std::move(fire)] {
            const std::function<void()> run = fire;
            run();
        });
        m_timer->start(ms);
    }
    // The callback often cancels its own timer: the QTimer is stopped at once and goes
    // once its signal has returned.
    ~QtEditorTimer() override {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

} // namespace

std::unique_ptr<EditorTimer> QtEditorTimers::singleShot(int ms, std::function<void()> fire) {
    return std::make_unique<QtEditorTimer>(ms, std::move(fire));
}

} // namespace qn
